#pragma once

#include "Corvella/capture/AudioDeviceClient.h"

#include <map>

namespace capturetest {

using corvella::AudioDeviceID;

// A scripted device client: devices are plain records keyed by id.
class FakeDeviceClient final : public corvella::AudioDeviceProviding {
public:
    struct Device {
        std::optional<QString> uid;
        std::optional<QString> name;
        std::uint32_t transport = 0;
        bool input = true;
        bool running = false;
        std::optional<float> volume;    // main element
        std::map<int, float> channels;  // elements 1, 2
        bool acceptsMainVolume = true;
    };
    std::map<AudioDeviceID, Device> devices;
    std::vector<AudioDeviceID> order;
    std::optional<AudioDeviceID> defaultInput;
    std::optional<AudioDeviceID> defaultOutput;
    std::function<void()> defaultInputHandler;
    std::function<void()> deviceListHandler;
    int stopCalls = 0;

    AudioDeviceID add(AudioDeviceID id, Device d) {
        devices[id] = std::move(d);
        order.push_back(id);
        return id;
    }
    std::vector<AudioDeviceID> allDeviceIDs() override { return order; }
    std::vector<AudioDeviceID> inputDeviceIDs() override {
        std::vector<AudioDeviceID> out;
        for (auto id : order)
            if (devices[id].input) out.push_back(id);
        return out;
    }
    std::optional<AudioDeviceID> defaultInputDeviceID() override { return defaultInput; }
    std::optional<AudioDeviceID> defaultOutputDeviceID() override { return defaultOutput; }
    std::optional<QString> deviceUID(AudioDeviceID id) override {
        return devices.count(id) ? devices[id].uid : std::nullopt;
    }
    std::optional<QString> deviceName(AudioDeviceID id) override {
        return devices.count(id) ? devices[id].name : std::nullopt;
    }
    std::uint32_t transportType(AudioDeviceID id) override { return devices.count(id) ? devices[id].transport : 0; }
    bool isRunningSomewhere(AudioDeviceID id) override { return devices.count(id) && devices[id].running; }
    std::optional<float> outputVolume(AudioDeviceID id) override {
        if (!devices.count(id)) return std::nullopt;
        auto& d = devices[id];
        if (d.volume) return d.volume;
        if (d.channels.empty()) return std::nullopt;
        float sum = 0;
        for (auto& [e, v] : d.channels) sum += v;
        return sum / float(d.channels.size());
    }
    void setOutputVolume(AudioDeviceID id, float value) override {
        if (!devices.count(id)) return;
        auto& d = devices[id];
        if (d.volume && d.acceptsMainVolume) {
            d.volume = value;
            return;
        }
        for (auto& [e, v] : d.channels) v = value;
    }
    void setMute(AudioDeviceID, bool) override {}
    std::optional<AudioDeviceID> outputDeviceWithUID(const QString& uid) override {
        for (auto& [id, d] : devices)
            if (!d.input && d.uid == uid) return id;
        return std::nullopt;
    }
    void observeDefaultInput(std::function<void()> h) override { defaultInputHandler = std::move(h); }
    void observeDeviceList(std::function<void()> h) override { deviceListHandler = std::move(h); }
    void stopObservingDefaultInput() override {
        defaultInputHandler = nullptr;
        ++stopCalls;
    }
    void stopObservingDeviceList() override {
        deviceListHandler = nullptr;
        ++stopCalls;
    }
    void stopObservingDefaultDevice() override { ++stopCalls; }
    void stopObservingVolume() override { ++stopCalls; }
};

inline FakeDeviceClient::Device mic(const QString& uid, std::uint32_t transport, const QString& name = {}) {
    FakeDeviceClient::Device d;
    d.uid = uid;
    d.name = name.isEmpty() ? uid : name;
    d.transport = transport;
    return d;
}

}  // namespace capturetest
