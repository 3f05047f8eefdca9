#include "Corvella/indicator/IndicatorFeed.h"

#include "Corvella/capture/VoiceRecorder.h"
#include "Corvella/indicator/IndicatorModel.h"
#include "Corvella/indicator/IndicatorPanelGeometry.h"
#include "TessalineUI/Animation.h"
#include "TessalineUtils/AnimationClock.h"
#include "TessalineUtils/ClockSubscription.h"
#include "TessalineUtils/Preferences.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <algorithm>

namespace corvella {

IndicatorFeed::IndicatorFeed(IndicatorModel* model, QObject* parent)
    : QObject(parent), model_(model), clock_(std::make_unique<tessaline::ClockSubscription>()) {
    connect(&tessaline::AnimationClock::shared(), &tessaline::AnimationClock::timeChanged, this,
            &IndicatorFeed::sampleLevel);
    connect(&tessaline::Preferences::standard(), &tessaline::Preferences::changed, this, [this](const QString& key) {
        if (key == QLatin1String(kIndicatorMaterialKey)) emit materialChanged();
    });
}

IndicatorFeed::~IndicatorFeed() {
    clock_->deactivate(tessaline::AnimationClock::shared());
}

void IndicatorFeed::attachRecorder(VoiceRecorder* recorder) {
    if (!recorder) return;
    setRecorderRestarting(recorder->isRestartingEngine());
    connect(recorder, &VoiceRecorder::isRestartingEngineChanged, this,
            [this, recorder] { setRecorderRestarting(recorder->isRestartingEngine()); });
    levelSource_ = [recorder] { return static_cast<double>(recorder->audioBandsStore.summary().mean); };
    bandsSource_ = [recorder] { return recorder->audioBandsStore.summary().thirds; };
}

void IndicatorFeed::setRecorderRestarting(bool restarting) {
    if (restarting == recorderRestarting_) return;
    recorderRestarting_ = restarting;
    emit recorderRestartingChanged();
}

void IndicatorFeed::followModel() {
    if (!model_) return;
    const auto follow = [this] { setLive(modelShowsDictation()); };
    connect(model_, &IndicatorModel::stateChanged, this, follow);
    connect(model_, &IndicatorModel::noticeChanged, this, follow);
    connect(model_, &IndicatorModel::learnedChanged, this, follow);
    follow();
}

QString IndicatorFeed::material() const {
    return toString(currentMaterial());
}

bool IndicatorFeed::reduceMotion() const {
    return tessaline::ReducedMotion::prefersReducedMotion();
}

QFont IndicatorFeed::font(QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    font.setWeight(weight);
    return font;
}

double IndicatorFeed::learnedUndoWidth() const {
    static const QFontMetricsF semibold(font(QFont::DemiBold));
    return IndicatorPanelGeometry::learnedUndoWidth(
        semibold.horizontalAdvance(QCoreApplication::translate("IndicatorView", "Undo")));
}

QSizeF IndicatorFeed::presentationSize(bool withPreview) const {
    return IndicatorPanelGeometry::fixedSize(withPreview ? PanelLayout::preview : PanelLayout::compact);
}

void IndicatorFeed::setPointedAt(bool) {}

bool IndicatorFeed::modelShowsDictation() const {
    return model_ && model_->state() != SessionState::idle && !model_->notice() && !model_->learned();
}

void IndicatorFeed::setLive(bool live) {
    clock_->update(live, 1.0 / 60.0, tessaline::AnimationClock::shared());
    if (!live && (level_ != 0 || !bands_.isEmpty())) {
        level_ = 0;
        bands_.clear();
        emit levelChanged();
    }
}

void IndicatorFeed::sampleLevel() {
    if (!clock_->isActive()) return;
    const bool capturing =
        model_ && model_->state() == SessionState::recording && model_->isCapturing() && !recorderRestarting_;
    const double next = capturing && levelSource_ ? std::clamp(levelSource_(), 0.0, 1.0) : 0.0;
    QVariantList bands;
    if (capturing && bandsSource_)
        for (float b : bandsSource_()) bands << std::clamp(static_cast<double>(b), 0.0, 1.0);
    if (next == level_ && bands == bands_) return;
    level_ = next;
    bands_ = bands;
    emit levelChanged();
}

}  // namespace corvella

#include "moc_IndicatorFeed.cpp"
