#include "Corvella/capture/AudioEngineSession.h"

#include "TessalineErrors/Signposts.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <condition_variable>
#include <mutex>

#include <qcoro/qcorofuture.h>

#include <variant>

namespace corvella {

struct AudioEngineSession::PendingReleases {
    std::mutex mutex;
    std::condition_variable done;
    int count = 0;
};

struct AudioEngineSession::Starts {
    std::mutex mutex;
    std::condition_variable settled;
    bool closed = false;
    int running = 0;
    // Opened by a start whose result the main thread has not taken yet.
    std::vector<std::shared_ptr<ActiveAudioCapture>> untaken;
};

using namespace std::chrono_literals;

namespace {
void cancelTask(std::optional<tessaline::TimerHandle>& task) {
    if (task) task->cancel();
    task.reset();
}
}  // namespace

AudioEngineSession::Timing AudioEngineSession::dictationTiming() {
    return {250ms, 20s, 300ms};
}

AudioEngineSession::AudioEngineSession(std::shared_ptr<AudioCaptureBackend> backend, Timing timing,
                                       double targetSampleRate, ThreadSafeAudioBuffer& sampleBuffer,
                                       ThreadSafeAudioLevel& levelStore, ThreadSafeAudioBands& bandsStore,
                                       Callbacks callbacks, tessaline::Clock& clock, QObject* parent)
    : QObject(parent),
      backend_(std::move(backend)),
      timing_(timing),
      targetSampleRate_(targetSampleRate),
      sampleBuffer_(sampleBuffer),
      levelStore_(levelStore),
      bandsStore_(bandsStore),
      callbacks_(std::move(callbacks)),
      clock_(clock),
      pendingReleases_(std::make_shared<PendingReleases>()),
      starts_(std::make_shared<Starts>()) {
    releaseInBackground = [pending = pendingReleases_](std::shared_ptr<ActiveAudioCapture> capture) {
        {
            std::lock_guard lock(pending->mutex);
            ++pending->count;
        }
        QThreadPool::globalInstance()->start([capture = std::move(capture), pending]() mutable {
            capture->stop();
            capture.reset();
            std::lock_guard lock(pending->mutex);
            --pending->count;
            pending->done.notify_all();
        });
    };
}

AudioEngineSession::~AudioEngineSession() {
    if (auto capture = detachCapture()) capture->stop();
    std::vector<std::shared_ptr<ActiveAudioCapture>> untaken;
    {
        std::unique_lock lock(starts_->mutex);
        starts_->closed = true;
        starts_->settled.wait(lock, [this] { return starts_->running == 0; });
        untaken.swap(starts_->untaken);
    }
    for (const auto& capture : untaken) capture->stop();
    std::unique_lock lock(pendingReleases_->mutex);
    pendingReleases_->done.wait(lock, [this] { return pendingReleases_->count == 0; });
}

bool AudioEngineSession::resumeKeptCapture(FirstBufferAction onFirstBuffer) {
    cancelTask(deferredTeardownTask_);
    if (!activeCapture_ || !activeCapture_->isRunning()) return false;
    if (activeCapture_->deviceUID() != backend_->resolvedDeviceUID()) return false;
    sampleBuffer_.removeAll();
    levelStore_.reset();
    bandsStore_.clear();
    // After the reset: the pre-roll that switching on puts in front must survive.
    activeCapture_->setRecording(true, std::move(onFirstBuffer));
    tessaline::dictationSignposter().emitEvent("capture resumed");
    return true;
}

QCoro::Task<> AudioEngineSession::start(FirstBufferAction onFirstBuffer) {
    if (auto old = detachCapture()) old->stop();

    using Started = std::pair<std::shared_ptr<ActiveAudioCapture>, tessaline::Duration>;
    using Outcome = std::variant<std::exception_ptr, Started>;
    auto backend = backend_;
    auto* buffer = &sampleBuffer_;
    auto* level = &levelStore_;
    auto* bands = &bandsStore_;
    const double rate = targetSampleRate_;
    auto* clock = &clock_;
    auto starts = starts_;
    QFuture<Outcome> future = QtConcurrent::run([=, onFirstBuffer = std::move(onFirstBuffer)]() -> Outcome {
        {
            std::lock_guard lock(starts->mutex);
            // The session, and the buffers it was given, are gone: nothing is opened.
            if (starts->closed) return Outcome(std::in_place_index<0>, std::exception_ptr());
            ++starts->running;
        }
        auto& signposter = tessaline::dictationSignposter();
        const auto id = signposter.beginInterval("capture start");
        Outcome outcome;
        try {
            auto capture = backend->start(*buffer, *level, *bands, rate, onFirstBuffer);
            const auto instant = clock->continuous();
            outcome = Outcome(std::in_place_index<1>, Started{std::move(capture), instant});
        } catch (...) {
            outcome = Outcome(std::in_place_index<0>, std::current_exception());
        }
        signposter.endInterval("capture start", id);
        std::lock_guard lock(starts->mutex);
        if (outcome.index() == 1) starts->untaken.push_back(std::get<1>(outcome).first);
        --starts->running;
        starts->settled.notify_all();
        return outcome;
    });
    QPointer<AudioEngineSession> self(this);
    Outcome outcome = co_await future;
    // Gone meanwhile: it stopped what the start opened.
    if (!self) co_return;
    if (outcome.index() == 0) std::rethrow_exception(std::get<0>(outcome));
    auto [capture, instant] = std::get<1>(std::move(outcome));
    {
        std::lock_guard lock(starts->mutex);
        std::erase(starts->untaken, capture);
    }
    tessaline::logMainActorLateness("capture started", instant, clock_);
    activeCapture_ = capture;
    installHandler(capture);
}

void AudioEngineSession::suspendDelivery() {
    cancelRetry();
    if (activeCapture_) activeCapture_->setRecording(false, nullptr);
}

void AudioEngineSession::recordingEnded(bool keepAlive) {
    if (keepAlive) {
        scheduleTeardown();
    } else {
        cancelTask(deferredTeardownTask_);
    }
}

void AudioEngineSession::stop() {
    if (auto capture = detachCapture()) releaseInBackground(std::move(capture));
}

std::shared_ptr<ActiveAudioCapture> AudioEngineSession::detachCapture() {
    cancelTask(deferredTeardownTask_);
    cancelRetry();
    cancelTask(pendingConfigRestartTask_);
    auto capture = std::move(activeCapture_);
    activeCapture_.reset();
    if (capture) capture->setInterruptionHandler(nullptr);
    return capture;
}

void AudioEngineSession::installHandler(const std::shared_ptr<ActiveAudioCapture>& capture) {
    QPointer<AudioEngineSession> self(this);
    capture->setInterruptionHandler([self] {
        auto* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app,
            [self] {
                if (self) self->scheduleConfigurationCheck();
            },
            Qt::QueuedConnection);
    });
}

void AudioEngineSession::scheduleConfigurationCheck() {
    cancelTask(pendingConfigRestartTask_);
    pendingConfigRestartTask_ = clock_.schedule(timing_.configChangeDebounce, this, [this] { checkConfiguration(); });
}

void AudioEngineSession::checkConfiguration() {
    pendingConfigRestartTask_.reset();
    if (activeCapture_) {
        const auto installed = activeCapture_->installedFormat();
        const auto nominal = activeCapture_->nominalFormat();
        if (activeCapture_->isRunning() && installed.sampleRate == nominal.sampleRate &&
            installed.channelCount == nominal.channelCount)
            return;
        if (captureActive()) {
            restartCapture();
        } else {
            stop();
        }
        return;
    }
    if (!captureActive()) stop();
}

void AudioEngineSession::restartCapture() {
    if (!captureActive() || isRestarting_) return;
    isRestarting_ = true;
    if (callbacks_.onRestartingChanged) callbacks_.onRestartingChanged(true);
    cancelTask(restartRetryTask_);
    if (activeCapture_) activeCapture_->setRecording(false, nullptr);
    if (auto old = detachCapture()) old->stop();
    if (startCaptureNow()) {
        finishRestart();
        return;
    }
    restartRetryTask_ = clock_.schedule(timing_.restartRetryDelay, this, [this] {
        restartRetryTask_.reset();
        if (captureActive() && !startCaptureNow()) {
            sampleBuffer_.removeAll();
            levelStore_.reset();
            bandsStore_.clear();
            if (callbacks_.onCaptureInterrupted) callbacks_.onCaptureInterrupted();
        }
        finishRestart();
    });
}

bool AudioEngineSession::startCaptureNow() {
    try {
        auto capture = backend_->start(sampleBuffer_, levelStore_, bandsStore_, targetSampleRate_, nullptr);
        activeCapture_ = capture;
        installHandler(capture);
        levelStore_.reset();
        bandsStore_.clear();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void AudioEngineSession::finishRestart() {
    if (!isRestarting_) return;
    isRestarting_ = false;
    if (callbacks_.onRestartingChanged) callbacks_.onRestartingChanged(false);
}

// A retry that is cancelled still ends the rebuild, so its observer sees it finish.
void AudioEngineSession::cancelRetry() {
    if (!restartRetryTask_) return;
    cancelTask(restartRetryTask_);
    finishRestart();
}

void AudioEngineSession::scheduleTeardown() {
    cancelTask(deferredTeardownTask_);
    deferredTeardownTask_ = clock_.schedule(timing_.engineKeepAlive, this, [this] {
        deferredTeardownTask_.reset();
        if (!captureActive()) stop();
    });
}

}  // namespace corvella

#include "moc_AudioEngineSession.cpp"
