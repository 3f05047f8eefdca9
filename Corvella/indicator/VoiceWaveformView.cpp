#include "Corvella/indicator/VoiceWaveformView.h"

#include "Corvella/capture/ThreadSafeAudioStores.h"
#include "TessalineUtils/AnimationClock.h"
#include "TessalineUtils/ClockSubscription.h"

namespace corvella {

VoiceWaveformView::VoiceWaveformView(QQuickItem* parent)
    : QQuickPaintedItem(parent), clock_(std::make_unique<tessaline::ClockSubscription>()) {
    setAntialiasing(true);
    connect(&tessaline::AnimationClock::shared(), &tessaline::AnimationClock::timeChanged, this, [this] {
        if (clock_->isActive()) tick(clock_->animationTime(tessaline::AnimationClock::shared()));
    });
    setImplicitSize(VoiceWaveformBars::frameWidth(barCount_, barWidth_, barSpacing_), maxBarHeight_);
    tick(0);
}

VoiceWaveformView::~VoiceWaveformView() {
    clock_->deactivate(tessaline::AnimationClock::shared());
}

#define WAVEFORM_SETTER(name, field, type)     \
    void VoiceWaveformView::name(type value) { \
        if (field == value) return;            \
        field = value;                         \
        changed();                             \
    }
WAVEFORM_SETTER(setIsRecording, isRecording_, bool)
WAVEFORM_SETTER(setIsProcessing, isProcessing_, bool)
WAVEFORM_SETTER(setIsTranslating, isTranslating_, bool)
WAVEFORM_SETTER(setOnGlass, onGlass_, bool)
WAVEFORM_SETTER(setLightMode, lightMode_, bool)
WAVEFORM_SETTER(setReduceMotion, reduceMotion_, bool)
WAVEFORM_SETTER(setBarCount, barCount_, int)
WAVEFORM_SETTER(setBarWidth, barWidth_, double)
WAVEFORM_SETTER(setBarSpacing, barSpacing_, double)
WAVEFORM_SETTER(setMaxBarHeight, maxBarHeight_, double)
WAVEFORM_SETTER(setMinBarHeight, minBarHeight_, double)
#undef WAVEFORM_SETTER

void VoiceWaveformView::setBandsStore(const ThreadSafeAudioBands* store) {
    store_ = store;
}

void VoiceWaveformView::changed() {
    emit configChanged();
    setImplicitSize(VoiceWaveformBars::frameWidth(barCount_, barWidth_, barSpacing_), maxBarHeight_);
    updateClock();
    tick(clock_->animationTime(tessaline::AnimationClock::shared()));
}

bool VoiceWaveformView::ticks() const {
    return isVisible() && VoiceWaveformBars::tickInterval(isRecording_, isProcessing_, isTranslating_).has_value();
}

void VoiceWaveformView::updateClock() {
    const auto interval = VoiceWaveformBars::tickInterval(isRecording_, isProcessing_, isTranslating_);
    clock_->update(ticks(), interval.value_or(0), tessaline::AnimationClock::shared());
}

VoiceWaveformBars::Config VoiceWaveformView::config(double time) const {
    VoiceWaveformBars::Config c;
    c.isRecording = isRecording_;
    c.isProcessing = isProcessing_;
    c.isTranslating = isTranslating_;
    c.isLightMode = lightMode_;
    c.onGlass = onGlass_;
    c.reduceMotion = reduceMotion_;
    c.barCount = std::max(barCount_, 0);
    c.barWidth = barWidth_;
    c.barSpacing = barSpacing_;
    c.minBarHeight = minBarHeight_;
    c.maxBarHeight = maxBarHeight_;
    c.time = time;
    return c;
}

void VoiceWaveformView::tick(double time) {
    time_ = time;
    std::optional<std::vector<float>> bands;
    if (store_ && isRecording_) {
        bands.emplace(std::size_t(std::max(barCount_, 0)), 0.0f);
        bands->resize(store_->copyBands(bands->data(), bands->size()));
    }
    bars_.apply(config(time), bands, size());
    update();
}

void VoiceWaveformView::paint(QPainter* painter) {
    bars_.paint(*painter);
}

void VoiceWaveformView::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange) updateClock();
}

void VoiceWaveformView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) tick(time_);
}

}  // namespace corvella

#include "moc_VoiceWaveformView.cpp"
