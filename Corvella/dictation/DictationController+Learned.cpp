#include "Corvella/dictation/DictationController.h"
#include "Corvella/dictation/DictationControllerLog.h"
#include "Corvella/shell/AppState.h"

#include <QCoreApplication>

namespace corvella {

using namespace std::chrono_literals;

CorrectionLearning* DictationController::learning() {
    if (learning_ || !services_.learning) return learning_.get();
    QPointer<DictationController> self(this);
    learning_ = std::make_unique<CorrectionLearning>(
        [self](std::function<void(const TypedKey&)> handler) {
            if (self) self->listenToTypedKeys(std::move(handler));
        },
        *services_.learning);
    learning_->onLearned = [self](const tessaline::CorrectionCandidate& candidate) {
        if (!self) return;
        self->state_.setLastLearnedCorrection(candidate);
        self->showLearned(candidate.original, candidate.corrected);
    };
    return learning_.get();
}

void DictationController::listenToTypedKeys(std::function<void(const TypedKey&)> handler) {
    typedKeyHandler_ = std::move(handler);
    if (monitor_) monitor_->setOnTypedKey(typedKeyHandler_);
}

void DictationController::showLearned(const QString& original, const QString& corrected) {
    if (transcriptSink) return;
    const IndicatorLearned pair = IndicatorLearned::make(original, corrected);
    if (indicator_->state() != SessionState::idle || indicator_->notice()) {
        pendingLearned_ = pair;
        return;
    }
    learnedNoticeDismissal_.cancel();
    indicator_->setLearned(pair);
    indicator_->ensurePanel();
    QPointer<DictationController> self(this);
    indicator_->onPointerChange = [self](bool inside) {
        if (self) self->learnedPointerChanged(inside);
    };
    const auto caret = services_.caretBounds ? services_.caretBounds() : std::nullopt;
    indicator_->setLastCaret(caret);
    indicator_->setLayout(IndicatorLayout::learned);
    indicator_->setIgnoresMouseEvents(false);
    indicator_->reposition(caret, false);
    indicator_->orderFront();
    announce(QCoreApplication::translate("DictationController", "Learned %1 as %2").arg(original, corrected), false,
             true);
    scheduleLearnedDismissal(7s);
}

void DictationController::learnedPointerChanged(bool inside) {
    if (!indicator_->learned()) return;
    if (inside) {
        learnedNoticeDismissal_.cancel();
        learnedNoticeDismissal_ = MainTask();
        return;
    }
    scheduleLearnedDismissal(1500ms);
}

void DictationController::scheduleLearnedDismissal(tessaline::Duration after) {
    learnedNoticeDismissal_.cancel();
    QPointer<DictationController> self(this);
    tessaline::Clock* clock = &clock_;
    learnedNoticeDismissal_ =
        MainTask::start([self, clock, after](tessaline::CancellationToken token) -> QCoro::Task<> {
            auto waiting = clock->sleep(after, token);
            co_await std::move(waiting);
            if (token.isCancelled() || !self) co_return;
            self->clearLearned();
            self->hidePanel();
        });
}

void DictationController::clearLearned() {
    learnedNoticeDismissal_.cancel();
    learnedNoticeDismissal_ = MainTask();
    pendingLearned_.reset();
    indicator_->setLearned(std::nullopt);
}

void DictationController::undoLearnedCorrection() {
    const auto candidate = state_.lastLearnedCorrection();
    if (!candidate) return;
    if (services_.undoLearnedTrigger) services_.undoLearnedTrigger(candidate->original.toLower());
    state_.setLastLearnedCorrection(std::nullopt);
    clearLearned();
    if (indicator_->state() == SessionState::idle) showNotice(IndicatorNotice::undone(candidate->original), 3s);
}

}  // namespace corvella
