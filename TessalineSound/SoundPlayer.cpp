#include "TessalineSound/SoundPlayer.h"

#include "TessalineSound/SoundRenderer.h"
#include "TessalineUtils/Logging.h"
#include "platform/audio/AudioSystem.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

Q_DECLARE_LOGGING_CATEGORY(lcInteractionSound)
TESSALINE_LOG(lcInteractionSound, "InteractionSound")

namespace tessaline::sound {

namespace {
constexpr double kFallbackRate = 48000;
}

// The pool: shared with the sound server's thread, which sums the voices into the stream.
struct SoundPlayer::Mixer {
    struct Voice {
        std::shared_ptr<const std::vector<float>> samples;
        std::size_t position = 0;
        float volume = 0;
        std::optional<SoundName> name;
    };
    mutable std::mutex mutex;
    std::array<Voice, SoundPlayer::poolSize> voices;

    void fill(float* out, std::size_t frames, std::uint32_t channels) {
        std::lock_guard guard(mutex);
        for (auto& v : voices) {
            if (!v.samples) continue;
            const auto& s = *v.samples;
            const std::size_t n = std::min(frames, s.size() - std::min(v.position, s.size()));
            for (std::size_t i = 0; i < n; ++i) {
                const float x = s[v.position + i] * v.volume;
                for (std::uint32_t c = 0; c < channels; ++c) out[i * channels + c] += x;
            }
            v.position += n;
            if (v.position >= s.size()) v.samples.reset();
        }
        for (std::size_t i = 0; i < frames * channels; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }
    bool isSounding() const {
        std::lock_guard guard(mutex);
        for (const auto& v : voices)
            if (v.samples) return true;
        return false;
    }
};

struct SoundPlayer::Engine {
    QString sink;
    double rate = kFallbackRate;
    std::shared_ptr<Mixer> mixer = std::make_shared<Mixer>();
    std::unique_ptr<platform::audio::PlaybackStream> stream;
    std::shared_ptr<std::atomic<bool>> failed = std::make_shared<std::atomic<bool>>(false);
};

SoundPlayer::SoundPlayer(std::shared_ptr<platform::audio::AudioSystem> audio, QObject* parent)
    : QObject(parent), audio_(std::move(audio)) {}

SoundPlayer::~SoundPlayer() {
    if (audio_ && subscription_ >= 0) audio_->unsubscribe(subscription_);
    if (engine_ && engine_->stream) engine_->stream->stop();
}

void SoundPlayer::setVolume(float volume) {
    volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
}

bool SoundPlayer::isRunning() const {
    return engine_ && engine_->stream && engine_->stream->isRunning() && !engine_->failed->load();
}

double SoundPlayer::sampleRate() const {
    return engine_ ? engine_->rate : 0;
}

float SoundPlayer::voiceVolume(int voice) const {
    if (!engine_ || voice < 0 || voice >= poolSize) return 0;
    std::lock_guard guard(engine_->mixer->mutex);
    return engine_->mixer->voices[static_cast<std::size_t>(voice)].volume;
}

std::optional<SoundName> SoundPlayer::voiceSound(int voice) const {
    if (!engine_ || voice < 0 || voice >= poolSize) return std::nullopt;
    std::lock_guard guard(engine_->mixer->mutex);
    const auto& v = engine_->mixer->voices[static_cast<std::size_t>(voice)];
    return v.samples ? v.name : std::nullopt;
}

std::pair<QString, double> SoundPlayer::currentOutput() const {
    const auto name = audio_->defaultSinkName();
    if (name)
        if (const auto sink = platform::audio::findDevice(audio_->sinks(), *name); sink && sink->format.sampleRate > 0)
            return {*name, sink->format.sampleRate};
    return {name.value_or(QString()), kFallbackRate};
}

void SoundPlayer::buildEngine() {
    auto engine = std::make_unique<Engine>();
    std::tie(engine->sink, engine->rate) = currentOutput();
    engine_ = std::move(engine);
    nextPlayer_ = 0;
    if (subscription_ < 0) {
        QPointer<SoundPlayer> self(this);
        subscription_ = audio_->subscribe([self](platform::audio::DeviceChange change) {
            if (self && change != platform::audio::DeviceChange::sources) self->handleConfigurationChange();
        });
    }
}

bool SoundPlayer::ensureRunning() {
    if (!audio_) return false;
    if (isRunning()) return true;
    if (!engine_) buildEngine();
    if (engine_->stream) engine_->stream->stop();
    engine_->failed->store(false);
    std::weak_ptr<Mixer> mixer = engine_->mixer;
    auto failed = engine_->failed;
    platform::audio::PlaybackCallbacks callbacks;
    callbacks.onFill = [mixer](float* out, std::size_t frames, const platform::audio::AudioFormat& format) {
        if (auto m = mixer.lock()) m->fill(out, frames, format.channelCount);
    };
    callbacks.onFailed = [failed] { failed->store(true); };
    QString error;
    // The default output, followed when it changes; mono, the server spreads it over the channels.
    engine_->stream = audio_->openPlayback(std::nullopt, {engine_->rate, 1}, std::move(callbacks), &error);
    if (!engine_->stream) {
        qCCritical(lcInteractionSound).noquote() << "audio engine would not start:" << error;
        return false;
    }
    return true;
}

std::shared_ptr<const std::vector<float>> SoundPlayer::buffer(SoundName name) {
    if (auto found = buffers_.find(name); found != buffers_.end()) return found->second;
    if (!engine_) return nullptr;
    auto samples = std::make_shared<const std::vector<float>>(SoundRenderer::render(recipe(name), engine_->rate));
    ++renderCount_;
    buffers_.emplace(name, samples);
    return samples;
}

void SoundPlayer::prepare(const std::vector<SoundName>& names) {
    if (!ensureRunning()) return;
    for (SoundName name : names) buffer(name);
    scheduleIdleStop();
}

void SoundPlayer::play(SoundName name, float volume) {
    if (!enabled_) return;
    const float effective = std::isnan(volume) || volume < 0 ? 0.0f : (volume >= 1 ? volume_ : volume * volume_);
    if (!(effective > 0)) return;
    if (!ensureRunning()) return;
    auto samples = buffer(name);
    if (!samples) return;
    const auto voice = static_cast<std::size_t>(nextPlayer_);
    nextPlayer_ = (nextPlayer_ + 1) % poolSize;
    {
        std::lock_guard guard(engine_->mixer->mutex);
        engine_->mixer->voices[voice] = Mixer::Voice{std::move(samples), 0, effective, name};
    }
    scheduleIdleStop();
}

void SoundPlayer::scheduleIdleStop() {
    if (idleStopMs_ < 0) return;
    const auto generation = ++idleGeneration_;
    QPointer<SoundPlayer> self(this);
    // Checked again after the longest sound could have ended, so a sink may suspend while all is quiet.
    QTimer::singleShot(idleStopMs_ + 2000, this, [self, generation] {
        if (!self || generation != self->idleGeneration_ || !self->engine_ || !self->engine_->stream) return;
        if (self->engine_->mixer->isSounding()) return self->scheduleIdleStop();
        self->engine_->stream->stop();
    });
}

void SoundPlayer::handleConfigurationChange() {
    if (!engine_) return;
    // Sinks change for every volume step too; only another output or rate needs new buffers.
    if (currentOutput() == std::pair{engine_->sink, engine_->rate}) return;
    qCInfo(lcInteractionSound).noquote() << "output changed; sounds render again at the new rate";
    if (engine_->stream) engine_->stream->stop();
    engine_.reset();
    nextPlayer_ = 0;
    buffers_.clear();
}

SoundPlayer& InteractionSound::shared() {
    // Lives as long as the process, like the sound server connection it holds.
    static auto* player = new SoundPlayer(platform::audio::AudioSystem::live());
    return *player;
}

}  // namespace tessaline::sound

#include "moc_SoundPlayer.cpp"
