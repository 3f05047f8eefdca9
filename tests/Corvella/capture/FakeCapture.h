#pragma once

#include "Corvella/capture/AudioCaptureBackend.h"

#include <deque>

namespace capturetest {

class FakeCapture final : public corvella::ActiveAudioCapture {
public:
    bool running = true;
    corvella::AudioStreamFormat installed{48000, 1};
    corvella::AudioStreamFormat nominal{48000, 1};
    std::optional<QString> uid;
    std::vector<bool> recordingSwitches;
    corvella::FirstBufferAction lastFirstBuffer;
    std::function<void()> handler;
    int stops = 0;
    corvella::ThreadSafeAudioBuffer* buffer = nullptr;

    bool isRunning() const override { return running && stops == 0; }
    corvella::AudioStreamFormat installedFormat() const override { return installed; }
    corvella::AudioStreamFormat nominalFormat() const override { return nominal; }
    std::optional<QString> deviceUID() const override { return uid; }
    void setRecording(bool enabled, corvella::FirstBufferAction cb) override {
        recordingSwitches.push_back(enabled);
        lastFirstBuffer = std::move(cb);
    }
    void setInterruptionHandler(std::function<void()> h) override { handler = std::move(h); }
    std::function<void()> onStop;  // runs inside stop(), on whichever thread stops the capture
    void stop() override {
        if (onStop) onStop();
        ++stops;
    }
    void disturb() {
        if (handler) handler();
    }
};

// Starts FakeCaptures; `failures` makes the next starts throw.
class FakeBackend final : public corvella::AudioCaptureBackend {
public:
    std::vector<std::shared_ptr<FakeCapture>> started;
    int failures = 0;
    std::function<std::optional<QString>()> resolver = [] { return std::optional<QString>(); };

    std::shared_ptr<corvella::ActiveAudioCapture> start(corvella::ThreadSafeAudioBuffer& buffer,
                                                        corvella::ThreadSafeAudioLevel&,
                                                        corvella::ThreadSafeAudioBands&, double,
                                                        corvella::FirstBufferAction) override {
        if (failures > 0) {
            --failures;
            throw corvella::VoiceRecorderError::captureDeviceUnavailable();
        }
        auto capture = std::make_shared<FakeCapture>();
        capture->uid = resolver();
        capture->buffer = &buffer;
        started.push_back(capture);
        return capture;
    }
    std::optional<QString> resolvedDeviceUID() const override { return resolver(); }
};

}  // namespace capturetest
