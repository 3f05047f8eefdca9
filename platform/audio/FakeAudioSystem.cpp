#include "platform/audio/FakeAudioSystem.h"

namespace platform::audio {

class FakeAudioSystem::Stream final : public RecordStream {
public:
    Stream(FakeAudioSystem* owner, QString source, AudioFormat format, RecordCallbacks callbacks)
        : owner_(owner), source_(std::move(source)), format_(format), callbacks_(std::move(callbacks)) {}
    ~Stream() override { stop(); }
    void stop() override {
        std::lock_guard guard(owner_->mutex_);
        running_ = false;
        owner_->streams_.erase(this);
    }
    bool isRunning() const override { return running_; }
    AudioFormat format() const override { return format_; }

    FakeAudioSystem* owner_;
    QString source_;
    AudioFormat format_;
    RecordCallbacks callbacks_;
    bool running_ = true;
};

class FakeAudioSystem::Playback final : public PlaybackStream {
public:
    Playback(FakeAudioSystem* owner, AudioFormat format, PlaybackCallbacks callbacks)
        : owner_(owner), format_(format), callbacks_(std::move(callbacks)) {}
    ~Playback() override { stop(); }
    void stop() override {
        std::lock_guard guard(owner_->mutex_);
        running_ = false;
        owner_->playbacks_.erase(this);
    }
    bool isRunning() const override { return running_; }
    AudioFormat format() const override { return format_; }

    FakeAudioSystem* owner_;
    AudioFormat format_;
    PlaybackCallbacks callbacks_;
    bool running_ = true;
};

std::vector<DeviceInfo> FakeAudioSystem::sources() {
    std::lock_guard guard(mutex_);
    return sources_;
}
std::vector<DeviceInfo> FakeAudioSystem::sinks() {
    std::lock_guard guard(mutex_);
    return sinks_;
}
std::optional<QString> FakeAudioSystem::defaultSourceName() {
    std::lock_guard guard(mutex_);
    return defaultSource_;
}
std::optional<QString> FakeAudioSystem::defaultSinkName() {
    std::lock_guard guard(mutex_);
    return defaultSink_;
}

bool FakeAudioSystem::setSinkVolume(const QString& sink, int element, float value) {
    std::lock_guard guard(mutex_);
    for (auto& d : sinks_) {
        if (d.name != sink) continue;
        if (element == 0) {
            if (!d.volume) return false;
            d.volume = value;
        } else {
            if (element < 1 || element > int(d.channelVolumes.size())) return false;
            d.channelVolumes[element - 1] = value;
        }
        volumeWrites_ << QStringLiteral("%1:%2=%3").arg(sink).arg(element).arg(double(value));
        return true;
    }
    return false;
}

bool FakeAudioSystem::setSinkMute(const QString& sink, bool mute) {
    std::lock_guard guard(mutex_);
    for (auto& d : sinks_)
        if (d.name == sink) {
            d.muted = mute;
            return true;
        }
    return false;
}

std::unique_ptr<RecordStream> FakeAudioSystem::openRecord(const std::optional<QString>& source, AudioFormat format,
                                                          RecordCallbacks callbacks, QString* error) {
    std::lock_guard guard(mutex_);
    ++openCalls_;
    const QString key = source.value_or(QString());
    if (failing_.count(key)) {
        if (error) *error = QStringLiteral("refused");
        return nullptr;
    }
    auto stream = std::make_unique<Stream>(this, key, format, std::move(callbacks));
    streams_.insert(stream.get());
    return stream;
}

std::unique_ptr<PlaybackStream> FakeAudioSystem::openPlayback(const std::optional<QString>&, AudioFormat format,
                                                              PlaybackCallbacks callbacks, QString* error) {
    std::lock_guard guard(mutex_);
    ++playbackOpenCalls_;
    if (failPlayback_) {
        if (error) *error = QStringLiteral("refused");
        return nullptr;
    }
    auto stream = std::make_unique<Playback>(this, format, std::move(callbacks));
    playbacks_.insert(stream.get());
    return stream;
}

std::vector<float> FakeAudioSystem::pull(std::size_t frames) {
    std::lock_guard guard(mutex_);
    std::vector<float> out;
    for (Playback* p : playbacks_) {
        out.assign(frames * p->format_.channelCount, 0.0f);
        if (p->callbacks_.onFill) p->callbacks_.onFill(out.data(), frames, p->format_);
    }
    return out;
}

void FakeAudioSystem::failPlayback(bool fail) {
    std::lock_guard guard(mutex_);
    failPlayback_ = fail;
}

int FakeAudioSystem::openPlaybackCount() const {
    std::lock_guard guard(mutex_);
    return static_cast<int>(playbacks_.size());
}

int FakeAudioSystem::playbackOpenCalls() const {
    std::lock_guard guard(mutex_);
    return playbackOpenCalls_;
}

int FakeAudioSystem::subscribe(std::function<void(DeviceChange)> handler) {
    std::lock_guard guard(mutex_);
    const int token = nextToken_++;
    subscribers_.emplace(token, std::move(handler));
    return token;
}

void FakeAudioSystem::unsubscribe(int token) {
    std::lock_guard guard(mutex_);
    subscribers_.erase(token);
}

void FakeAudioSystem::setSources(std::vector<DeviceInfo> sources) {
    std::lock_guard guard(mutex_);
    sources_ = std::move(sources);
}
void FakeAudioSystem::setSinks(std::vector<DeviceInfo> sinks) {
    std::lock_guard guard(mutex_);
    sinks_ = std::move(sinks);
}
void FakeAudioSystem::setDefaultSource(std::optional<QString> name) {
    std::lock_guard guard(mutex_);
    defaultSource_ = std::move(name);
}
void FakeAudioSystem::setDefaultSink(std::optional<QString> name) {
    std::lock_guard guard(mutex_);
    defaultSink_ = std::move(name);
}
void FakeAudioSystem::failOpening(const QString& source, bool fail) {
    std::lock_guard guard(mutex_);
    if (fail) {
        failing_.insert(source);
    } else {
        failing_.erase(source);
    }
}

void FakeAudioSystem::emitChange(DeviceChange change) {
    std::vector<std::function<void(DeviceChange)>> handlers;
    {
        std::lock_guard guard(mutex_);
        for (auto& [t, h] : subscribers_) handlers.push_back(h);
    }
    for (auto& h : handlers) h(change);
}

void FakeAudioSystem::push(const QString& source, const std::vector<float>& interleaved) {
    std::vector<Stream*> targets;
    {
        std::lock_guard guard(mutex_);
        for (auto* s : streams_)
            if (s->source_ == source && s->running_) targets.push_back(s);
    }
    for (auto* s : targets) {
        const auto channels = std::max<std::uint32_t>(s->format_.channelCount, 1);
        if (s->callbacks_.onData) s->callbacks_.onData(interleaved.data(), interleaved.size() / channels, s->format_);
    }
}

void FakeAudioSystem::loseStreams(const QString& source) {
    std::vector<Stream*> targets;
    {
        std::lock_guard guard(mutex_);
        for (auto* s : streams_)
            if (s->source_ == source && s->running_) targets.push_back(s);
        for (auto* s : targets) s->running_ = false;
    }
    for (auto* s : targets)
        if (s->callbacks_.onFailed) s->callbacks_.onFailed();
}

int FakeAudioSystem::openStreamCount() const {
    std::lock_guard guard(mutex_);
    return int(streams_.size());
}
int FakeAudioSystem::openCalls() const {
    std::lock_guard guard(mutex_);
    return openCalls_;
}
int FakeAudioSystem::subscriberCount() const {
    std::lock_guard guard(mutex_);
    return int(subscribers_.size());
}
QStringList FakeAudioSystem::volumeWrites() const {
    std::lock_guard guard(mutex_);
    return volumeWrites_;
}

}  // namespace platform::audio
