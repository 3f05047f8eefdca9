#include "Corvella/capture/AudioDucker.h"
#include "Corvella/capture/DictationSpooler.h"
#include "Corvella/dictation/DictationController.h"
#include "Corvella/dictation/DictationControllerLog.h"
#include "Corvella/engines/LivePreview.h"

namespace corvella {

using namespace std::chrono_literals;

IndicatorNotice microphoneLostNotice();

namespace {
void stopPreviewLater(LivePreview* preview, QObject* owner) {
    QPointer<QObject> alive(owner);
    MainTask::start([preview, alive](tessaline::CancellationToken) -> QCoro::Task<> {
        if (!alive) co_return;
        auto stopping = preview->stop();
        co_await std::move(stopping);
    });
}
}  // namespace

void DictationController::handleSleep() {
    const SessionState s = indicator_->state();
    if (s == SessionState::idle) return;
    qCInfo(lcDictationController) << "sleep during a dictation; its audio is kept for a memo note";
    abandonedSession_ = sessionNumber_;
    if (monitor_) monitor_->reset();
    if (capturesAwaitingDelivery_) {
        capturesAwaitingDelivery_->keepSpools();
        capturesAwaitingDelivery_.reset();
    }
    if (s != SessionState::recording) return;
    leaveRecordingForAdoption();
    hidePanel();
    returnToIdle();
}

void DictationController::leaveRecordingForAdoption() {
    stopMicrophoneWatches();
    removeStretching(sessionNumber_, true);
    tail_.cancel();
    stopPreviewLater(livePreview_.get(), this);
    recorder_->abandonRecording();
    recorder_->takeFinishedSpools().keepSpools();
    ducker_->restore();
}

void DictationController::handleRecordingInterrupted() {
    if (indicator_->state() != SessionState::recording || !sessionHoldsMicrophone_) return;
    qCInfo(lcDictationController) << "the microphone stopped during a dictation; its audio is kept for a memo note";
    // The key's release then finds no dictation to finish.
    if (monitor_) monitor_->reset();
    // The recorder has left the interrupted spool on disk already.
    leaveRecordingForAdoption();
    returnToIdle();
    // What was said before the loss becomes its memo now, dated when it was said, once the spool
    // thread has closed and let go of the file.
    if (auto file = services_.fileKeptDictations) DictationSpooler::afterQueuedWork(std::move(file));
    noteMicrophoneFailure(microphoneLostNotice().message);
    showNotice(microphoneLostNotice(), 6s);
}

void DictationController::handleAccessibilityRevoked() {
    if (indicator_->state() != SessionState::recording || !sessionHoldsMicrophone_) return;
    qCInfo(lcDictationController) << "accessibility revoked during a dictation; finishing it";
    std::optional<LetterBinding> armed;
    if (monitor_) {
        armed = monitor_->armedBinding();
        monitor_->reset();
    }
    QPointer<DictationController> self(this);
    MainTask::start([self, armed](tessaline::CancellationToken) -> QCoro::Task<> {
        if (!self) co_return;
        auto finishing = self->finish(armed);
        co_await std::move(finishing);
    });
}

void DictationController::cancel() {
    qCInfo(lcDictationController) << "dictation cancelled; its audio is deleted";
    stopMicrophoneWatches();
    removeStretching(sessionNumber_, true);
    stopPreviewLater(livePreview_.get(), this);
    stopRecorderAfterTail();
    recorder_->takeFinishedSpools().discardSpools();
    // A recorder still starting when the cancel came is stopped, and its audio deleted, once it
    // has started; a dictation begun meanwhile keeps its own.
    QPointer<DictationController> self(this);
    const std::uint64_t n = sessionNumber_;
    MainTask::start([self, n](tessaline::CancellationToken) -> QCoro::Task<> {
        if (!self) co_return;
        auto stopping = self->stopRecorderAfterStart(n);
        co_await std::move(stopping);
        if (!self || self->sessionNumber_ != n) co_return;
        self->recorder_->takeFinishedSpools().discardSpools();
    });
    hidePanel();
    returnToIdle();
    if (startWhenIdle_) applyDictationSettings();
}

}  // namespace corvella
