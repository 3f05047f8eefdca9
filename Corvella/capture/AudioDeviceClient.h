#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::audio {
class AudioSystem;
}

namespace corvella {

using AudioDeviceID = std::uint32_t;  // 0 means none

constexpr std::uint32_t fourCC(const char (&code)[5]) {
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

namespace TransportType {
constexpr std::uint32_t builtIn = fourCC("bltn");
constexpr std::uint32_t bluetooth = fourCC("blue");
constexpr std::uint32_t bluetoothLE = fourCC("blea");
constexpr std::uint32_t virtualDevice = fourCC("virt");
constexpr std::uint32_t aggregate = fourCC("grup");
constexpr std::uint32_t usb = fourCC("usb ");
}  // namespace TransportType

// The audio devices as the capture, ranking and ducking rules see them. Failures read as empty,
// none, 0 or false. Listener handlers run on the main thread.
class AudioDeviceProviding {
public:
    virtual ~AudioDeviceProviding() = default;
    virtual std::vector<AudioDeviceID> allDeviceIDs() = 0;
    virtual std::vector<AudioDeviceID> inputDeviceIDs() = 0;
    virtual std::optional<AudioDeviceID> defaultInputDeviceID() = 0;
    virtual std::optional<AudioDeviceID> defaultOutputDeviceID() = 0;
    virtual std::optional<QString> deviceUID(AudioDeviceID id) = 0;
    virtual std::optional<QString> deviceName(AudioDeviceID id) = 0;
    virtual std::uint32_t transportType(AudioDeviceID id) = 0;
    virtual bool isRunningSomewhere(AudioDeviceID id) = 0;
    virtual std::optional<float> outputVolume(AudioDeviceID id) = 0;
    virtual void setOutputVolume(AudioDeviceID id, float value) = 0;
    virtual void setMute(AudioDeviceID id, bool mute) = 0;
    // The output device whose uid is `uid`, when connected.
    virtual std::optional<AudioDeviceID> outputDeviceWithUID(const QString& uid) = 0;

    virtual void observeDefaultInput(std::function<void()> handler) = 0;
    virtual void observeDeviceList(std::function<void()> handler) = 0;
    virtual void stopObservingDefaultInput() = 0;
    virtual void stopObservingDeviceList() = 0;
    virtual void stopObservingDefaultDevice() = 0;
    virtual void stopObservingVolume() = 0;
};

// Over the sound server: sources and sinks get ids of their own (sinks carry the top bit), the
// source or sink name is the uid, the bus and form factor give the transport code.
class LiveAudioDeviceClient final : public AudioDeviceProviding {
public:
    explicit LiveAudioDeviceClient(std::shared_ptr<platform::audio::AudioSystem> system);
    ~LiveAudioDeviceClient() override;

    std::vector<AudioDeviceID> allDeviceIDs() override;
    std::vector<AudioDeviceID> inputDeviceIDs() override;
    std::optional<AudioDeviceID> defaultInputDeviceID() override;
    std::optional<AudioDeviceID> defaultOutputDeviceID() override;
    std::optional<QString> deviceUID(AudioDeviceID id) override;
    std::optional<QString> deviceName(AudioDeviceID id) override;
    std::uint32_t transportType(AudioDeviceID id) override;
    bool isRunningSomewhere(AudioDeviceID id) override;
    std::optional<float> outputVolume(AudioDeviceID id) override;
    void setOutputVolume(AudioDeviceID id, float value) override;
    void setMute(AudioDeviceID id, bool mute) override;
    std::optional<AudioDeviceID> outputDeviceWithUID(const QString& uid) override;

    void observeDefaultInput(std::function<void()> handler) override;
    void observeDeviceList(std::function<void()> handler) override;
    void stopObservingDefaultInput() override;
    void stopObservingDeviceList() override;
    void stopObservingDefaultDevice() override;
    void stopObservingVolume() override;

    static constexpr AudioDeviceID outputBit = 0x8000'0000u;

private:
    struct Device;
    std::optional<Device> lookup(AudioDeviceID id);

    std::shared_ptr<platform::audio::AudioSystem> system_;
    int defaultDeviceListener_ = 0;
    int defaultInputListener_ = 0;
    int deviceListListener_ = 0;
    int volumeListener_ = 0;
    AudioDeviceID observedDeviceID_ = 0;
};

}  // namespace corvella
