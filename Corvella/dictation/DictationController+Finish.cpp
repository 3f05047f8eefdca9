#include "Corvella/dictation/DictationController.h"
#include "Corvella/dictation/DictationControllerLog.h"
#include "Corvella/engines/LivePreview.h"
#include "TessalineErrors/LogFormats.h"
#include "TessalineErrors/Signposts.h"
#include "TessalineTranscription/ASR/DictationStretches.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/workspace/Workspace.h"

#include <QCoreApplication>

namespace corvella {

using namespace std::chrono_literals;
using tessaline::SettingsKey;

namespace {
bool cleanupIsMedium(const tessaline::Preferences& prefs) {
    return prefs.string(tessaline::SettingsKeys::rawValue(SettingsKey::autoCleanupLevel)) == QStringLiteral("medium");
}

IndicatorNotice noticeFor(bool inserted, bool capped) {
    auto tr = [](const char* text) { return QCoreApplication::translate("DictationController", text); };
    if (inserted) return {QStringLiteral("timer"), tr("Stopped at the 20 minute limit."), std::nullopt};
    if (capped) return {QStringLiteral("timer"), tr("Stopped at 20 minutes, text copied."), std::nullopt};
    return {QStringLiteral("doc.on.clipboard"), tr("Your text is on the clipboard."), std::nullopt};
}
}  // namespace

IndicatorNotice microphoneLostNotice() {
    return {QStringLiteral("exclamationmark.triangle.fill"),
            QCoreApplication::translate("DictationController",
                                        "The microphone stopped, so nothing more was heard. Try again."),
            std::nullopt};
}

QCoro::Task<std::optional<DictationSession::Outcome>> DictationController::runSession(
    TranscriptionRequest request, const tessaline::SharedSamples& samples,
    std::shared_ptr<tessaline::DictationStretches> stretches, std::optional<std::uint64_t> owner) {
    if (samples.empty()) co_return std::nullopt;
    QPointer<DictationController> self(this);
    DictationSession& session = *session_;
    if (ownsState(owner)) setSessionState(SessionState::transcribing);
    auto recognizing = session.recognize(samples, request.language, stretches.get());
    const Transcript transcript = co_await std::move(recognizing);
    DictationSession::Outcome outcome;
    outcome.text = session.postProcess ? session.postProcess(transcript.text()) : transcript.text();
    if (request.target) {
        if (self && ownsState(owner)) setSessionState(SessionState::translating);
        std::optional<QString> translated;
        if (session.translate) {
            auto translating = session.translate(outcome.text, *request.target);
            translated = co_await std::move(translating);
        }
        if (translated)
            outcome.text = *translated;
        else
            outcome.unmetTranslationTarget = request.target;
    }
    if (!request.enhancementRequested && !request.presetID) co_return outcome;
    if (self && ownsState(owner)) setSessionState(SessionState::enhancing);
    EnhancementOutcome rewritten =
        EnhancementOutcome::fellBack(outcome.text, FallbackReason{FallbackReason::Kind::disabled, {}});
    if (session.enhance) {
        auto enhancing = session.enhance(outcome.text, request.bundleIdentifier, request.presetID);
        rewritten = co_await std::move(enhancing);
    }
    if (rewritten.isEnhanced()) {
        if (rewritten.text != outcome.text) outcome.textBeforeEnhancement = outcome.text;
        outcome.text = rewritten.text;
    } else {
        outcome.text = rewritten.text;
        outcome.enhancementFallback = rewritten.fallback;
    }
    co_return outcome;
}

QCoro::Task<> DictationController::finish(std::optional<LetterBinding> armed) {
    QPointer<DictationController> self(this);
    const std::uint64_t n = sessionNumber_;
    const CaptureCounts counts{sessionStartedAt_, restartsAtSessionStart_, fallbacksThisSession_};
    stopMicrophoneWatches();
    const auto releasedAt = clock_.monotonic();
    startTail(n);

    // The field is read right after the release, while the preview and the tail are awaited.
    std::optional<tessaline::CaretText> around;
    MainTask aroundCaret;
    const bool withSink = bool(transcriptSink);
    if (!withSink) {
        auto read = services_.textAroundCaret;
        aroundCaret = MainTask::start([read, &around](tessaline::CancellationToken) -> QCoro::Task<> {
            if (read) around = read();
            co_return;
        });
    }

    auto& signposter = tessaline::dictationSignposter();
    const auto interval = signposter.beginInterval("ReleaseToText");
    bool intervalOpen = true;
    auto endInterval = [&] {
        if (!intervalOpen) return;
        intervalOpen = false;
        signposter.endInterval("ReleaseToText", interval);
    };

    const auto previewWait = clock_.monotonic();
    auto stoppingPreview = livePreview_->stop();
    co_await std::move(stoppingPreview);
    if (!self) co_return;
    if (const auto stalled = clock_.monotonic() - previewWait; stalled > 10ms)
        qCInfo(lcDictationController).noquote()
            << "preview stall" << tessaline::formatLogDuration(stalled) << "before transcription";

    auto collecting = collectTailSamples(n);
    std::vector<float> collected = co_await std::move(collecting);
    // Held once from here: the decode, the retry from memory and the capture summary share it.
    const tessaline::SharedSamples samples = heldRecording(std::move(collected));
    if (!self) co_return;
    const DictationCaptures captures = recorder_->takeFinishedSpools();
    capturesAwaitingDelivery_ = captures;

    const auto front = services_.workspace ? services_.workspace->frontmostApplication() : std::nullopt;
    const std::optional<QString> bundleIdentifier = front ? front->bundleIdentifier : std::nullopt;
    std::optional<QString> target;
    std::optional<QUuid> presetID;
    if (armed && armed->kind == LetterBinding::Kind::translation) target = armed->code;
    if (armed && armed->kind == LetterBinding::Kind::preset) presetID = armed->id;
    const LocaleLanguage language = currentLanguage();

    std::shared_ptr<tessaline::DictationStretches> stretches;
    if (auto it = stretching_.find(n); it != stretching_.end()) {
        Stretching entry = std::move(it->second);
        stretching_.erase(it);
        if (entry.language == language)
            stretches = std::move(entry.session);
        else
            entry.session->cancel();
    }

    const bool rewrite = !withSink && (state_.enhancementRequested() || cleanupIsMedium(prefs_));
    const TranscriptionRequest request{language, target, presetID, bundleIdentifier, rewrite};

    std::optional<DictationSession::Outcome> outcome;
    bool failed = false;
    try {
        auto running = runSession(request, samples, stretches, n);
        outcome = co_await std::move(running);
    } catch (const std::exception& e) {
        if (!self) co_return;
        qCCritical(lcDictationController).noquote()
            << "dictation failed:" << describe(e) << "; retrying from the saved audio";
        failed = true;
    }
    if (!self) co_return;
    if (failed) {
        qCInfo(lcDictationController) << "retrying from memory";
        std::exception_ptr retryError;
        try {
            auto retrying = runSession(request, samples, nullptr, n);
            outcome = co_await std::move(retrying);
        } catch (const std::exception& e) {
            retryError = std::current_exception();
        }
        if (!self) co_return;
        if (!retryError) {
            qCInfo(lcDictationController) << "dictation retry delivered a transcript";
        } else {
            // A model that is not there is named on the plate, not only in the menu.
            std::optional<QString> missingModel;
            try {
                std::rethrow_exception(retryError);
            } catch (const std::exception& e) {
                qCCritical(lcDictationController).noquote() << "dictation retry failed:" << describe(e);
                state_.noteTranscriptionFailure(e);
                if (const auto* error = dynamic_cast<const TranscriptionEngineError*>(&e);
                    error && error->kind() == TranscriptionEngineErrorCode::modelUnavailable)
                    missingModel = error->reason();
            }
            auto summary = logCaptureSummary(samples, captures, counts);
            co_await std::move(summary);
            if (!self) co_return;
            if (abandonedSession_ != n) {
                capturesAwaitingDelivery_.reset();
                if (ownsState(n))
                    offerRetry(PendingRetry{captures, request}, missingModel);
                else
                    captures.keepSpools();
            }
            endInterval();
            endSession(n);
            co_return;
        }
    }

    signposter.emitEvent("Transcribed");
    if (abandonedSession_ == n) {
        qCInfo(lcDictationController) << "transcript of a dictation cut off by sleep is not inserted";
        endInterval();
        endSession(n);
        co_return;
    }
    if (!outcome) {
        qCInfo(lcDictationController) << "no samples captured; nothing to transcribe";
        captures.discardSpools();
        capturesAwaitingDelivery_.reset();
        endInterval();
        if (microphoneLostSession_ == n) {
            // The switch to another microphone failed: say so instead of ending without a word.
            noteMicrophoneFailure(microphoneLostNotice().message);
            if (ownsState(n)) showNotice(microphoneLostNotice(), 6s);
        }
        endSession(n);
        co_return;
    }

    QString text = outcome->text;
    if (aroundCaret.isValid()) {
        auto reading = aroundCaret.finished();
        co_await std::move(reading);
        if (!self) co_return;
        if (services_.fitToSentence) text = services_.fitToSentence(outcome->text, around);
    }
    capturesAwaitingDelivery_.reset();

    bool inserted = false;
    bool copied = false;
    bool undelivered = false;
    bool concealed = false;
    if (withSink) {
        transcriptSink(text);
        inserted = true;
    } else {
        // The previous dictation's watch ends first: the keys typed for this one are not the user's.
        if (learning_) learning_->finishWatching();
        auto delivering = services_.deliver(text);
        const TextDelivery::Outcome delivery = co_await std::move(delivering);
        if (!self) co_return;
        inserted = delivery.kind == TextDelivery::Outcome::Kind::inserted;
        copied = delivery.kind == TextDelivery::Outcome::Kind::copied;
        undelivered = delivery.kind == TextDelivery::Outcome::Kind::undelivered;
        concealed = delivery.secret();
    }
    signposter.emitEvent("text inserted");
    // Neither typed nor on the clipboard: the recording stays for Try again, or for the next launch.
    if (undelivered && !ownsState(n))
        captures.keepSpools();
    else if (!undelivered)
        captures.discardSpools();
    qCInfo(lcDictationController).noquote() << QStringLiteral("release to text %1, %2 stretches decoded early")
                                                   .arg(tessaline::formatLogDuration(clock_.monotonic() - releasedAt))
                                                   .arg(session_->lastEarlyStretches);
    endInterval();

    if (!withSink) {
        const double spokenSeconds = double(samples.size()) / 16000.0;
        if (services_.recordInsights) services_.recordInsights(text, clock_.now(), spokenSeconds);
        if (services_.recordHistory)
            services_.recordHistory(text, outcome->textBeforeEnhancement, bundleIdentifier, concealed);
        if (inserted && !concealed)
            if (CorrectionLearning* learner = learning()) learner->watchAfterInsertion(text, bundleIdentifier);
    }
    if (outcome->unmetTranslationTarget) state_.noteTranslationFailure(*outcome->unmetTranslationTarget);
    if (outcome->enhancementFallback) state_.noteEnhancementFallback(*outcome->enhancementFallback);

    const bool capped = cappedSession_ == n;
    if (undelivered && ownsState(n))
        offerRetry(PendingRetry{captures, request});
    else if ((copied || capped) && ownsState(n))
        showNotice(noticeFor(!copied, capped), 6s);

    auto summary = logCaptureSummary(samples, captures, counts);
    co_await std::move(summary);
    if (!self) co_return;
    endSession(n);
}

void DictationController::returnToIdle() {
    caretFollow_.cancel();
    caretFollow_ = MainTask();
    indicator_->setArmed(std::nullopt);
    indicator_->setPreview(QString());
    indicator_->setCapturing(false);
    sessionLanguage_.reset();
    setSessionState(SessionState::idle);
}

void DictationController::endSession(std::optional<std::uint64_t> owner) {
    capturesAwaitingDelivery_.reset();
    // A dictation overtaken by the next one leaves that one's indicator and state alone.
    if (!ownsState(owner)) return;
    returnToIdle();
    if (startWhenIdle_) applyDictationSettings();
    if (pendingLearned_) {
        const IndicatorLearned pending = *pendingLearned_;
        pendingLearned_.reset();
        showLearned(pending.original, pending.corrected);
    }
    if (!indicator_->learned() && !indicator_->notice()) hidePanel();
}

}  // namespace corvella
