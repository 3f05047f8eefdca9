#include "Corvella/dictation/DictationController.h"
#include "Corvella/dictation/DictationControllerLog.h"
#include "platform/workspace/Workspace.h"

#include <QCoreApplication>

namespace corvella {

using namespace std::chrono_literals;

namespace {
IndicatorNotice unreadableNotice() {
    return {QStringLiteral("exclamationmark.triangle.fill"),
            QCoreApplication::translate("DictationController", "That recording couldn\u2019t be read."), std::nullopt};
}
IndicatorNotice clipboardNotice() {
    return {QStringLiteral("doc.on.clipboard"),
            QCoreApplication::translate("DictationController", "Your text is on the clipboard."), std::nullopt};
}
}  // namespace

IndicatorNotice microphoneLostNotice();

void DictationController::showNotice(const IndicatorNotice& notice, tessaline::Duration shownFor,
                                     std::function<void()> action) {
    if (transcriptSink) return;
    clearNotice();
    clearLearned();
    indicator_->setNotice(notice);
    indicator_->noticeAction = std::move(action);
    indicator_->ensurePanel();
    const auto caret = services_.caretBounds ? services_.caretBounds() : std::nullopt;
    indicator_->setLastCaret(caret);
    indicator_->setLayout(IndicatorLayout::notice);
    indicator_->setIgnoresMouseEvents(false);
    indicator_->reposition(caret, false);
    indicator_->orderFront();
    const bool failedToRecord = recordingFailure_ && notice.message == *recordingFailure_ && !notice.action;
    const bool urgent = (notice.action && notice.action == IndicatorNotice::failed().action) ||
                        notice == unreadableNotice() ||
                        notice == microphoneLostNotice() || failedToRecord;
    announce(notice.message, urgent);
    QPointer<DictationController> self(this);
    tessaline::Clock* clock = &clock_;
    noticeDismissal_ = MainTask::start([self, clock, shownFor](tessaline::CancellationToken token) -> QCoro::Task<> {
        auto waiting = clock->sleep(shownFor, token);
        co_await std::move(waiting);
        if (token.isCancelled() || !self) co_return;
        self->dismissNotice();
    });
}

void DictationController::clearNotice() {
    noticeDismissal_.cancel();
    noticeDismissal_ = MainTask();
    indicator_->setNotice(std::nullopt);
    indicator_->noticeAction = nullptr;
    if (pendingRetry_) {
        pendingRetry_->captures.keepSpools();
        pendingRetry_.reset();
    }
}

void DictationController::dismissNotice() {
    clearNotice();
    if (indicator_->state() != SessionState::idle) return;
    if (indicator_->learned()) return;
    hidePanel();
}

void DictationController::offerRetry(PendingRetry retry, std::optional<QString> message) {
    QPointer<DictationController> self(this);
    IndicatorNotice notice = IndicatorNotice::failed();
    if (message && !message->isEmpty()) notice.message = *message;
    showNotice(notice, 15s, [self] {
        if (!self) return;
        MainTask::start([self](tessaline::CancellationToken) -> QCoro::Task<> {
            if (!self) co_return;
            auto trying = self->tryAgain();
            co_await std::move(trying);
        });
    });
    pendingRetry_ = std::move(retry);
}

QCoro::Task<> DictationController::tryAgain() {
    if (!pendingRetry_) co_return;
    if (indicator_->state() != SessionState::idle) co_return;
    const PendingRetry retry = std::move(*pendingRetry_);
    pendingRetry_.reset();
    clearNotice();
    QPointer<DictationController> self(this);

    tessaline::SharedSamples samples;
    try {
        auto reading = retry.captures.readBack();
        std::vector<float> kept = co_await std::move(reading);
        samples = heldRecording(std::move(kept));
    } catch (const std::exception& e) {
        if (!self) co_return;
        qCCritical(lcDictationController).noquote() << "kept dictation unreadable:" << describe(e);
        retry.captures.keepSpools();
        showNotice(unreadableNotice(), 6s);
        co_return;
    }
    if (!self) co_return;
    qCInfo(lcDictationController) << "trying a failed dictation again from the spool";
    indicator_->ensurePanel();
    const auto caret = services_.caretBounds ? services_.caretBounds() : std::nullopt;
    indicator_->setLastCaret(caret);
    indicator_->setLayout(IndicatorLayout::compact);
    indicator_->setIgnoresMouseEvents(true);
    indicator_->resetPointer();
    indicator_->reposition(caret, false);
    indicator_->orderFront();

    std::optional<DictationSession::Outcome> outcome;
    try {
        auto running = runSession(retry.request, samples, nullptr, std::nullopt);
        outcome = co_await std::move(running);
    } catch (const std::exception& e) {
        if (!self) co_return;
        qCCritical(lcDictationController).noquote() << "try again failed:" << describe(e);
        setSessionState(SessionState::idle);
        offerRetry(retry);
        co_return;
    }
    if (!self) co_return;
    setSessionState(SessionState::idle);
    if (!outcome) {
        retry.captures.keepSpools();
        hidePanel();
        co_return;
    }

    const auto front = services_.workspace ? services_.workspace->frontmostApplication() : std::nullopt;
    const std::optional<QString> frontBundle = front ? front->bundleIdentifier : std::nullopt;
    TextDelivery::Outcome delivery = TextDelivery::Outcome::copied(TextDelivery::Reason::appChanged);
    if (frontBundle == retry.request.bundleIdentifier) {
        if (transcriptSink) {
            transcriptSink(outcome->text);
            delivery = TextDelivery::Outcome::inserted();
        } else {
            if (learning_) learning_->finishWatching();
            auto delivering = services_.deliver(outcome->text);
            delivery = co_await std::move(delivering);
            if (!self) co_return;
        }
    } else if (services_.copyToClipboard && !services_.copyToClipboard(outcome->text)) {
        delivery = TextDelivery::Outcome::undelivered(TextDelivery::Reason::appChanged);
    }
    const bool inserted = delivery.kind == TextDelivery::Outcome::Kind::inserted;
    if (delivery.kind == TextDelivery::Outcome::Kind::undelivered) {
        // Neither typed nor copied: the recording is kept and offered again.
        qCInfo(lcDictationController) << "try again delivered nothing: the clipboard refused it too";
        offerRetry(retry);
        co_return;
    }
    retry.captures.discardSpools();
    qCInfo(lcDictationController).noquote()
        << "try again delivered:"
        << (inserted
                ? QStringLiteral("inserted")
                : QStringLiteral("copied (%1)")
                      .arg(delivery.reason ? TextDelivery::toString(*delivery.reason) : QStringLiteral("nothing")));
    if (!transcriptSink) {
        if (services_.recordInsights)
            services_.recordInsights(outcome->text, clock_.now(), double(samples.size()) / 16000.0);
        if (services_.recordHistory)
            services_.recordHistory(outcome->text, outcome->textBeforeEnhancement, retry.request.bundleIdentifier,
                                    delivery.secret());
        if (inserted && !delivery.secret())
            if (CorrectionLearning* learner = learning())
                learner->watchAfterInsertion(outcome->text, retry.request.bundleIdentifier);
    }
    if (outcome->unmetTranslationTarget) state_.noteTranslationFailure(*outcome->unmetTranslationTarget);
    if (outcome->enhancementFallback) state_.noteEnhancementFallback(*outcome->enhancementFallback);
    if (delivery.kind == TextDelivery::Outcome::Kind::copied)
        showNotice(clipboardNotice(), 6s);
    else
        hidePanel();
}

}  // namespace corvella
