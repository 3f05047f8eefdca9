#include "Corvella/reader/MediaNotePlayback.h"

#include "platform/audio/AudioSystem.h"
#include "platform/media/MediaSystem.h"

#include <QLoggingCategory>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

Q_LOGGING_CATEGORY(lcNotePlayer, "com.corvella.NotePlayer")

namespace corvella {

namespace {
constexpr double playbackRate = platform::media::MediaSystem::outputRate;
// How far decoding runs ahead of the output.
constexpr std::size_t playbackAheadSamples = std::size_t(playbackRate * 2);
}  // namespace

struct MediaNotePlayback::State {
    QString path;
    std::shared_ptr<platform::media::MediaSystem> media;
    std::shared_ptr<platform::audio::AudioSystem> audio;
    double duration = 0;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<float> buffer;
    bool decodingDone = false;
    bool quit = false;
    std::thread decoder;
    std::unique_ptr<platform::audio::PlaybackStream> stream;
    double startSeconds = 0;
    std::atomic<std::uint64_t> playedSamples{0};
    std::atomic<bool> drained{false};

    void stopAll() {
        if (stream) stream->stop();
        stream.reset();
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_all();
        if (decoder.joinable()) decoder.join();
        std::lock_guard lock(mutex);
        buffer.clear();
        quit = false;
        decodingDone = false;
    }

    void decode(double from) {
        try {
            std::unique_ptr<platform::media::AudioReader> reader = media->openAudio(path);
            double skip = from * playbackRate;
            while (true) {
                std::optional<platform::media::DecodedPiece> piece = reader->next();
                if (!piece) break;
                std::size_t offset = 0;
                if (skip > 0) {
                    offset = std::size_t(std::min<double>(skip, double(piece->samples.size())));
                    skip -= double(offset);
                }
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return quit || buffer.size() < playbackAheadSamples; });
                if (quit) return;
                buffer.insert(buffer.end(), piece->samples.begin() + std::ptrdiff_t(offset), piece->samples.end());
            }
        } catch (const std::exception&) {
            qCWarning(lcNotePlayer) << "a recording stopped decoding";
        }
        std::lock_guard lock(mutex);
        decodingDone = true;
    }

    void fill(float* out, std::size_t frames, std::uint32_t channels) {
        std::size_t written = 0;
        {
            std::lock_guard lock(mutex);
            while (written < frames && !buffer.empty()) {
                const float sample = buffer.front();
                buffer.pop_front();
                for (std::uint32_t c = 0; c < channels; ++c) out[written * channels + c] = sample;
                ++written;
            }
            if (written < frames && decodingDone) drained = true;
        }
        wake.notify_all();
        std::fill(out + written * channels, out + frames * channels, 0.0f);
        playedSamples += written;
    }
};

std::shared_ptr<MediaNotePlayback> MediaNotePlayback::open(const QString& path,
                                                           std::shared_ptr<platform::media::MediaSystem> media,
                                                           std::shared_ptr<platform::audio::AudioSystem> audio) {
    if (!media || !audio) return nullptr;
    auto state = std::make_shared<State>();
    state->path = path;
    state->media = std::move(media);
    state->audio = std::move(audio);
    try {
        // Opening checks that the file has an audio track; its length comes from the container.
        auto reader = state->media->openAudio(path);
        state->duration = reader->duration();
        if (!std::isfinite(state->duration) || state->duration < 0) state->duration = 0;
    } catch (const std::exception&) {
        return nullptr;
    }
    return std::shared_ptr<MediaNotePlayback>(new MediaNotePlayback(std::move(state)));
}

MediaNotePlayback::MediaNotePlayback(std::shared_ptr<State> state) : state_(std::move(state)) {}

MediaNotePlayback::~MediaNotePlayback() {
    state_->stopAll();
}

double MediaNotePlayback::duration() const {
    return state_->duration;
}

void MediaNotePlayback::play(double from) {
    State& s = *state_;
    s.stopAll();
    s.startSeconds = std::max(0.0, from);
    s.playedSamples = 0;
    s.drained = false;
    s.decoder = std::thread([state = state_, from = s.startSeconds] { state->decode(from); });
    platform::audio::PlaybackCallbacks callbacks;
    State* raw = state_.get();
    callbacks.onFill = [raw](float* out, std::size_t frames, const platform::audio::AudioFormat& format) {
        raw->fill(out, frames, std::max<std::uint32_t>(1, format.channelCount));
    };
    callbacks.onFailed = [raw] { raw->drained = true; };
    QString error;
    s.stream = s.audio->openPlayback(std::nullopt, {playbackRate, 1}, std::move(callbacks), &error);
    if (!s.stream) {
        qCWarning(lcNotePlayer) << "no playback stream";
        s.drained = true;
    }
}

void MediaNotePlayback::pause() {
    const double at = position();
    state_->stopAll();
    state_->startSeconds = at;
    state_->playedSamples = 0;
}

double MediaNotePlayback::position() const {
    return state_->startSeconds + double(state_->playedSamples.load()) / playbackRate;
}

bool MediaNotePlayback::isAtEnd() const {
    return state_->drained.load();
}

NotePlayer::Opener mediaNotePlayerOpener() {
    return [](const QString& path) -> std::shared_ptr<NotePlayback> {
        return MediaNotePlayback::open(path, platform::media::MediaSystem::live(),
                                       platform::audio::AudioSystem::live());
    };
}

}  // namespace corvella
