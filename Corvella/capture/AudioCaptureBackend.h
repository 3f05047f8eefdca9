#pragma once

#include "Corvella/capture/ThreadSafeAudioStores.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform::audio {
class AudioSystem;
}

namespace corvella {

struct AudioStreamFormat {
    double sampleRate = 0;
    std::uint32_t channelCount = 0;
    bool operator==(const AudioStreamFormat&) const = default;
};

enum class VoiceRecorderErrorCode { invalidInputFormat, tapInstallFailed, captureDeviceUnavailable };

// The errors of starting a capture.
class VoiceRecorderError : public ErrorOf<VoiceRecorderError, VoiceRecorderErrorCode> {
public:
    static VoiceRecorderError invalidInputFormat(double sampleRate, std::uint32_t channelCount);
    static VoiceRecorderError tapInstallFailed(const QString& reason);
    static VoiceRecorderError captureDeviceUnavailable();
    // No input to record from at all (only the speakers' monitors, or nothing).
    static VoiceRecorderError noMicrophone();
    // The sound server left the question unanswered (it hangs, or restarts).
    static VoiceRecorderError soundSystemSilent();

    // Not shown to the user.
    const QString& reason() const { return reason_; }

private:
    VoiceRecorderError(Code code, QString message, QString reason = {})
        : ErrorOf(QStringLiteral("VoiceRecorderError"), code, std::move(message)), reason_(std::move(reason)) {}
    QString reason_;
};

// "48000.0", "44100.5", "0.0": a double in its shortest round-trip form, always with a fraction.
QString shortestDoubleText(double value);

using FirstBufferAction = std::function<void()>;

// A running capture that feeds its own pipeline until stopped.
class ActiveAudioCapture {
public:
    virtual ~ActiveAudioCapture() = default;
    virtual bool isRunning() const = 0;
    virtual AudioStreamFormat installedFormat() const = 0;
    virtual AudioStreamFormat nominalFormat() const = 0;
    virtual std::optional<QString> deviceUID() const = 0;
    virtual void setRecording(bool enabled, FirstBufferAction onFirstBuffer) = 0;
    // Called from any thread when the capture was disturbed; none removes the handler.
    virtual void setInterruptionHandler(std::function<void()> handler) = 0;
    // Ends the capture; safe to call more than once.
    virtual void stop() = 0;
};

class AudioCaptureBackend {
public:
    virtual ~AudioCaptureBackend() = default;
    // Throws VoiceRecorderError (or the sound server's failure as tapInstallFailed).
    virtual std::shared_ptr<ActiveAudioCapture> start(ThreadSafeAudioBuffer& sampleBuffer,
                                                      ThreadSafeAudioLevel& levelStore,
                                                      ThreadSafeAudioBands& bandsStore, double targetSampleRate,
                                                      FirstBufferAction onFirstBuffer) = 0;
    virtual std::optional<QString> resolvedDeviceUID() const = 0;
};

// Captures the sound server's default input.
class AudioEngineCaptureBackend final : public AudioCaptureBackend {
public:
    explicit AudioEngineCaptureBackend(std::shared_ptr<platform::audio::AudioSystem> system,
                                       tessaline::Clock& clock = tessaline::Clock::system())
        : system_(std::move(system)), clock_(clock) {}

    std::shared_ptr<ActiveAudioCapture> start(ThreadSafeAudioBuffer& sampleBuffer, ThreadSafeAudioLevel& levelStore,
                                              ThreadSafeAudioBands& bandsStore, double targetSampleRate,
                                              FirstBufferAction onFirstBuffer) override;
    std::optional<QString> resolvedDeviceUID() const override { return std::nullopt; }

private:
    std::shared_ptr<platform::audio::AudioSystem> system_;
    tessaline::Clock& clock_;
};

// Pins the chosen microphone when there is one and it opens; the default input otherwise.
class RoutedCaptureBackend final : public AudioCaptureBackend {
public:
    using Resolver = std::function<std::optional<QString>()>;
    using DeviceBackendFactory = std::function<std::unique_ptr<AudioCaptureBackend>(const QString& uid)>;

    RoutedCaptureBackend(Resolver resolveDeviceUID, DeviceBackendFactory makeDeviceBackend,
                         std::shared_ptr<AudioCaptureBackend> defaultBackend)
        : resolveDeviceUID_(std::move(resolveDeviceUID)),
          makeDeviceBackend_(std::move(makeDeviceBackend)),
          defaultBackend_(std::move(defaultBackend)) {}

    std::shared_ptr<ActiveAudioCapture> start(ThreadSafeAudioBuffer& sampleBuffer, ThreadSafeAudioLevel& levelStore,
                                              ThreadSafeAudioBands& bandsStore, double targetSampleRate,
                                              FirstBufferAction onFirstBuffer) override;
    std::optional<QString> resolvedDeviceUID() const override { return resolveDeviceUID_(); }

private:
    Resolver resolveDeviceUID_;
    DeviceBackendFactory makeDeviceBackend_;
    std::shared_ptr<AudioCaptureBackend> defaultBackend_;
};

}  // namespace corvella
