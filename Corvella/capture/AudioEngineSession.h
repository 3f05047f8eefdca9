#pragma once

#include "Corvella/capture/AudioCaptureBackend.h"
#include "TessalineUtils/Clock.h"

#include <QObject>

#include <qcoro/qcorotask.h>

namespace corvella {

// Owns the recorder's one running capture: keeps it warm for a while after a recording, reuses it
// for the next one on the same microphone, and rebuilds it (once more on failure) when its device
// or format changes mid-recording. Main thread only.
class AudioEngineSession final : public QObject {
    Q_OBJECT
public:
    struct Timing {
        tessaline::Duration configChangeDebounce;
        tessaline::Duration engineKeepAlive;
        tessaline::Duration restartRetryDelay;
    };
    static Timing dictationTiming();

    struct Callbacks {
        std::function<bool()> isCaptureActive;
        std::function<void(bool)> onRestartingChanged;
        std::function<void()> onCaptureInterrupted;
    };

    AudioEngineSession(std::shared_ptr<AudioCaptureBackend> backend, Timing timing, double targetSampleRate,
                       ThreadSafeAudioBuffer& sampleBuffer, ThreadSafeAudioLevel& levelStore,
                       ThreadSafeAudioBands& bandsStore, Callbacks callbacks,
                       tessaline::Clock& clock = tessaline::Clock::system(), QObject* parent = nullptr);
    ~AudioEngineSession() override;

    bool resumeKeptCapture(FirstBufferAction onFirstBuffer);
    // Throws what the backend throws; the previous capture is stopped either way.
    QCoro::Task<> start(FirstBufferAction onFirstBuffer);
    void suspendDelivery();
    void recordingEnded(bool keepAlive);
    // Releases the capture on a worker thread, so the caller never waits for the hardware.
    void stop();
    std::shared_ptr<ActiveAudioCapture> detachCapture();

    const std::shared_ptr<ActiveAudioCapture>& activeCapture() const { return activeCapture_; }
    bool isRestarting() const { return isRestarting_; }
    bool hasPendingTeardown() const { return deferredTeardownTask_.has_value(); }

    // Stops a capture off the main thread; tests replace it to stay deterministic.
    std::function<void(std::shared_ptr<ActiveAudioCapture>)> releaseInBackground;

private:
    struct PendingReleases;
    struct Starts;

    void installHandler(const std::shared_ptr<ActiveAudioCapture>& capture);
    void scheduleConfigurationCheck();
    void checkConfiguration();
    void restartCapture();
    bool startCaptureNow();
    void scheduleTeardown();
    void cancelRetry();
    void finishRestart();
    bool captureActive() const { return callbacks_.isCaptureActive && callbacks_.isCaptureActive(); }

    std::shared_ptr<ActiveAudioCapture> activeCapture_;
    std::optional<tessaline::TimerHandle> restartRetryTask_;
    std::optional<tessaline::TimerHandle> pendingConfigRestartTask_;
    std::optional<tessaline::TimerHandle> deferredTeardownTask_;
    bool isRestarting_ = false;
    std::shared_ptr<AudioCaptureBackend> backend_;
    Timing timing_;
    double targetSampleRate_;
    ThreadSafeAudioBuffer& sampleBuffer_;
    ThreadSafeAudioLevel& levelStore_;
    ThreadSafeAudioBands& bandsStore_;
    Callbacks callbacks_;
    tessaline::Clock& clock_;
    // Captures still being stopped in the background deliver into the sample buffer until their
    // stop returns; the session waits for them before it (and the buffer's owner) goes away.
    std::shared_ptr<PendingReleases> pendingReleases_;
    // Starts running on a worker thread: a capture they open delivers into the sample buffer and asks
    // the backend's device chooser, both the owner's. The session going away lets no start begin,
    // waits for one under way and stops what it opened, which the main thread may never take (a quit).
    std::shared_ptr<Starts> starts_;
};

}  // namespace corvella
