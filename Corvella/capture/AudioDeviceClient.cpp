#include "Corvella/capture/AudioDeviceClient.h"

#include "platform/audio/AudioSystem.h"

namespace corvella {

using platform::audio::DeviceChange;
using platform::audio::DeviceInfo;

struct LiveAudioDeviceClient::Device {
    DeviceInfo info;
    bool output;
};

namespace {

AudioDeviceID inputID(const DeviceInfo& d) {
    return d.index + 1;
}
AudioDeviceID outputID(const DeviceInfo& d) {
    return LiveAudioDeviceClient::outputBit | (d.index + 1);
}

std::uint32_t transportOf(const DeviceInfo& d) {
    const QString bus = d.bus.toLower();
    if (bus == QLatin1String("bluetooth")) return TransportType::bluetooth;
    if (d.driver.contains(QLatin1String("combine"))) return TransportType::aggregate;
    if (d.deviceClass == QLatin1String("abstract") || d.deviceClass == QLatin1String("filter") ||
        d.driver.contains(QLatin1String("null")) || d.driver.contains(QLatin1String("pipe")))
        return TransportType::virtualDevice;
    if (bus == QLatin1String("usb")) return TransportType::usb;
    if (d.formFactor == QLatin1String("internal") || bus == QLatin1String("pci") || bus == QLatin1String("platform"))
        return TransportType::builtIn;
    return 0;
}

}  // namespace

LiveAudioDeviceClient::LiveAudioDeviceClient(std::shared_ptr<platform::audio::AudioSystem> system)
    : system_(std::move(system)) {}

LiveAudioDeviceClient::~LiveAudioDeviceClient() {
    stopObservingDefaultDevice();
    stopObservingDefaultInput();
    stopObservingDeviceList();
    stopObservingVolume();
}

std::optional<LiveAudioDeviceClient::Device> LiveAudioDeviceClient::lookup(AudioDeviceID id) {
    if (id == 0) return std::nullopt;
    if (id & outputBit) {
        for (auto& d : system_->sinks())
            if (outputID(d) == id) return Device{d, true};
    } else {
        for (auto& d : system_->sources())
            if (inputID(d) == id) return Device{d, false};
    }
    return std::nullopt;
}

std::vector<AudioDeviceID> LiveAudioDeviceClient::allDeviceIDs() {
    std::vector<AudioDeviceID> ids;
    for (const auto& d : system_->sources()) ids.push_back(inputID(d));
    for (const auto& d : system_->sinks()) ids.push_back(outputID(d));
    return ids;
}

std::vector<AudioDeviceID> LiveAudioDeviceClient::inputDeviceIDs() {
    std::vector<AudioDeviceID> ids;
    for (const auto& d : system_->sources())
        if (d.format.channelCount > 0) ids.push_back(inputID(d));
    return ids;
}

std::optional<AudioDeviceID> LiveAudioDeviceClient::defaultInputDeviceID() {
    const auto name = system_->defaultSourceName();
    if (!name) return std::nullopt;
    const auto d = platform::audio::findDevice(system_->sources(), *name);
    if (!d) return std::nullopt;
    return inputID(*d);
}

std::optional<AudioDeviceID> LiveAudioDeviceClient::defaultOutputDeviceID() {
    const auto name = system_->defaultSinkName();
    if (!name) return std::nullopt;
    return outputDeviceWithUID(*name);
}

std::optional<AudioDeviceID> LiveAudioDeviceClient::outputDeviceWithUID(const QString& uid) {
    const auto d = platform::audio::findDevice(system_->sinks(), uid);
    if (!d) return std::nullopt;
    return outputID(*d);
}

std::optional<QString> LiveAudioDeviceClient::deviceUID(AudioDeviceID id) {
    const auto d = lookup(id);
    if (!d || d->info.name.isEmpty()) return std::nullopt;
    return d->info.name;
}

std::optional<QString> LiveAudioDeviceClient::deviceName(AudioDeviceID id) {
    const auto d = lookup(id);
    if (!d || d->info.description.isEmpty()) return std::nullopt;
    return d->info.description;
}

std::uint32_t LiveAudioDeviceClient::transportType(AudioDeviceID id) {
    const auto d = lookup(id);
    return d ? transportOf(d->info) : 0;
}

bool LiveAudioDeviceClient::isRunningSomewhere(AudioDeviceID id) {
    const auto d = lookup(id);
    return d && d->info.running;
}

std::optional<float> LiveAudioDeviceClient::outputVolume(AudioDeviceID id) {
    const auto d = lookup(id);
    if (!d || !d->output) return std::nullopt;
    if (d->info.volume) return d->info.volume;
    const auto& ch = d->info.channelVolumes;
    if (ch.empty()) return std::nullopt;
    if (ch.size() == 1) return ch[0];
    return (ch[0] + ch[1]) / 2;
}

void LiveAudioDeviceClient::setOutputVolume(AudioDeviceID id, float value) {
    const auto d = lookup(id);
    if (!d || !d->output) return;
    if (system_->setSinkVolume(d->info.name, 0, value)) return;
    for (int element : {1, 2})
        if (int(d->info.channelVolumes.size()) >= element) system_->setSinkVolume(d->info.name, element, value);
}

void LiveAudioDeviceClient::setMute(AudioDeviceID id, bool mute) {
    const auto d = lookup(id);
    if (!d || !d->output) return;
    system_->setSinkMute(d->info.name, mute);
}

void LiveAudioDeviceClient::observeDefaultInput(std::function<void()> handler) {
    stopObservingDefaultInput();
    defaultInputListener_ = system_->subscribe([handler = std::move(handler)](DeviceChange change) {
        if (change == DeviceChange::server) handler();
    });
}

void LiveAudioDeviceClient::observeDeviceList(std::function<void()> handler) {
    stopObservingDeviceList();
    deviceListListener_ = system_->subscribe([handler = std::move(handler)](DeviceChange change) {
        if (change != DeviceChange::server) handler();
    });
}

void LiveAudioDeviceClient::stopObservingDefaultInput() {
    if (defaultInputListener_) system_->unsubscribe(std::exchange(defaultInputListener_, 0));
}

void LiveAudioDeviceClient::stopObservingDeviceList() {
    if (deviceListListener_) system_->unsubscribe(std::exchange(deviceListListener_, 0));
}

void LiveAudioDeviceClient::stopObservingDefaultDevice() {
    if (defaultDeviceListener_) system_->unsubscribe(std::exchange(defaultDeviceListener_, 0));
}

void LiveAudioDeviceClient::stopObservingVolume() {
    if (volumeListener_ && observedDeviceID_ != 0) {
        system_->unsubscribe(std::exchange(volumeListener_, 0));
        observedDeviceID_ = 0;
    }
}

}  // namespace corvella
