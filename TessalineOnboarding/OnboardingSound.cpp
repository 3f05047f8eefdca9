#include "TessalineOnboarding/OnboardingSound.h"

#include "TessalineUtils/Logging.h"
#include "platform/audio/AudioSystem.h"

#include <QCoreApplication>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cstring>

TESSALINE_LOG(lcOnboardingSound, "OnboardingSound")

namespace tessaline {

namespace {

OnboardingSoundOutput* soundOutputOverride = nullptr;
Clock* soundClockOverride = nullptr;

std::vector<std::shared_ptr<OnboardingSoundVoice>>& trackedVoices() {
    static std::vector<std::shared_ptr<OnboardingSoundVoice>> voices;
    return voices;
}

Clock& soundClock() {
    return soundClockOverride ? *soundClockOverride : Clock::system();
}

// Plays decoded frames once on its own stream; the gain follows a linear ramp on the server's thread.
class PulseSoundVoice final : public OnboardingSoundVoice {
public:
    explicit PulseSoundVoice(WaveSamples samples, float volume) : samples_(std::move(samples)), gain_(volume) {}
    ~PulseSoundVoice() override { stop(); }

    bool open(platform::audio::AudioSystem& audio) {
        platform::audio::PlaybackCallbacks callbacks;
        callbacks.onFill = [this](float* out, std::size_t frames, const platform::audio::AudioFormat& format) {
            fill(out, frames, format);
        };
        QString error;
        stream_ = audio.openPlayback(std::nullopt, {samples_.sampleRate, static_cast<std::uint32_t>(samples_.channels)},
                                     std::move(callbacks), &error);
        if (!stream_) qCInfo(lcOnboardingSound) << "no output for an onboarding sound:" << error;
        return stream_ != nullptr;
    }

    Duration duration() const override {
        const double seconds = static_cast<double>(samples_.frames.size()) / samples_.channels / samples_.sampleRate;
        return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
    }
    void rampTo(float volume, Duration over) override {
        const double frames = std::chrono::duration<double>(over).count() * samples_.sampleRate;
        target_.store(volume);
        step_.store(frames < 1 ? volume - gain_.load() : static_cast<float>((volume - gain_.load()) / frames));
    }
    void stop() override {
        if (stream_) stream_->stop();
    }

private:
    void fill(float* out, std::size_t frames, const platform::audio::AudioFormat& format) {
        const std::size_t channels = format.channelCount;
        const std::size_t total = samples_.frames.size() / samples_.channels;
        float gain = gain_.load();
        float step = step_.load();
        const float target = target_.load();
        for (std::size_t f = 0; f < frames; ++f) {
            if (step != 0) {
                gain += step;
                if ((step < 0 && gain <= target) || (step > 0 && gain >= target)) gain = target, step = 0;
            }
            const std::size_t at = position_ + f;
            for (std::size_t c = 0; c < channels; ++c) {
                const std::size_t source = std::min<std::size_t>(c, samples_.channels - 1);
                out[f * channels + c] = at < total ? samples_.frames[at * samples_.channels + source] * gain : 0.0f;
            }
        }
        position_ += frames;
        gain_.store(gain);
        if (step == 0) step_.store(0);
    }

    WaveSamples samples_;
    std::unique_ptr<platform::audio::PlaybackStream> stream_;
    std::size_t position_ = 0;
    std::atomic<float> gain_;
    std::atomic<float> step_{0};
    std::atomic<float> target_{0};
};

class PulseSoundOutput final : public OnboardingSoundOutput {
public:
    std::shared_ptr<OnboardingSoundVoice> start(const QString& path, float volume) override {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return nullptr;
        auto samples = decodeWave(file.readAll());
        if (!samples) return nullptr;
        if (!audio_) audio_ = platform::audio::AudioSystem::live();
        auto voice = std::make_shared<PulseSoundVoice>(std::move(*samples), volume);
        if (!audio_ || !voice->open(*audio_)) return nullptr;
        return voice;
    }

private:
    std::shared_ptr<platform::audio::AudioSystem> audio_;
};

template <typename T>
T readLittle(const QByteArray& data, qsizetype at) {
    return qFromLittleEndian<T>(data.constData() + at);
}

}  // namespace

OnboardingSoundOutput& OnboardingSoundOutput::live() {
    static PulseSoundOutput output;
    return output;
}

void OnboardingSound::play(const QString& resource, const QString& extension, const QString& bundle, float volume) {
    const QString path = bundle + u'/' + resource + u'.' + extension;
    if (!QFile::exists(path)) return;
    OnboardingSoundOutput& output = soundOutputOverride ? *soundOutputOverride : OnboardingSoundOutput::live();
    std::shared_ptr<OnboardingSoundVoice> voice = output.start(path, volume);
    if (!voice) return;
    trackedVoices().push_back(voice);
    std::weak_ptr<OnboardingSoundVoice> weak = voice;
    soundClock().schedule(voice->duration() + std::chrono::milliseconds(500), qApp, [weak] {
        auto& voices = trackedVoices();
        const auto held = weak.lock();
        if (!held) return;
        voices.erase(std::remove(voices.begin(), voices.end(), held), voices.end());
    });
}

void OnboardingSound::fadeOutAll(double seconds) {
    const auto over = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
    for (const auto& voice : trackedVoices()) voice->rampTo(0, over);
    auto aside = std::make_shared<std::vector<std::shared_ptr<OnboardingSoundVoice>>>();
    aside->swap(trackedVoices());
    soundClock().schedule(over, qApp, [aside] {
        for (const auto& voice : *aside) voice->stop();
        aside->clear();
    });
}

int OnboardingSound::trackedCount() {
    return static_cast<int>(trackedVoices().size());
}

void OnboardingSound::setOutputForTesting(OnboardingSoundOutput* output, Clock* clock) {
    soundOutputOverride = output;
    soundClockOverride = clock;
    trackedVoices().clear();
}

std::optional<WaveSamples> decodeWave(const QByteArray& file) {
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") return std::nullopt;
    int format = 0, channels = 0, bits = 0;
    double rate = 0;
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const auto size = static_cast<qsizetype>(readLittle<quint32>(file, at + 4));
        const qsizetype body = at + 8;
        if (size < 0 || body + size > file.size()) return std::nullopt;
        if (id == "fmt " && size >= 16) {
            format = readLittle<quint16>(file, body);
            channels = readLittle<quint16>(file, body + 2);
            rate = readLittle<quint32>(file, body + 4);
            bits = readLittle<quint16>(file, body + 14);
        } else if (id == "data") {
            if (channels <= 0 || rate <= 0) return std::nullopt;
            WaveSamples samples{rate, channels, {}};
            if (format == 1 && bits == 16) {
                samples.frames.reserve(size / 2);
                for (qsizetype i = 0; i + 2 <= size; i += 2)
                    samples.frames.push_back(readLittle<qint16>(file, body + i) / 32768.0f);
            } else if (format == 3 && bits == 32) {
                samples.frames.reserve(size / 4);
                for (qsizetype i = 0; i + 4 <= size; i += 4) {
                    const quint32 raw = readLittle<quint32>(file, body + i);
                    float value;
                    std::memcpy(&value, &raw, sizeof value);
                    samples.frames.push_back(value);
                }
            } else {
                return std::nullopt;
            }
            samples.frames.resize(samples.frames.size() - samples.frames.size() % channels);
            return samples;
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

}  // namespace tessaline
