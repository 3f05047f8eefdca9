#include "Corvella/indicator/IndicatorModel.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>

namespace corvella {

QString shortenedGraphemes(const QString& text, int limit, int keep) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype cut = -1;
    while (finder.toNextBoundary() >= 0) {
        ++count;
        if (count == keep) cut = finder.position();
        if (count > limit) return text.left(cut) + QChar(0x2026);
    }
    return text;
}

QString badgeCode(const QString& languageIdentifier) {
    return languageIdentifier.section(QLatin1Char('-'), 0, 0).toUpper();
}

IndicatorModel::Notice IndicatorModel::Notice::undone(const QString& phrase) {
    const QString shown = shortenedGraphemes(phrase, 12, 11);
    return {QStringLiteral("checkmark.circle.fill"),
            QCoreApplication::translate("IndicatorModel", "Undone. “%1” stays as is.").arg(shown), std::nullopt};
}

IndicatorModel::Notice IndicatorModel::Notice::failed() {
    return {QStringLiteral("exclamationmark.triangle.fill"),
            QCoreApplication::translate("IndicatorModel", "That didn’t come through."),
            QCoreApplication::translate("IndicatorModel", "Try again")};
}

IndicatorModel::Learned::Learned(const QString& o, const QString& c)
    : original(shortenedGraphemes(o, 24, 23)), corrected(shortenedGraphemes(c, 24, 23)) {}

IndicatorModel::IndicatorModel(QObject* parent) : QObject(parent) {}

namespace {
template <typename T, typename Signal>
void store(IndicatorModel* model, T& field, T value, Signal signal) {
    if (field == value) return;
    field = std::move(value);
    emit(model->*signal)();
}
}  // namespace

void IndicatorModel::setState(SessionState v) {
    store(this, state_, v, &IndicatorModel::stateChanged);
}
void IndicatorModel::setArmed(std::optional<Armed> v) {
    store(this, armed_, std::move(v), &IndicatorModel::armedChanged);
}
void IndicatorModel::setLearned(std::optional<Learned> v) {
    store(this, learned_, std::move(v), &IndicatorModel::learnedChanged);
}
void IndicatorModel::setPointedAt(bool v) {
    store(this, isPointedAt_, v, &IndicatorModel::isPointedAtChanged);
}
void IndicatorModel::setNotice(std::optional<Notice> v) {
    store(this, notice_, std::move(v), &IndicatorModel::noticeChanged);
}
void IndicatorModel::setModelLoading(bool v) {
    store(this, isModelLoading_, v, &IndicatorModel::isModelLoadingChanged);
}

void IndicatorModel::setCapturing(bool v) {
    store(this, isCapturing_, v, &IndicatorModel::isCapturingChanged);
}
void IndicatorModel::setHousing(std::optional<QSizeF> v) {
    store(this, housing_, std::move(v), &IndicatorModel::housingChanged);
}
void IndicatorModel::setPreview(const QString& v) {
    store(this, preview_, v, &IndicatorModel::previewChanged);
}

QString IndicatorModel::stateName() const {
    return corvella::stateName(state_);
}

QString IndicatorModel::armedKind() const {
    if (!armed_) return {};
    if (std::holds_alternative<Language>(*armed_)) return QStringLiteral("language");
    if (std::holds_alternative<Translation>(*armed_)) return QStringLiteral("translation");
    return QStringLiteral("preset");
}

QString IndicatorModel::armedName() const {
    if (!armed_) return {};
    if (auto* l = std::get_if<Language>(&*armed_)) return l->code;
    if (auto* t = std::get_if<Translation>(&*armed_)) return t->code;
    return std::get<Preset>(*armed_).name;
}

QString IndicatorModel::armedSymbol() const {
    if (!armed_) return {};
    if (std::holds_alternative<Language>(*armed_)) return QStringLiteral("mic.fill");
    if (std::holds_alternative<Translation>(*armed_)) return QStringLiteral("arrow.right");
    return std::get<Preset>(*armed_).symbol.value_or(QStringLiteral("sparkles"));
}

QString IndicatorModel::armedAccessibilityLabel() const {
    if (!armed_) return {};
    if (std::holds_alternative<Language>(*armed_))
        return QCoreApplication::translate("IndicatorModel", "Listening in %1").arg(armedName());
    if (std::holds_alternative<Translation>(*armed_))
        return QCoreApplication::translate("IndicatorModel", "Translating into %1").arg(armedName());
    return QCoreApplication::translate("IndicatorModel", "Rewriting with %1").arg(armedName());
}

}  // namespace corvella

#include "moc_IndicatorModel.cpp"
