#pragma once

#include "TessalineVoice/VoiceBeamBox.h"
#include "TessalineVoice/VoiceSurfaceLayer.h"

#include <QQuickItem>
#include <QVariantList>
#include <memory>

class QQmlEngine;

namespace tessaline {
class ClockSubscription;
}

namespace tessaline::voice {

// The voice beam for QML ("import TessalineVoice" → VoiceBeam): the glow and band, or a field of
// dots or lines, moved by the voice's level and three bands and stepped on the shared animation
// clock while it shows. The glow is the scene graph's shader; where the scene graph has no shaders
// (the software renderer) the band is drawn alone.
class VoiceBeamItem : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY inputsChanged)
    Q_PROPERTY(QVariantList bands READ bands WRITE setBands NOTIFY inputsChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY inputsChanged)
    Q_PROPERTY(bool processing READ processing WRITE setProcessing NOTIFY inputsChanged)
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY inputsChanged)
    Q_PROPERTY(QString theme READ theme WRITE setTheme NOTIFY inputsChanged)
    Q_PROPERTY(bool darkAppearance READ darkAppearance WRITE setDarkAppearance NOTIFY inputsChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY inputsChanged)
    Q_PROPERTY(QString colorVariant READ colorVariant WRITE setColorVariant NOTIFY inputsChanged)
    Q_PROPERTY(QString beamType READ beamType WRITE setBeamType NOTIFY inputsChanged)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY inputsChanged)
    Q_PROPERTY(double maxFrameRate READ maxFrameRate WRITE setMaxFrameRate NOTIFY inputsChanged)
    // NaN: live. A number: the frame for that many seconds of motion, the same every time.
    Q_PROPERTY(double frozenTime READ frozenTime WRITE setFrozenTime NOTIFY inputsChanged)
    Q_PROPERTY(bool skipsGlow READ skipsGlow WRITE setSkipsGlow NOTIFY inputsChanged)
    // "glow", "dots" or "lines".
    Q_PROPERTY(QString look READ look WRITE setLook NOTIFY inputsChanged)
    // The dots and lines looks' style by field name ({"dotShape": "square", "height": 1.4, …}).
    Q_PROPERTY(QVariantMap surface READ surface WRITE setSurface NOTIFY inputsChanged)
    // Geometry fields to replace once the type and theme are resolved ({"glowWidth": 1.2, …}).
    Q_PROPERTY(QVariantMap tuning READ tuning WRITE setTuning NOTIFY inputsChanged)
    // {"valence", "arousal", "confidence"}; empty: no mood.
    Q_PROPERTY(QVariantMap mood READ mood WRITE setMood NOTIFY inputsChanged)
    Q_PROPERTY(double moodStrength READ moodStrength WRITE setMoodStrength NOTIFY inputsChanged)
    // NaN: the type's or theme's own value.
    Q_PROPERTY(double strength READ strength WRITE setStrength NOTIFY inputsChanged)
    Q_PROPERTY(double brightness READ brightness WRITE setBrightness NOTIFY inputsChanged)
    Q_PROPERTY(double saturation READ saturation WRITE setSaturation NOTIFY inputsChanged)
    Q_PROPERTY(double sensitivity READ sensitivity WRITE setSensitivity NOTIFY inputsChanged)
    Q_PROPERTY(double threshold READ threshold WRITE setThreshold NOTIFY inputsChanged)
    Q_PROPERTY(double attack READ attack WRITE setAttack NOTIFY inputsChanged)
    Q_PROPERTY(double release READ release WRITE setRelease NOTIFY inputsChanged)
    Q_PROPERTY(bool staticColors READ staticColors WRITE setStaticColors NOTIFY inputsChanged)
    // Colours laid over the palette, first to last (CSS texts or colours).
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY inputsChanged)
    // {"core", "above", "mid", "below"}: band colours to use instead of the theme's.
    Q_PROPERTY(QVariantMap bandColors READ bandColors WRITE setBandColors NOTIFY inputsChanged)
public:
    explicit VoiceBeamItem(QQuickItem* parent = nullptr);
    ~VoiceBeamItem() override;

    double level() const { return reading_.level; }
    void setLevel(double level);
    QVariantList bands() const;
    void setBands(const QVariantList& bands);
    bool active() const { return inputs_.active; }
    void setActive(bool active);
    bool processing() const { return inputs_.processing; }
    void setProcessing(bool processing);
    bool paused() const { return inputs_.paused; }
    void setPaused(bool paused);
    QString theme() const { return toString(inputs_.theme); }
    void setTheme(const QString& theme);
    bool darkAppearance() const { return darkAppearance_; }
    void setDarkAppearance(bool dark);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);
    QString colorVariant() const { return toString(inputs_.colorVariant); }
    void setColorVariant(const QString& variant);
    QString beamType() const { return toString(inputs_.type); }
    void setBeamType(const QString& type);
    double cornerRadius() const { return inputs_.cornerRadius; }
    void setCornerRadius(double radius);
    double maxFrameRate() const { return maxFrameRate_; }
    void setMaxFrameRate(double rate);
    double frozenTime() const { return frozenTime_; }
    void setFrozenTime(double seconds);
    bool skipsGlow() const { return skipsGlow_; }
    void setSkipsGlow(bool skips);
    QString look() const { return toString(look_); }
    void setLook(const QString& look);
    QVariantMap surface() const { return surfaceMap_; }
    void setSurface(const QVariantMap& surface);
    QVariantMap tuning() const { return tuning_; }
    void setTuning(const QVariantMap& tuning);
    QVariantMap mood() const { return moodMap_; }
    void setMood(const QVariantMap& mood);
    double moodStrength() const { return inputs_.moodStrength; }
    void setMoodStrength(double strength);
    double strength() const;
    void setStrength(double strength);
    double brightness() const;
    void setBrightness(double brightness);
    double saturation() const;
    void setSaturation(double saturation);
    double sensitivity() const { return inputs_.sensitivity; }
    void setSensitivity(double v);
    double threshold() const { return inputs_.threshold; }
    void setThreshold(double v);
    double attack() const { return inputs_.attack; }
    void setAttack(double v);
    double release() const { return inputs_.release; }
    void setRelease(double v);
    bool staticColors() const { return inputs_.staticColors; }
    void setStaticColors(bool v);
    QVariantList colors() const { return colorsList_; }
    void setColors(const QVariantList& colors);
    QVariantMap bandColors() const { return bandColorsMap_; }
    void setBandColors(const QVariantMap& colors);
    // The geometry frames are drawn with: the type's for the resolved theme, then the tuning.
    VoiceGeometry geometry() const;
    const VoiceBeamInputs& inputs() const { return inputs_; }
    const VoiceSurfaceStyle& surfaceStyle() const { return surface_; }

    // One frame at a date (seconds); the clock calls it while the beam shows.
    void advance(double date);
    double opacityNow() const { return opacity_; }
    // Whether frames are drawn with the glow shader (false: band only).
    bool drawsGlow() const;
    // Whether the dots and lines are scene-graph geometry (false: painted into a texture).
    bool drawsSurfaceGeometry() const;
    const VoiceFrame& frame() const { return box_.cached; }
    const VoiceSurfaceBox& surfaceBox() const { return surfaceBox_; }
    bool followsClock() const;

signals:
    void inputsChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void changed();
    // NaN clears an override of the look.
    void setOverride(std::optional<double>& field, double value);
    void updateClock();
    ResolvedVoiceTheme resolvedTheme() const { return resolve(inputs_.theme, darkAppearance_); }

    VoiceBeamInputs inputs_;
    VoiceReading reading_;
    VoiceDriverBox box_;
    VoiceSurfaceBox surfaceBox_;
    VoiceBeamLook look_ = VoiceBeamLook::glow;
    VoiceSurfaceStyle surface_;
    QVariantMap surfaceMap_, tuning_, moodMap_, bandColorsMap_;
    QVariantList colorsList_;
    double date_ = 0;
    std::unique_ptr<tessaline::ClockSubscription> clock_;
    double opacity_ = 0;
    double maxFrameRate_ = 60;
    double frozenTime_;
    bool darkAppearance_ = true;
    bool reduceMotion_ = false;
    bool skipsGlow_ = false;
};

void registerTessalineVoiceQml(QQmlEngine& engine);
// The same, for every engine of the process.
void registerTessalineVoiceQml();

}  // namespace tessaline::voice
