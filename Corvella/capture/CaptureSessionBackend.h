#pragma once

#include "Corvella/capture/AudioCaptureBackend.h"
#include "TessalineDictation/Capture/AudioCapturePipeline.h"

#include <mutex>

namespace corvella {

// Watches the format of every buffer of a pinned capture: a move away from the installed format
// is reported once, a return to it re-arms the report. Buffers then go on to the pipeline.
class CaptureAudioDelegate {
public:
    CaptureAudioDelegate(std::shared_ptr<tessaline::AudioCapturePipeline> pipeline, AudioStreamFormat format,
                         bool nominalFormatIsFallback)
        : pipeline_(std::move(pipeline)),
          format_(format),
          installedFormat_(format),
          nominalFormatIsFallback_(nominalFormatIsFallback) {}

    void receive(const tessaline::AudioPCMBuffer& buffer);

    AudioStreamFormat nominalFormat() const {
        std::lock_guard guard(formatLock_);
        return format_;
    }
    AudioStreamFormat installedFormat() const {
        std::lock_guard guard(installedFormatLock_);
        return installedFormat_;
    }
    std::function<void()> onFormatShift;  // set once, right after creation

private:
    std::shared_ptr<tessaline::AudioCapturePipeline> pipeline_;
    mutable std::mutex formatLock_;
    AudioStreamFormat format_;
    mutable std::mutex installedFormatLock_;
    AudioStreamFormat installedFormat_;
    const bool nominalFormatIsFallback_;
    bool hasSeededFallbackBaseline_ = false;
    bool reportedShift_ = false;
};

// Captures one particular microphone, named by its device uid (the sound server's source name).
class CaptureSessionCaptureBackend final : public AudioCaptureBackend {
public:
    CaptureSessionCaptureBackend(QString deviceUID, std::shared_ptr<platform::audio::AudioSystem> system,
                                 tessaline::Clock& clock = tessaline::Clock::system())
        : deviceUID_(std::move(deviceUID)), system_(std::move(system)), clock_(clock) {}

    // Every failure is captureDeviceUnavailable.
    std::shared_ptr<ActiveAudioCapture> start(ThreadSafeAudioBuffer& sampleBuffer, ThreadSafeAudioLevel& levelStore,
                                              ThreadSafeAudioBands& bandsStore, double targetSampleRate,
                                              FirstBufferAction onFirstBuffer) override;
    std::optional<QString> resolvedDeviceUID() const override { return std::nullopt; }

private:
    QString deviceUID_;
    std::shared_ptr<platform::audio::AudioSystem> system_;
    tessaline::Clock& clock_;
};

}  // namespace corvella
