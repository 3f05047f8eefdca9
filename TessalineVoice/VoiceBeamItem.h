#pragma once

#include "TessalineVoice/VoiceBeamBox.h"

#include <QQuickPaintedItem>
#include <QVariantList>
#include <memory>

class QQmlEngine;

namespace tessaline {
class ClockSubscription;
}

namespace tessaline::voice {

// The voice beam for QML ("import TessalineVoice" → VoiceBeam): the glow and band of the voice's
// level and three bands, stepped on the shared animation clock while it shows.
class VoiceBeamItem : public QQuickPaintedItem {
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

    void paint(QPainter* painter) override;

    // One frame at a date (seconds); the clock calls it while the beam shows.
    void advance(double date);
    double opacityNow() const { return opacity_; }
    const VoiceFrame& frame() const { return box_.cached; }
    bool followsClock() const;

signals:
    void inputsChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void changed();
    void updateClock();
    ResolvedVoiceTheme resolvedTheme() const { return resolve(inputs_.theme, darkAppearance_); }

    VoiceBeamInputs inputs_;
    VoiceReading reading_;
    VoiceDriverBox box_;
    std::unique_ptr<tessaline::ClockSubscription> clock_;
    double opacity_ = 0;
    double maxFrameRate_ = 60;
    double frozenTime_;
    bool darkAppearance_ = true;
    bool reduceMotion_ = false;
    bool skipsGlow_ = false;
};

void registerTessalineVoiceQml(QQmlEngine& engine);

}  // namespace tessaline::voice
