#pragma once

#include "platform/audio/AudioSystem.h"

#include <QStringList>
#include <map>
#include <mutex>
#include <set>

namespace platform::audio {

// In-memory sound server for tests: devices are plain lists, record streams are pushed by hand.
class FakeAudioSystem final : public AudioSystem {
public:
    class Stream;
    class Playback;

    std::vector<DeviceInfo> sources() override;
    std::vector<DeviceInfo> sinks() override;
    std::optional<QString> defaultSourceName() override;
    std::optional<QString> defaultSinkName() override;
    bool setSinkVolume(const QString& sink, int element, float value) override;
    bool setSinkMute(const QString& sink, bool mute) override;
    std::unique_ptr<RecordStream> openRecord(const std::optional<QString>& source, AudioFormat format,
                                             RecordCallbacks callbacks, QString* error) override;
    std::unique_ptr<PlaybackStream> openPlayback(const std::optional<QString>& sink, AudioFormat format,
                                                 PlaybackCallbacks callbacks, QString* error) override;
    int subscribe(std::function<void(DeviceChange)> handler) override;
    void unsubscribe(int token) override;

    // Test controls.
    void setSources(std::vector<DeviceInfo> sources);
    void setSinks(std::vector<DeviceInfo> sinks);
    void setDefaultSource(std::optional<QString> name);
    void setDefaultSink(std::optional<QString> name);
    void failOpening(const QString& sourceOrDefault, bool fail = true);  // "" = the default source
    // Calls the subscribers at once (tests run on the main thread).
    void emitChange(DeviceChange change);
    // Feeds every open stream of `source` ("" = streams on the default source).
    void push(const QString& source, const std::vector<float>& interleaved);
    // Ends every open stream of `source` as if the device went away.
    void loseStreams(const QString& source);
    // Asks every open playback stream for `frames` frames and returns what the last one wrote.
    std::vector<float> pull(std::size_t frames);
    void failPlayback(bool fail = true);
    int openPlaybackCount() const;
    int playbackOpenCalls() const;
    int openStreamCount() const;
    int openCalls() const;
    int subscriberCount() const;
    QStringList volumeWrites() const;  // "sink:element=value"

private:
    friend class Stream;
    mutable std::recursive_mutex mutex_;
    std::vector<DeviceInfo> sources_;
    std::vector<DeviceInfo> sinks_;
    std::optional<QString> defaultSource_;
    std::optional<QString> defaultSink_;
    std::set<QString> failing_;
    std::map<int, std::function<void(DeviceChange)>> subscribers_;
    int nextToken_ = 1;
    std::set<Stream*> streams_;
    std::set<Playback*> playbacks_;
    bool failPlayback_ = false;
    int playbackOpenCalls_ = 0;
    int openCalls_ = 0;
    QStringList volumeWrites_;
};

}  // namespace platform::audio
