#include "TessalineVoice/VoiceBeamItem.h"

#include "TessalineUtils/AnimationClock.h"
#include "TessalineUtils/ClockSubscription.h"
#include "TessalineUtils/Logging.h"
#include "TessalineVoice/VoiceBeamValues.h"
#include "TessalineVoice/VoiceGlowNode.h"
#include "TessalineVoice/VoicePainter.h"
#include "TessalineVoice/VoiceSurfaceNode.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>

TESSALINE_LOG(lcVoiceBeam, "VoiceBeam")

namespace tessaline::voice {

namespace {
// The beam's scene: the glow's layers behind, then one canvas (the band, or the dots and lines
// painted), or the dots and lines as geometry.
class BeamNode : public QSGNode {
public:
    BeamNode() {
        appendChildNode(&glow);
        appendChildNode(&canvasOpacity);
    }
    ~BeamNode() override {
        removeAllChildNodes();
        clearGlow();
        delete canvas;
        delete surface;
    }
    void clearGlow() {
        for (auto*& layer : layers) {
            if (!layer) continue;
            glow.removeChildNode(layer);
            delete layer;
            layer = nullptr;
        }
    }
    void clearCanvas() {
        if (!canvas) return;
        canvasOpacity.removeChildNode(canvas);
        delete canvas;
        canvas = nullptr;
    }
    void clearSurface() {
        if (!surface) return;
        canvasOpacity.removeChildNode(surface);
        delete surface;
        surface = nullptr;
    }
    QSGNode glow;
    VoiceGlowNode* layers[3] = {nullptr, nullptr, nullptr};
    QSGOpacityNode canvasOpacity;
    QSGImageNode* canvas = nullptr;
    VoiceSurfaceNode* surface = nullptr;
};

}  // namespace

VoiceBeamItem::VoiceBeamItem(QQuickItem* parent)
    : QQuickItem(parent),
      clock_(std::make_unique<tessaline::ClockSubscription>()),
      frozenTime_(std::numeric_limits<double>::quiet_NaN()) {
    setFlag(ItemHasContents);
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
VOICE_SETTER(setMoodStrength, inputs_.moodStrength, double)
VOICE_SETTER(setSensitivity, inputs_.sensitivity, double)
VOICE_SETTER(setThreshold, inputs_.threshold, double)
VOICE_SETTER(setAttack, inputs_.attack, double)
VOICE_SETTER(setRelease, inputs_.release, double)
VOICE_SETTER(setStaticColors, inputs_.staticColors, bool)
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

namespace {
double orNan(const std::optional<double>& v) {
    return v.value_or(std::numeric_limits<double>::quiet_NaN());
}
std::optional<double> fromNan(double v) {
    return std::isnan(v) ? std::nullopt : std::optional(v);
}
}  // namespace

double VoiceBeamItem::strength() const {
    return orNan(inputs_.strength);
}
double VoiceBeamItem::brightness() const {
    return orNan(inputs_.brightness);
}
double VoiceBeamItem::saturation() const {
    return orNan(inputs_.saturation);
}

void VoiceBeamItem::setOverride(std::optional<double>& field, double v) {
    if (fromNan(v) == field) return;
    field = fromNan(v);
    changed();
}
void VoiceBeamItem::setStrength(double v) {
    setOverride(inputs_.strength, v);
}
void VoiceBeamItem::setBrightness(double v) {
    setOverride(inputs_.brightness, v);
}
void VoiceBeamItem::setSaturation(double v) {
    setOverride(inputs_.saturation, v);
}

void VoiceBeamItem::setSurface(const QVariantMap& surface) {
    if (surface == surfaceMap_) return;
    surfaceMap_ = surface;
    surface_ = VoiceBeamValues::surfaceStyle(surface);
    changed();
}

void VoiceBeamItem::setTuning(const QVariantMap& tuning) {
    if (tuning == tuning_) return;
    tuning_ = tuning;
    changed();
}

void VoiceBeamItem::setMood(const QVariantMap& mood) {
    if (mood == moodMap_) return;
    moodMap_ = mood;
    inputs_.mood = VoiceBeamValues::mood(mood);
    changed();
}

void VoiceBeamItem::setColors(const QVariantList& colors) {
    if (colors == colorsList_) return;
    colorsList_ = colors;
    inputs_.customColors = VoiceBeamValues::colors(colors);
    changed();
}

void VoiceBeamItem::setBandColors(const QVariantMap& colors) {
    if (colors == bandColorsMap_) return;
    bandColorsMap_ = colors;
    inputs_.customBandColors = VoiceBeamValues::bandColors(colors);
    changed();
}

VoiceGeometry VoiceBeamItem::geometry() const {
    return VoiceBeamValues::tuned(VoiceGeometry::resolved(inputs_.type, resolvedTheme()), tuning_);
}

void VoiceBeamItem::setLook(const QString& look) {
    const auto parsed = beamLookFromString(look);
    if (!parsed || *parsed == look_) return;
    look_ = *parsed;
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
    const auto geometry = this->geometry();
    const auto config = driverConfig(inputs_, geometry, theme, reduceMotion_);
    const std::optional<double> frozen = std::isnan(frozenTime_) ? std::nullopt : std::optional(frozenTime_);
    opacity_ = box_.advance(date, reading_, config, size(), inputs_, frozen);
    date_ = date;
    if (look_ != VoiceBeamLook::glow && opacity_ > 0) {
        const auto look = resolveLook(inputs_, geometry, theme);
        VoiceSurfaceLayer::advance(surfaceBox_, look, box_.cached, config, reading_, date, size(), look_, surface_,
                                   inputs_.paused, frozen);
    }
    // Faded out: nothing more to draw until the beam is active again.
    if (!followsClock()) updateClock();
    update();
}

bool VoiceBeamItem::drawsGlow() const {
    if (skipsGlow_ || look_ != VoiceBeamLook::glow || !window()) return false;
    const auto api = window()->rendererInterface()->graphicsApi();
    const bool shaders = QSGRendererInterface::isApiRhiBased(api);
    const bool resources = VoiceGlowNode::shadersAvailable();
    if (!shaders || !resources) {
        static bool logged = false;
        if (!logged) {
            logged = true;
            qCWarning(lcVoiceBeam) << (resources ? "the scene graph draws without shaders"
                                                 : "the glow shader is missing from the resources")
                                   << "- the voice beam shows its band only";
        }
        return false;
    }
    return true;
}

bool VoiceBeamItem::drawsSurfaceGeometry() const {
    if (look_ == VoiceBeamLook::glow || !window()) return false;
    return QSGRendererInterface::isApiRhiBased(window()->rendererInterface()->graphicsApi()) &&
           VoiceSurfaceNode::shadersAvailable();
}

QSGNode* VoiceBeamItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<BeamNode*>(old);
    if (!node) node = new BeamNode;
    const auto clear = [node] {
        node->clearGlow();
        node->clearCanvas();
        node->clearSurface();
    };
    const QSizeF area = size();
    if (opacity_ <= 0 || area.isEmpty()) {
        clear();
        return node;
    }
    // What it draws grows with the beam's size on the screen: with memory short (a process bound, a
    // machine out of it), a frame that cannot be had is skipped, and the next one tried.
    const auto draw = [&] {
        const auto theme = resolvedTheme();
        const auto look = resolveLook(inputs_, geometry(), theme);
        const auto& frame = box_.cached;

        if (drawsGlow()) {
            const auto layers = VoiceGlowLayers::make(look, frame, area, opacity_);
            for (auto*& layer : node->layers)
                if (!layer) node->glow.appendChildNode(layer = new VoiceGlowNode);
            node->layers[0]->update(area, layers.inner);
            node->layers[1]->update(area, layers.stroke);
            node->layers[2]->update(area, layers.bloom, &layers.mask, layers.bloomOpacity, layers.bloomBlur);
        } else {
            node->clearGlow();
        }

        const bool surface = look_ != VoiceBeamLook::glow;
        node->canvasOpacity.setOpacity(surface ? std::clamp(opacity_ * look.strength, 0.0, 1.0) : 1);
        if (surface && drawsSurfaceGeometry()) {
            node->clearCanvas();
            if (!node->surface) node->canvasOpacity.appendChildNode(node->surface = new VoiceSurfaceNode);
            node->surface->update(surfaceBox_.state, VoiceSurfaceLayer::inks(look, frame),
                                  VoiceSurfaceLayer::drawing(look, look_, surface_), area, inputs_.cornerRadius,
                                  window()->effectiveDevicePixelRatio());
            return true;
        }
        node->clearSurface();
        const QImage canvas =
            surface ? VoiceSurfaceLayer::canvas(surfaceBox_.state, VoiceSurfaceLayer::inks(look, frame),
                                                VoiceSurfaceLayer::drawing(look, look_, surface_), area,
                                                inputs_.cornerRadius, window()->effectiveDevicePixelRatio())
                    : VoicePainter::bandCanvas(look, frame, area, inputs_.cornerRadius, opacity_);
        if (canvas.isNull()) return false;
        const bool added = !node->canvas;
        if (added) {
            node->canvas = window()->createImageNode();
            node->canvas->setOwnsTexture(true);
            node->canvas->setFiltering(QSGTexture::Linear);
        }
        node->canvas->setTexture(window()->createTextureFromImage(canvas));
        node->canvas->setRect(QRectF(QPointF(0, 0), area));
        // Only with its texture: the software renderer reads it as soon as the node joins the scene.
        if (added) node->canvasOpacity.appendChildNode(node->canvas);
        return true;
    };
    bool drawn = false;
    try {
        drawn = draw();
    } catch (const std::bad_alloc&) {
    }
    if (!drawn) {
        clear();
        static std::atomic<bool> said{false};
        if (!said.exchange(true))
            qCWarning(lcVoiceBeam) << "there is not enough memory to draw the voice beam; its frames are skipped";
    }
    return node;
}

void VoiceBeamItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (!std::isnan(frozenTime_) && newGeometry.size() != oldGeometry.size()) {
        box_.frozen.reset();  // the frame depends on the size
        surfaceBox_.frozen.reset();
        advance(0);
    }
}

void VoiceBeamItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange) updateClock();
}

void registerTessalineVoiceQml() {
    static const bool registered = [] {
        qmlRegisterType<VoiceBeamItem>("TessalineVoice", 1, 0, "VoiceBeam");
        return true;
    }();
    (void)registered;
}

void registerTessalineVoiceQml(QQmlEngine&) {
    registerTessalineVoiceQml();
}

}  // namespace tessaline::voice

#include "moc_VoiceBeamItem.cpp"
