#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::audio {

struct AudioFormat {
    double sampleRate = 0;
    std::uint32_t channelCount = 0;
    bool operator==(const AudioFormat&) const = default;
};

// A source (input) or sink (output) of the sound server. `name` is stable across runs and
// serves as the device's unique identifier.
struct DeviceInfo {
    std::uint32_t index = 0;
    QString name;
    QString description;
    QString bus;          // "usb", "bluetooth", "pci", … (may be empty)
    QString formFactor;   // "internal", "headset", "webcam", … (may be empty)
    QString deviceClass;  // "sound", "abstract", "filter", "monitor", …
    QString driver;       // the server module behind it
    AudioFormat format;
    bool running = false;         // a stream is using it right now
    std::optional<float> volume;  // whole-device volume, 0…1 (1 = 100 %)
    std::vector<float> channelVolumes;
    bool muted = false;
};

enum class DeviceChange { sources, sinks, server };

class RecordStream {
public:
    virtual ~RecordStream() = default;
    // Synchronous: no callback of this stream runs once it returns. Safe to call twice.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    virtual AudioFormat format() const = 0;
};

struct RecordCallbacks {
    // Interleaved float frames, on the sound server's thread.
    std::function<void(const float* interleaved, std::size_t frames, const AudioFormat& format)> onData;
    // The stream ended without being stopped (its device went away, the server died).
    std::function<void()> onFailed;
};

class PlaybackStream {
public:
    virtual ~PlaybackStream() = default;
    // Synchronous: no callback of this stream runs once it returns. Safe to call twice.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    virtual AudioFormat format() const = 0;
};

struct PlaybackCallbacks {
    // Writes `frames` interleaved float frames, on the sound server's thread; it must not block.
    std::function<void(float* interleaved, std::size_t frames, const AudioFormat& format)> onFill;
    // The stream ended without being stopped (its device went away, the server died).
    std::function<void()> onFailed;
};

// The sound server as capture, ducking and interface sounds need it. Every call is safe from any thread except the
// record callbacks; change notifications arrive on the main thread. No call waits for the server for more than a
// fraction of a second: a server that does not answer gets the answers last known (none, for a stream).
class AudioSystem {
public:
    virtual ~AudioSystem() = default;

    // False once the server left a question unanswered, until it answers again (the log says so once).
    virtual bool answers() { return true; }

    // Inputs, in server order. Monitor sources (the echo of an output) are never listed.
    virtual std::vector<DeviceInfo> sources() = 0;
    virtual std::vector<DeviceInfo> sinks() = 0;
    virtual std::optional<QString> defaultSourceName() = 0;
    virtual std::optional<QString> defaultSinkName() = 0;

    // element 0 scales the whole device keeping its balance; element k sets channel k (1-based).
    virtual bool setSinkVolume(const QString& sink, int element, float value) = 0;
    virtual bool setSinkMute(const QString& sink, bool mute) = 0;

    // Records from `source`, or from the default source when none. Throws nothing: on failure
    // returns null and fills `error`.
    virtual std::unique_ptr<RecordStream> openRecord(const std::optional<QString>& source, AudioFormat format,
                                                     RecordCallbacks callbacks, QString* error) = 0;

    // Plays to `sink`, or to the default output (following it when it changes) when none. Throws
    // nothing: on failure returns null and fills `error`.
    virtual std::unique_ptr<PlaybackStream> openPlayback(const std::optional<QString>& sink, AudioFormat format,
                                                         PlaybackCallbacks callbacks, QString* error) = 0;

    virtual int subscribe(std::function<void(DeviceChange)> handler) = 0;
    virtual void unsubscribe(int token) = 0;

    // The process's connection to the sound server (PulseAudio or PipeWire's Pulse service).
    static std::shared_ptr<AudioSystem> live();
};

// Looks a device up by name; none when absent.
std::optional<DeviceInfo> findDevice(const std::vector<DeviceInfo>& devices, const QString& name);

}  // namespace platform::audio
