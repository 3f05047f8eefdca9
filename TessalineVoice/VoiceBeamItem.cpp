#include "TessalineVoice/VoiceBeamItem.h"

#include "TessalineUtils/AnimationClock.h"
#include "TessalineUtils/ClockSubscription.h"
#include "TessalineVoice/VoicePainter.h"

#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <cmath>
#include <limits>

namespace tessaline::voice {

VoiceBeamItem::VoiceBeamItem(QQuickItem* parent)
    : QQuickPaintedItem(parent),
      clock_(std::make_unique<tessaline::ClockSubscription>()),
      frozenTime_(std::numeric_limits<double>::quiet_NaN()) {
    setAntialiasing(true);
    // The beam lies over content; clicks go to what is beneath.
    setAcceptedMouseButtons(Qt::NoButton);
    connect(&tessaline::AnimationClock::shared(), &tessaline::AnimationClock::timeChanged, this, [this] {
        if (clock_->isActive()) advance(tessaline::AnimationClock::shared().time());
    });
}

VoiceBeamItem::~VoiceBeamItem() {
    clock_->deactivate(tessaline::AnimationClock::shared());
}

void VoiceBeamItem::changed() {
    emit inputsChanged();
    updateClock();
    if (!std::isnan(frozenTime_)) advance(0);
    update();
}

void VoiceBeamItem::setLevel(double level) {
    if (reading_.level == level) return;
    reading_.level = level;
    emit inputsChanged();
}

QVariantList VoiceBeamItem::bands() const {
    QVariantList out;
    if (reading_.bands)
        for (double b : *reading_.bands) out << b;
    return out;
}

void VoiceBeamItem::setBands(const QVariantList& bands) {
    std::vector<double> values;
    for (const auto& v : bands) values.push_back(v.toDouble());
    reading_.bands = values.empty() ? std::nullopt : std::optional(values);
    emit inputsChanged();
}

#define VOICE_SETTER(name, field, type)    \
    void VoiceBeamItem::name(type value) { \
        if (field == value) return;        \
        field = value;                     \
        changed();                         \
    }
VOICE_SETTER(setActive, inputs_.active, bool)
VOICE_SETTER(setProcessing, inputs_.processing, bool)
VOICE_SETTER(setPaused, inputs_.paused, bool)
VOICE_SETTER(setDarkAppearance, darkAppearance_, bool)
VOICE_SETTER(setReduceMotion, reduceMotion_, bool)
VOICE_SETTER(setCornerRadius, inputs_.cornerRadius, double)
VOICE_SETTER(setMaxFrameRate, maxFrameRate_, double)
VOICE_SETTER(setSkipsGlow, skipsGlow_, bool)
#undef VOICE_SETTER

void VoiceBeamItem::setTheme(const QString& theme) {
    const auto parsed = beamThemeFromString(theme);
    if (!parsed || *parsed == inputs_.theme) return;
    inputs_.theme = *parsed;
    changed();
}

void VoiceBeamItem::setColorVariant(const QString& variant) {
    const auto parsed = colorVariantFromString(variant);
    if (!parsed || *parsed == inputs_.colorVariant) return;
    inputs_.colorVariant = *parsed;
    changed();
}

void VoiceBeamItem::setBeamType(const QString& type) {
    const auto parsed = beamTypeFromString(type);
    if (!parsed || *parsed == inputs_.type) return;
    inputs_.type = *parsed;
    changed();
}

void VoiceBeamItem::setFrozenTime(double seconds) {
    if (seconds == frozenTime_ || (std::isnan(seconds) && std::isnan(frozenTime_))) return;
    frozenTime_ = seconds;
    changed();
}

bool VoiceBeamItem::followsClock() const {
    return isVisible() && std::isnan(frozenTime_) && !inputs_.paused && (inputs_.active || box_.fade > 0.001);
}

void VoiceBeamItem::updateClock() {
    const double rate = maxFrameRate_ > 0 ? maxFrameRate_ : 60;
    clock_->update(followsClock(), 1.0 / rate, tessaline::AnimationClock::shared());
}

void VoiceBeamItem::advance(double date) {
    const auto theme = resolvedTheme();
    const auto geometry = VoiceGeometry::resolved(inputs_.type, theme);
    const auto config = driverConfig(inputs_, geometry, theme, reduceMotion_);
    const std::optional<double> frozen = std::isnan(frozenTime_) ? std::nullopt : std::optional(frozenTime_);
    opacity_ = box_.advance(date, reading_, config, size(), inputs_, frozen);
    // Faded out: nothing more to draw until the beam is active again.
    if (!followsClock()) updateClock();
    update();
}

void VoiceBeamItem::paint(QPainter* painter) {
    if (opacity_ <= 0 || width() <= 0 || height() <= 0) return;
    const auto theme = resolvedTheme();
    const auto look = resolveLook(inputs_, VoiceGeometry::resolved(inputs_.type, theme), theme);
    painter->setRenderHint(QPainter::Antialiasing);
    if (inputs_.cornerRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, width(), height()), inputs_.cornerRadius, inputs_.cornerRadius);
        painter->setClipPath(clip);
    }
    VoicePainter::paintFrame(*painter, look, box_.cached, size(), inputs_.cornerRadius, opacity_, !skipsGlow_);
}

void VoiceBeamItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (!std::isnan(frozenTime_) && newGeometry.size() != oldGeometry.size()) {
        box_.frozen.reset();  // the frame depends on the size
        advance(0);
    }
}

void VoiceBeamItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange) updateClock();
}

void registerTessalineVoiceQml(QQmlEngine&) {
    static const bool registered = [] {
        qmlRegisterType<VoiceBeamItem>("TessalineVoice", 1, 0, "VoiceBeam");
        return true;
    }();
    (void)registered;
}

}  // namespace tessaline::voice
