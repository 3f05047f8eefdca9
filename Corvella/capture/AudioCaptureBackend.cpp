#include "Corvella/capture/AudioCaptureBackend.h"

#include "Corvella/capture/CaptureFeed.h"
#include "TessalineDictation/Capture/AudioCapturePipeline.h"
#include "platform/audio/AudioSystem.h"

#include <QCoreApplication>

#include <charconv>
#include <mutex>

namespace corvella {

using platform::audio::AudioSystem;
using platform::audio::DeviceChange;

QString shortestDoubleText(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    QString text = QString::fromLatin1(buf, int(end - buf));
    if (ec == std::errc() && !text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') &&
        !text.contains(u'i'))
        text += QStringLiteral(".0");
    return text;
}

VoiceRecorderError VoiceRecorderError::invalidInputFormat(double sampleRate, std::uint32_t channelCount) {
    return {
        Code::invalidInputFormat,
        QStringLiteral("Invalid audio input format: %1Hz, %2ch").arg(shortestDoubleText(sampleRate)).arg(channelCount)};
}

VoiceRecorderError VoiceRecorderError::tapInstallFailed(const QString& reason) {
    return {Code::tapInstallFailed,
            QCoreApplication::translate("VoiceRecorder", "Couldn’t start recording. Try again."), reason};
}

VoiceRecorderError VoiceRecorderError::noMicrophone() {
    return {Code::captureDeviceUnavailable,
            QCoreApplication::translate("VoiceRecorder", "No microphone is connected.")};
}

VoiceRecorderError VoiceRecorderError::soundSystemSilent() {
    return {Code::captureDeviceUnavailable,
            QCoreApplication::translate("VoiceRecorder", "The sound system does not answer.")};
}

VoiceRecorderError VoiceRecorderError::captureDeviceUnavailable() {
    return {Code::captureDeviceUnavailable,
            QCoreApplication::translate("VoiceRecorder", "Selected microphone is unavailable.")};
}

namespace {

// The capture of the default input. The stream follows the server's default source; a change of
// default, a change of sources or the stream's end count as a disturbance.
class AudioEngineCapture final : public ActiveAudioCapture {
public:
    struct Shared {
        std::mutex lock;
        std::function<void()> handler;
        void call() {
            std::function<void()> h;
            {
                std::lock_guard guard(lock);
                h = handler;
            }
            if (h) h();
        }
    };

    AudioEngineCapture(std::shared_ptr<AudioSystem> system, std::unique_ptr<platform::audio::RecordStream> stream,
                       std::shared_ptr<tessaline::AudioCapturePipeline> pipeline, std::shared_ptr<CaptureFeed> feed,
                       std::shared_ptr<Shared> shared, AudioStreamFormat installed, tessaline::Clock& clock)
        : system_(std::move(system)),
          stream_(std::move(stream)),
          pipeline_(std::move(pipeline)),
          feed_(std::move(feed)),
          shared_(std::move(shared)),
          installed_(installed),
          clock_(clock) {}
    ~AudioEngineCapture() override { stop(); }

    bool isRunning() const override {
        std::lock_guard guard(releasedLock_);
        return !released_ && stream_->isRunning();
    }
    AudioStreamFormat installedFormat() const override { return installed_; }
    AudioStreamFormat nominalFormat() const override {
        const auto name = system_->defaultSourceName();
        if (!name) return {};
        const auto device = platform::audio::findDevice(system_->sources(), *name);
        if (!device) return {};
        return {device->format.sampleRate, device->format.channelCount};
    }
    std::optional<QString> deviceUID() const override { return std::nullopt; }
    void setRecording(bool enabled, FirstBufferAction onFirstBuffer) override {
        pipeline_->setRecording(enabled, wrapFirstBuffer(std::move(onFirstBuffer), clock_));
    }
    void setInterruptionHandler(std::function<void()> handler) override {
        std::lock_guard guard(observerLock_);
        if (subscription_) {
            system_->unsubscribe(subscription_);
            subscription_ = 0;
        }
        {
            std::lock_guard g(shared_->lock);
            shared_->handler = handler;
        }
        if (handler) {
            std::weak_ptr<Shared> weak = shared_;
            subscription_ = system_->subscribe([weak](DeviceChange change) {
                if (change == DeviceChange::sinks) return;
                if (auto s = weak.lock()) s->call();
            });
        }
    }
    void stop() override {
        {
            std::lock_guard guard(releasedLock_);
            if (std::exchange(released_, true)) return;
        }
        setInterruptionHandler(nullptr);
        stream_->stop();
    }

private:
    std::shared_ptr<AudioSystem> system_;
    std::unique_ptr<platform::audio::RecordStream> stream_;
    std::shared_ptr<tessaline::AudioCapturePipeline> pipeline_;
    std::shared_ptr<CaptureFeed> feed_;
    std::shared_ptr<Shared> shared_;
    AudioStreamFormat installed_;
    tessaline::Clock& clock_;
    mutable std::mutex releasedLock_;
    bool released_ = false;
    std::mutex observerLock_;
    int subscription_ = 0;
};

}  // namespace

std::shared_ptr<ActiveAudioCapture> AudioEngineCaptureBackend::start(ThreadSafeAudioBuffer& sampleBuffer,
                                                                     ThreadSafeAudioLevel& levelStore,
                                                                     ThreadSafeAudioBands& bandsStore,
                                                                     double targetSampleRate,
                                                                     FirstBufferAction onFirstBuffer) {
    platform::audio::AudioFormat format;
    // The sources leave the speakers' monitors out: none at all is no microphone.
    const auto sources = system_->sources();
    if (!system_->answers()) throw VoiceRecorderError::soundSystemSilent();
    if (sources.empty()) throw VoiceRecorderError::noMicrophone();
    if (const auto name = system_->defaultSourceName()) {
        if (const auto device = platform::audio::findDevice(sources, *name)) format = device->format;
    }
    if (!(format.sampleRate > 0) || format.channelCount == 0)
        throw VoiceRecorderError::invalidInputFormat(format.sampleRate, format.channelCount);

    auto pipeline = std::make_shared<tessaline::AudioCapturePipeline>(
        format.sampleRate, targetSampleRate, sampleBuffer, levelStore, &bandsStore,
        tessaline::AudioLevelComputation::Config::defaultConfig, tessaline::dictationSpectrumConfig(), clock_);
    pipeline->setRecording(true, wrapFirstBuffer(std::move(onFirstBuffer), clock_));
    auto feed = std::make_shared<CaptureFeed>([pipeline](const tessaline::AudioPCMBuffer& b) { pipeline->handle(b); });
    auto shared = std::make_shared<AudioEngineCapture::Shared>();

    platform::audio::RecordCallbacks callbacks;
    callbacks.onData = [feed](const float* data, std::size_t frames, const platform::audio::AudioFormat& f) {
        feed->push(data, frames, f);
    };
    callbacks.onFailed = [weak = std::weak_ptr(shared)] {
        if (auto s = weak.lock()) s->call();
    };
    QString error;
    auto stream = system_->openRecord(std::nullopt, format, std::move(callbacks), &error);
    if (!stream && !system_->answers()) throw VoiceRecorderError::soundSystemSilent();
    if (!stream) throw VoiceRecorderError::tapInstallFailed(error);
    return std::make_shared<AudioEngineCapture>(system_, std::move(stream), std::move(pipeline), std::move(feed),
                                                std::move(shared),
                                                AudioStreamFormat{format.sampleRate, format.channelCount}, clock_);
}

std::shared_ptr<ActiveAudioCapture> RoutedCaptureBackend::start(ThreadSafeAudioBuffer& sampleBuffer,
                                                                ThreadSafeAudioLevel& levelStore,
                                                                ThreadSafeAudioBands& bandsStore,
                                                                double targetSampleRate,
                                                                FirstBufferAction onFirstBuffer) {
    if (const auto uid = resolveDeviceUID_()) {
        try {
            auto backend = makeDeviceBackend_(*uid);
            if (backend) return backend->start(sampleBuffer, levelStore, bandsStore, targetSampleRate, onFirstBuffer);
        } catch (const std::exception&) {
            // A chosen microphone that is gone or refuses never blocks dictation.
        }
    }
    return defaultBackend_->start(sampleBuffer, levelStore, bandsStore, targetSampleRate, std::move(onFirstBuffer));
}

}  // namespace corvella
