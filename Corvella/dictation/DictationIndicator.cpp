#include "Corvella/dictation/DictationIndicator.h"

#include "Corvella/indicator/IndicatorModel.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Preferences.h"


Q_DECLARE_LOGGING_CATEGORY(lcDictationIndicator)
CORVELLA_LOG(lcDictationIndicator, "DictationIndicator")

namespace corvella {

// The indicator's model owns the cutting rules and the notice texts; these records carry them.
IndicatorLearned IndicatorLearned::make(const QString& original, const QString& corrected) {
    const IndicatorModel::Learned cut(original, corrected);
    return {cut.original, cut.corrected};
}

namespace {
IndicatorNotice fromModel(const IndicatorModel::Notice& notice) {
    return {notice.symbol, notice.message, notice.action};
}
}  // namespace

IndicatorNotice IndicatorNotice::failed() {
    return fromModel(IndicatorModel::Notice::failed());
}

IndicatorNotice IndicatorNotice::undone(const QString& phrase) {
    return fromModel(IndicatorModel::Notice::undone(phrase));
}

DictationIndicator::DictationIndicator(QObject* parent) : QObject(parent) {}
DictationIndicator::~DictationIndicator() = default;

void DictationIndicator::setState(SessionState v) {
    if (v == state_) return;
    state_ = v;
    emit stateChanged();
}

void DictationIndicator::setArmed(const std::optional<IndicatorArmed>& v) {
    if (v == armed_) return;
    armed_ = v;
    emit armedChanged();
}

void DictationIndicator::setLearned(const std::optional<IndicatorLearned>& v) {
    if (v == learned_) return;
    learned_ = v;
    emit learnedChanged();
}

void DictationIndicator::setNotice(const std::optional<IndicatorNotice>& v) {
    if (v == notice_) return;
    notice_ = v;
    // Without a window of its own the notice still reaches someone; its texts are fixed, never user text.
    if (v) qCInfo(lcDictationIndicator).noquote() << "notice:" << v->message;
    emit noticeChanged();
}

void DictationIndicator::setPreview(const QString& v) {
    if (v == preview_) return;
    preview_ = v;
    emit previewChanged();
}
void DictationIndicator::setModelLoading(bool v) {
    if (v == isModelLoading_) return;
    isModelLoading_ = v;
    emit isModelLoadingChanged();
}


void DictationIndicator::setCapturing(bool v) {
    if (v == isCapturing_) return;
    isCapturing_ = v;
    emit isCapturingChanged();
}

void DictationIndicator::setPointedAt(bool v) {
    if (v == isPointedAt_) return;
    isPointedAt_ = v;
    emit isPointedAtChanged();
}

void DictationIndicator::ensurePanel() {
    if (hasPanel_) return;
    hasPanel_ = true;
    createPanel();
}

void DictationIndicator::setLayout(IndicatorLayout layout) {
    layout_ = layout;
}

void DictationIndicator::setIgnoresMouseEvents(bool ignores) {
    ignoresMouse_ = ignores;
}

void DictationIndicator::resetPointer() {
    setPointedAt(false);
}

void DictationIndicator::setLastCaret(const std::optional<QRectF>& caret) {
    lastCaret_ = caret;
}

void DictationIndicator::reposition(const std::optional<QRectF>&, bool) {}

void DictationIndicator::followCaret(const std::optional<QRectF>& caret) {
    if (!visible_) return;
    if (!caret && !lastCaret_) return;
    if (caret && lastCaret_ && std::abs(caret->x() - lastCaret_->x()) <= 4 &&
        std::abs(caret->y() - lastCaret_->y()) <= 4)
        return;
    lastCaret_ = caret;
    reposition(caret, true);
}

void DictationIndicator::orderFront() {
    if (hasPanel_) visible_ = true;
}

void DictationIndicator::orderOut() {
    visible_ = false;
}

IndicatorPlacement DictationIndicator::placement(const tessaline::Preferences& prefs) const {
    return currentPlacement(prefs, nullptr);
}

void DictationIndicator::attachRecorder(VoiceRecorder*) {}

}  // namespace corvella

#include "moc_DictationIndicator.cpp"
