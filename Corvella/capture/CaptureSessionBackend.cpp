#include "Corvella/capture/CaptureSessionBackend.h"

#include "Corvella/capture/CaptureFeed.h"
#include "platform/audio/AudioSystem.h"

#include <QPointer>

namespace corvella {

using platform::audio::AudioSystem;
using platform::audio::DeviceChange;

void CaptureAudioDelegate::receive(const tessaline::AudioPCMBuffer& buffer) {
    const AudioStreamFormat seen{buffer.sampleRate, buffer.channelCount};
    bool report = false;
    if (nominalFormatIsFallback_ && !hasSeededFallbackBaseline_) {
        hasSeededFallbackBaseline_ = true;
        {
            std::lock_guard guard(installedFormatLock_);
            installedFormat_ = seen;
        }
        std::lock_guard guard(formatLock_);
        format_ = seen;
    } else {
        bool changed = false;
        {
            std::lock_guard guard(formatLock_);
            if (!(seen == format_)) {
                format_ = seen;
                changed = true;
            }
        }
        if (changed) {
            if (seen == installedFormat()) {
                reportedShift_ = false;
            } else if (!reportedShift_) {
                reportedShift_ = true;
                report = true;
            }
        }
    }
    if (report && onFormatShift) onFormatShift();
    pipeline_->handle(buffer);
}

namespace {

class CaptureSessionCapture final : public ActiveAudioCapture,
                                    public std::enable_shared_from_this<CaptureSessionCapture> {
public:
    CaptureSessionCapture(std::shared_ptr<AudioSystem> system, QString uid,
                          std::shared_ptr<tessaline::AudioCapturePipeline> pipeline,
                          std::shared_ptr<CaptureAudioDelegate> delegate, tessaline::Clock& clock)
        : system_(std::move(system)),
          uid_(std::move(uid)),
          pipeline_(std::move(pipeline)),
          delegate_(std::move(delegate)),
          clock_(clock) {}
    ~CaptureSessionCapture() override { stop(); }

    void attach(std::unique_ptr<platform::audio::RecordStream> stream) { stream_ = std::move(stream); }

    bool isRunning() const override {
        std::lock_guard guard(deviceLostLock_);
        return stream_ && stream_->isRunning() && !deviceLost_;
    }
    AudioStreamFormat installedFormat() const override { return delegate_->installedFormat(); }
    AudioStreamFormat nominalFormat() const override { return delegate_->nominalFormat(); }
    std::optional<QString> deviceUID() const override { return uid_; }
    void setRecording(bool enabled, FirstBufferAction onFirstBuffer) override {
        pipeline_->setRecording(enabled, wrapFirstBuffer(std::move(onFirstBuffer), clock_));
    }

    void setInterruptionHandler(std::function<void()> handler) override {
        {
            std::lock_guard guard(handlerLock_);
            handler_ = handler;
        }
        std::lock_guard guard(observersLock_);
        if (subscription_) {
            system_->unsubscribe(subscription_);
            subscription_ = 0;
        }
        observing_ = bool(handler);
        if (handler) {
            std::weak_ptr<CaptureSessionCapture> weak = weak_from_this();
            subscription_ = system_->subscribe([weak](DeviceChange change) {
                if (change != DeviceChange::sources) return;
                auto self = weak.lock();
                if (!self) return;
                if (!platform::audio::findDevice(self->system_->sources(), self->uid_)) self->deviceWentAway();
            });
        }
    }

    // The stream ended under us (device unplugged, server gone).
    void deviceWentAway() {
        {
            std::lock_guard guard(observersLock_);
            if (!observing_) return;
        }
        {
            std::lock_guard guard(deviceLostLock_);
            deviceLost_ = true;
        }
        callHandler();
    }

    void callHandler() {
        std::function<void()> h;
        {
            std::lock_guard guard(handlerLock_);
            h = handler_;
        }
        if (h) h();
    }

    void stop() override {
        {
            std::lock_guard guard(releasedLock_);
            if (std::exchange(released_, true)) return;
        }
        setInterruptionHandler(nullptr);
        if (stream_) stream_->stop();
    }

private:
    std::shared_ptr<AudioSystem> system_;
    QString uid_;
    std::shared_ptr<tessaline::AudioCapturePipeline> pipeline_;
    std::shared_ptr<CaptureAudioDelegate> delegate_;
    tessaline::Clock& clock_;
    std::unique_ptr<platform::audio::RecordStream> stream_;
    std::mutex observersLock_;
    int subscription_ = 0;
    bool observing_ = false;
    std::mutex releasedLock_;
    bool released_ = false;
    std::mutex handlerLock_;
    std::function<void()> handler_;
    mutable std::mutex deviceLostLock_;
    bool deviceLost_ = false;
};

}  // namespace

std::shared_ptr<ActiveAudioCapture> CaptureSessionCaptureBackend::start(ThreadSafeAudioBuffer& sampleBuffer,
                                                                        ThreadSafeAudioLevel& levelStore,
                                                                        ThreadSafeAudioBands& bandsStore,
                                                                        double targetSampleRate,
                                                                        FirstBufferAction onFirstBuffer) {
    const auto device = platform::audio::findDevice(system_->sources(), deviceUID_);
    if (!device) throw VoiceRecorderError::captureDeviceUnavailable();

    AudioStreamFormat format{device->format.sampleRate, device->format.channelCount};
    bool fallback = false;
    if (!(format.sampleRate > 0) || format.channelCount == 0) {
        format = {48000, 1};
        fallback = true;
    }
    auto pipeline = std::make_shared<tessaline::AudioCapturePipeline>(
        format.sampleRate, targetSampleRate, sampleBuffer, levelStore, &bandsStore,
        tessaline::AudioLevelComputation::Config::defaultConfig, tessaline::dictationSpectrumConfig(), clock_);
    pipeline->setRecording(true, wrapFirstBuffer(std::move(onFirstBuffer), clock_));
    auto delegate = std::make_shared<CaptureAudioDelegate>(pipeline, format, fallback);
    auto capture = std::make_shared<CaptureSessionCapture>(system_, deviceUID_, pipeline, delegate, clock_);
    std::weak_ptr<CaptureSessionCapture> weak = capture;
    delegate->onFormatShift = [weak] {
        if (auto c = weak.lock()) c->callHandler();
    };
    auto feed = std::make_shared<CaptureFeed>([delegate](const tessaline::AudioPCMBuffer& b) { delegate->receive(b); });

    platform::audio::RecordCallbacks callbacks;
    callbacks.onData = [feed](const float* data, std::size_t frames, const platform::audio::AudioFormat& f) {
        feed->push(data, frames, f);
    };
    callbacks.onFailed = [weak] {
        if (auto c = weak.lock()) c->deviceWentAway();
    };
    QString error;
    auto stream =
        system_->openRecord(deviceUID_, {format.sampleRate, format.channelCount}, std::move(callbacks), &error);
    if (!stream) {
        capture->stop();
        throw VoiceRecorderError::captureDeviceUnavailable();
    }
    capture->attach(std::move(stream));
    if (!capture->isRunning()) {
        capture->stop();
        throw VoiceRecorderError::captureDeviceUnavailable();
    }
    return capture;
}

}  // namespace corvella
