#include "Corvella/meetings/MeetingAudioCapture.h"

#include "platform/audio/AudioSystem.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcCapture, "com.corvella.MeetingAudioCapture")

namespace corvella {

namespace {
QString captureText(const char* text) {
    return QCoreApplication::translate("MeetingAudioCapture", text);
}
constexpr double targetRate = 16000.0;
}  // namespace

MeetingCaptureFailure::MeetingCaptureFailure(Code code, QString message, QString detail)
    : ErrorOf(u"MeetingAudioCapture.Failure"_qs, code, std::move(message)), detail_(std::move(detail)) {}

MeetingCaptureFailure MeetingCaptureFailure::tapUnavailable(const QString& detail) {
    return {Code::tapUnavailable,
            captureText("Corvella could not hear your computer's audio. Try starting the recording again."), detail};
}
MeetingCaptureFailure MeetingCaptureFailure::deviceUnavailable(const QString& detail) {
    return {Code::deviceUnavailable, captureText("Corvella could not find that microphone. Choose another one in Settings."),
            detail};
}
MeetingCaptureFailure MeetingCaptureFailure::startFailed(const QString& detail) {
    return {Code::startFailed,
            captureText("The recording would not start. Try again, and restart your computer if it keeps happening."), detail};
}
MeetingCaptureFailure MeetingCaptureFailure::systemAudioNotPermitted() {
    return {Code::systemAudioNotPermitted,
            captureText("Corvella needs your permission to record your computer's audio. Open Settings, then Recording, and "
               "allow recording the computer's audio."),
            {}};
}
MeetingCaptureFailure MeetingCaptureFailure::nothingToRecord() {
    return {Code::nothingToRecord, captureText("Choose your microphone, your computer's audio, or both before recording."), {}};
}

StreamResampler::StreamResampler(double inputRate) : inputRate_(inputRate), step_(inputRate / targetRate) {}

void StreamResampler::process(const float* mono, std::size_t count, std::vector<float>& out) {
    if (count == 0) return;
    std::size_t from = 0;
    if (!primed_) {
        previous_ = mono[0];
        primed_ = true;
        from = 1;
    }
    // Input index 0 is `previous_`, index i (i >= 1) is mono[from + i - 1] of this chunk.
    const auto at = [&](std::size_t i) { return i == 0 ? previous_ : mono[from + i - 1]; };
    const std::size_t last = count - from;  // highest usable index
    while (position_ <= double(last)) {
        const auto base = std::size_t(position_);
        const double fraction = position_ - double(base);
        const float a = at(base);
        const float b = base + 1 <= last ? at(base + 1) : a;
        if (base + 1 > last && fraction > 0) break;
        out.push_back(float(a + (b - a) * fraction));
        position_ += step_;
    }
    if (last > 0) previous_ = at(last);
    position_ -= double(last);
}

SampleRing::SampleRing(std::size_t capacity) : buffer_(capacity) {}

void SampleRing::write(const float* samples, std::size_t count) {
    const std::int64_t read = readIndex_.load(std::memory_order_acquire);
    const std::int64_t write = writeIndex_.load(std::memory_order_relaxed);
    const std::int64_t free = std::int64_t(buffer_.size()) - (write - read) - 1;
    if (free <= 0) return;
    const auto n = std::size_t(std::min<std::int64_t>(free, std::int64_t(count)));
    for (std::size_t i = 0; i < n; ++i) buffer_[std::size_t(write + std::int64_t(i)) % buffer_.size()] = samples[i];
    writeIndex_.store(write + std::int64_t(n), std::memory_order_release);
}

std::size_t SampleRing::read(float* into, std::size_t count) {
    const std::int64_t write = writeIndex_.load(std::memory_order_acquire);
    const std::int64_t read = readIndex_.load(std::memory_order_relaxed);
    const std::int64_t n = std::min<std::int64_t>(write - read, std::int64_t(count));
    if (n <= 0) return 0;
    for (std::int64_t i = 0; i < n; ++i) into[i] = buffer_[std::size_t(read + i) % buffer_.size()];
    readIndex_.store(read + n, std::memory_order_release);
    return std::size_t(n);
}

void SampleRing::trimTo(std::size_t keep) {
    const std::int64_t write = writeIndex_.load(std::memory_order_acquire);
    const std::int64_t read = readIndex_.load(std::memory_order_relaxed);
    if (write - read > std::int64_t(keep)) readIndex_.store(write - std::int64_t(keep), std::memory_order_release);
}

std::size_t SampleRing::available() const {
    return std::size_t(writeIndex_.load(std::memory_order_acquire) - readIndex_.load(std::memory_order_acquire));
}

Blend::Blend(SampleHandler downstream) : downstream_(std::move(downstream)) {}

void Blend::mix(const float* system, std::size_t count) {
    const std::size_t n = std::min(capacity, count);
    const std::size_t m = ring_.read(mixed_.data(), n);
    for (std::size_t i = 0; i < m; ++i) mixed_[i] *= 0.5f;
    std::fill(mixed_.begin() + std::ptrdiff_t(m), mixed_.begin() + std::ptrdiff_t(n), 0.0f);
    for (std::size_t i = 0; i < n; ++i) mixed_[i] += 0.5f * system[i];
    downstream_(mixed_.data(), n);
    ring_.trimTo(backlog);
}

void Blend::microphone(const float* samples, std::size_t count) {
    if (systemLost_.load(std::memory_order_acquire))
        downstream_(samples, count);
    else
        ring_.write(samples, count);
}

// One stream's path to 16 kHz mono: averaging of channels, and resampling only when needed.
struct MeetingAudioCapture::Source {
    explicit Source(SampleHandler sink) : sink(std::move(sink)) {}
    void deliver(const float* interleaved, std::size_t frames, const platform::audio::AudioFormat& format) {
        const auto channels = std::max<std::uint32_t>(1, format.channelCount);
        const float* mono = interleaved;
        if (channels > 1) {
            monoBuffer.resize(frames);
            for (std::size_t i = 0; i < frames; ++i) {
                float sum = 0;
                for (std::uint32_t c = 0; c < channels; ++c) sum += interleaved[i * channels + c];
                monoBuffer[i] = sum / float(channels);
            }
            mono = monoBuffer.data();
        }
        if (format.sampleRate == targetRate) {
            sink(mono, frames);
            return;
        }
        if (!resampler || resampler->inputRate() != format.sampleRate) {
            qCInfo(lcCapture, "delivering %f Hz", format.sampleRate);
            resampler.emplace(format.sampleRate);
        }
        resampled.clear();
        resampler->process(mono, frames, resampled);
        if (!resampled.empty()) sink(resampled.data(), resampled.size());
    }
    SampleHandler sink;
    std::vector<float> monoBuffer;
    std::vector<float> resampled;
    std::optional<StreamResampler> resampler;
};

MeetingAudioCapture::MeetingAudioCapture(std::shared_ptr<platform::audio::AudioSystem> audio, Options options)
    : audio_(std::move(audio)), options_(options) {}

MeetingAudioCapture::MeetingAudioCapture() = default;

MeetingAudioCapture::~MeetingAudioCapture() {
    stop();
}

bool MeetingAudioCapture::isRunning() const {
    std::lock_guard guard(lock_);
    return running_;
}

void MeetingAudioCapture::start(SampleHandler handler) {
    if (!options_.includesMicrophone && !options_.includesSystemAudio) throw MeetingCaptureFailure::nothingToRecord();
    if (isRunning()) return;
    const platform::audio::AudioFormat wanted{targetRate, 1};
    std::unique_ptr<platform::audio::RecordStream> mic, system;
    std::shared_ptr<Source> micSource, systemSource;
    std::shared_ptr<Blend> blend;
    if (options_.includesMicrophone && options_.includesSystemAudio) blend = std::make_shared<Blend>(handler);
    if (options_.includesSystemAudio) {
        const std::optional<QString> sink = audio_->defaultSinkName();
        if (!sink) throw MeetingCaptureFailure::tapUnavailable(u"no default output"_qs);
        systemSource = std::make_shared<Source>(
            blend ? SampleHandler([blend](const float* s, std::size_t n) { blend->mix(s, n); }) : handler);
        QString error;
        platform::audio::RecordCallbacks callbacks;
        callbacks.onData = [systemSource](const float* data, std::size_t frames,
                                          const platform::audio::AudioFormat& f) {
            systemSource->deliver(data, frames, f);
        };
        callbacks.onFailed = [blend, lost = onInputLost] {
            qCWarning(lcCapture, "the computer's audio went away");
            if (blend) blend->systemAudioLost();
            if (lost) lost(Input::systemAudio);
        };
        system = audio_->openRecord(*sink + u".monitor"_qs, wanted, std::move(callbacks), &error);
        if (!system) throw MeetingCaptureFailure::tapUnavailable(u"monitor failed: "_qs + error);
    }
    if (options_.includesMicrophone) {
        micSource = std::make_shared<Source>(
            blend ? SampleHandler([blend](const float* s, std::size_t n) { blend->microphone(s, n); }) : handler);
        QString error;
        platform::audio::RecordCallbacks callbacks;
        callbacks.onData = [micSource](const float* data, std::size_t frames, const platform::audio::AudioFormat& f) {
            micSource->deliver(data, frames, f);
        };
        // With the computer's audio still playing, the blend goes on with no microphone in it.
        callbacks.onFailed = [lost = onInputLost] {
            qCWarning(lcCapture, "the microphone went away");
            if (lost) lost(Input::microphone);
        };
        mic = audio_->openRecord(std::nullopt, wanted, std::move(callbacks), &error);
        if (!mic) {
            if (system) system->stop();
            throw MeetingCaptureFailure::deviceUnavailable(error.isEmpty() ? u"no default input"_qs : error);
        }
    }
    std::lock_guard guard(lock_);
    microphone_ = std::move(mic);
    system_ = std::move(system);
    micSource_ = micSource;
    systemSource_ = systemSource;
    blend_ = blend;
    running_ = true;
    if (!options_.includesSystemAudio)
        qCInfo(lcCapture, "Meeting capture started, microphone only");
    else
        qCInfo(lcCapture, "Meeting capture started at %f Hz, microphone=%d, system=%d", targetRate,
               int(options_.includesMicrophone), 1);
}

void MeetingAudioCapture::stop() {
    std::unique_ptr<platform::audio::RecordStream> mic, system;
    {
        std::lock_guard guard(lock_);
        mic = std::move(microphone_);
        system = std::move(system_);
        running_ = false;
    }
    if (mic) mic->stop();
    if (system) system->stop();
}

}  // namespace corvella
