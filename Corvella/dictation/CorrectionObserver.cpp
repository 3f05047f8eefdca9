#include "Corvella/dictation/CorrectionObserver.h"

#include "Corvella/postprocess/LearnedDictionaryStore.h"
#include "TessalineDictation/postprocessing/CorrectionDetector.h"
#include "TessalineDictation/postprocessing/CorrectionEvidence.h"
#include "TessalineDictation/postprocessing/CorrectionText.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

Q_DECLARE_LOGGING_CATEGORY(lcCorrectionObserver)
CORVELLA_LOG(lcCorrectionObserver, "CorrectionObserver")

namespace corvella {

using tessaline::CorrectionCandidate;
using tessaline::CorrectionEvidence;
using tessaline::SettingsKey;
using tessaline::SettingsKeys::rawValue;

CorrectionObserver::CorrectionObserver(Inputs inputs, QObject* parent) : QObject(parent), in_(std::move(inputs)) {
    if (!in_.store) in_.store = &tessaline::Preferences::standard();
    if (!in_.clock) in_.clock = &tessaline::Clock::system();
}

CorrectionObserver::~CorrectionObserver() {
    stopTasks();
}

void CorrectionObserver::watch(const QString& transcript) {
    finishWindow();
    if (const auto reason = learningBlockReason()) {
        qCInfo(lcCorrectionObserver).noquote() << "not watching:" << *reason;
        return;
    }
    baselineTask_.cancel();
    capturing_ = true;
    baselineTask_ = in_.clock->schedule(baselineDelay, this, [this, transcript] { captureBaseline(transcript, 1); });
}

std::optional<QString> CorrectionObserver::learningBlockReason() const {
    if (!in_.store->boolValue(rawValue(SettingsKey::voiceLearnCorrections))) return QStringLiteral("learning disabled");
    if (in_.store->string(rawValue(SettingsKey::voiceOutputMode)) == QStringLiteral("copyToClipboard"))
        return QStringLiteral("clipboard output mode");
    if (in_.isTrusted && !in_.isTrusted()) return QStringLiteral("accessibility not trusted");
    return std::nullopt;
}

namespace {

// Whether the field holds the delivered text yet, however its spaces and case came out.
bool showsDelivered(const QString& field, const QString& transcript) {
    const QString delivered = transcript.simplified();
    return delivered.isEmpty() || field.simplified().contains(delivered, Qt::CaseInsensitive);
}

}  // namespace

void CorrectionObserver::captureBaseline(const QString& transcript, int attempt) {
    const auto snapshot = in_.readSnapshot ? in_.readSnapshot() : std::nullopt;
    // An unreadable field is read twice in all; a readable one until it shows the delivery.
    const bool last = attempt >= (snapshot ? baselineReadingsAtMost : 2);
    if (!snapshot && last) {
        capturing_ = false;
        qCInfo(lcCorrectionObserver) << "no baseline could be taken; the dictation is not watched";
        return;
    }
    if (!snapshot || (!last && !showsDelivered(snapshot->value, transcript))) {
        baselineTask_ = in_.clock->schedule(baselineDelay, this,
                                            [this, transcript, attempt] { captureBaseline(transcript, attempt + 1); });
        return;
    }
    capturing_ = false;
    pending_ = PendingWindow{transcript, *snapshot, snapshot->value, in_.keystrokeCount ? in_.keystrokeCount() : 0};
    startTimeout();
    startPolling();
    observeAppSwitch();
    qCInfo(lcCorrectionObserver) << "window opened";
}

void CorrectionObserver::startTimeout() {
    timeoutTask_.cancel();
    timeoutTask_ = in_.clock->schedule(windowLength, this, [this] { finishWindow(); });
}

void CorrectionObserver::startPolling() {
    pollTask_.cancel();
    stableReadings_ = 0;
    if (!in_.pollInterval) return;
    pollTask_ = in_.clock->schedule(*in_.pollInterval, this, [this] { poll(); });
}

void CorrectionObserver::poll() {
    if (!pending_) return;
    const auto snapshot = in_.readSnapshot ? in_.readSnapshot() : std::nullopt;
    if (snapshot && snapshot->pid == pending_->baseline.pid && !snapshot->value.isEmpty()) {
        stableReadings_ = snapshot->value == pending_->latestValue ? stableReadings_ + 1 : 0;
        pending_->latestValue = snapshot->value;
        if (stableReadings_ >= 2 && snapshot->value != pending_->baseline.value) {
            if (!detectCorrections(*pending_, snapshot->value).isEmpty()) {
                finishWindow();
                return;
            }
            stableReadings_ = 0;
        }
        pollTask_ = in_.clock->schedule(*in_.pollInterval, this, [this] { poll(); });
        return;
    }
    if (pending_->latestValue == pending_->baseline.value) {
        qCInfo(lcCorrectionObserver) << "the field went away unedited";
        discardWindow();
    } else {
        finishWindow();
    }
}

void CorrectionObserver::observeAppSwitch() {
    appSwitchTask_.cancel();
    if (!in_.activeWindow) return;
    activeWindowAtOpen_ = in_.activeWindow();
    appSwitchTask_ = in_.clock->schedule(appSwitchCheckInterval, this, [this] { checkAppSwitch(); });
}

void CorrectionObserver::checkAppSwitch() {
    if (!pending_) return;
    if (in_.activeWindow() != activeWindowAtOpen_) {
        qCInfo(lcCorrectionObserver) << "another window became active";
        finishWindow();
        return;
    }
    appSwitchTask_ = in_.clock->schedule(appSwitchCheckInterval, this, [this] { checkAppSwitch(); });
}

void CorrectionObserver::stopTasks() {
    for (auto* task : {&baselineTask_, &timeoutTask_, &pollTask_, &appSwitchTask_}) task->cancel();
    capturing_ = false;
}

void CorrectionObserver::discardWindow() {
    stopTasks();
    pending_.reset();
}

void CorrectionObserver::finishWindow() {
    stopTasks();
    if (!pending_) return;
    const PendingWindow window = std::move(*pending_);
    pending_.reset();

    const auto snapshot = in_.readSnapshot ? in_.readSnapshot() : std::nullopt;
    const QString finalText = snapshot && snapshot->pid == window.baseline.pid && !snapshot->value.isEmpty()
                                  ? snapshot->value
                                  : window.latestValue;

    const LearnedDictionaryStore store(*in_.store, &LearnedDictionaryStore::evidenceRules());
    CorrectionEvidence evidence;
    try {
        evidence = CorrectionEvidence::fromJson(store.loadEvidence());
    } catch (const tessaline::CorrectionEvidenceDecodingError&) {
    }
    evidence.recordSurvivals(window.transcript, finalText);
    store.saveEvidence(toJson(evidence));

    const QList<CorrectionCandidate> candidates = detectCorrections(window, finalText);
    if (candidates.isEmpty()) {
        qCInfo(lcCorrectionObserver) << "window finished without corrections";
        return;
    }
    qCInfo(lcCorrectionObserver) << "window finished with" << candidates.size() << "correction(s)";
    std::optional<CorrectionCandidate> firstLearned;
    for (const CorrectionCandidate& c : candidates) {
        auto learned = store.record(c, in_.isRealWord);
        if (learned && !firstLearned) firstLearned = std::move(learned);
    }
    if (firstLearned && in_.onLearned) in_.onLearned(*firstLearned);
}

QList<CorrectionCandidate> CorrectionObserver::detectCorrections(const PendingWindow& window,
                                                                 const QString& current) const {
    QSet<QString> triggers = in_.customTriggers ? in_.customTriggers() : QSet<QString>{};
    for (const WordReplacement& e : LearnedDictionaryStore(*in_.store).entries())
        for (const QString& t : e.triggers) triggers.insert(t);
    QList<CorrectionCandidate> candidates =
        tessaline::CorrectionDetector::detect(window.transcript, window.baseline.value, current, triggers);
    if (candidates.isEmpty()) return {};
    qsizetype needed = 0;
    for (const CorrectionCandidate& c : candidates) needed += minimumKeystrokes(c.original, c.corrected);
    // The system's counter wraps; the difference in 32 bits stays right across the wrap.
    const std::uint32_t typed = (in_.keystrokeCount ? in_.keystrokeCount() : 0u) - window.keystrokes;
    if (qsizetype(typed) >= needed) return candidates;
    qCInfo(lcCorrectionObserver) << "too few keys typed for the change:" << typed << "of" << needed;
    return {};
}

qsizetype CorrectionObserver::minimumKeystrokes(const QString& original, const QString& corrected) {
    const QStringList a = tessaline::correctiontext::graphemes(original);
    const QStringList b = tessaline::correctiontext::graphemes(corrected);
    if (a.isEmpty()) return b.size();
    if (b.isEmpty()) return 0;
    std::vector<std::vector<qsizetype>> lcs(a.size() + 1, std::vector<qsizetype>(b.size() + 1, 0));
    for (qsizetype i = a.size() - 1; i >= 0; --i)
        for (qsizetype j = b.size() - 1; j >= 0; --j)
            lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    return b.size() - lcs[0][0];
}

}  // namespace corvella

#include "moc_CorrectionObserver.cpp"
