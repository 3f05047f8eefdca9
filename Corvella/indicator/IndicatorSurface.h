#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>

namespace corvella {

// The plate behind the indicator and other indicator-style views: an opaque dark plate with a faint
// top-lit gradient, or glass darkened by a scrim, edged with a hairline unless it meets the bezel.
// Shapes: "rounded" (radius 16 by default), "capsule" and "notch".
class IndicatorSurface : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString shape MEMBER shape_ NOTIFY changed)
    Q_PROPERTY(double cornerRadius MEMBER cornerRadius_ NOTIFY changed)
    Q_PROPERTY(double notchBottomRadius MEMBER notchBottomRadius_ NOTIFY changed)
    Q_PROPERTY(double notchTopRadius MEMBER notchTopRadius_ NOTIFY changed)  // negative: a quarter of the height
    Q_PROPERTY(QString material MEMBER material_ NOTIFY changed)
    Q_PROPERTY(QString carries MEMBER carries_ NOTIFY changed)  // "type" or "glyph"
    Q_PROPERTY(bool meetsBezel MEMBER meetsBezel_ NOTIFY changed)
    Q_PROPERTY(double scrim MEMBER scrim_ NOTIFY changed)  // negative: the default for `carries`
public:
    explicit IndicatorSurface(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    // The scrim over glass: the given one, else 0.55 for a glyph and 0.72 for text.
    static double scrimOpacity(double scrim, bool carriesGlyph);
    // Top and bottom of the black plate: black 8 % toward white over black, flat black at the bezel.
    static std::pair<QColor, QColor> blackFill(bool meetsBezel);

signals:
    void changed();

private:
    QString shape_ = QStringLiteral("rounded");
    double cornerRadius_ = 16;
    double notchBottomRadius_ = 12;
    double notchTopRadius_ = -1;
    QString material_ = QStringLiteral("black");
    QString carries_ = QStringLiteral("glyph");
    bool meetsBezel_ = false;
    double scrim_ = -1;
};

// The voice beam's colours on the indicator and its previews, for QML (`IndicatorColors.beam`):
// the app's palette for a dark plate, and the band colours.
class IndicatorColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList beam READ beam CONSTANT)
    Q_PROPERTY(QVariantMap bands READ bands CONSTANT)
public:
    using QObject::QObject;
    static QVariantList beam();
    static QVariantMap bands();
};

// Fixed colours of the indicator plates.
namespace IndicatorPalette {
inline QColor text() {
    return QColor::fromRgbF(1, 1, 1, 0.85);
}
inline QColor badgeFill() {
    return QColor::fromRgbF(1, 1, 1, 0.78);
}
inline QColor badgeStroke() {
    return QColor::fromRgbF(1, 1, 1, 0.7);
}
inline QColor badgeText() {
    return QColor::fromRgbF(0, 0, 0, 0.88);
}
inline QColor hairlineTop() {
    return QColor::fromRgbF(1, 1, 1, 0.44);
}
inline QColor hairlineBottom() {
    return QColor::fromRgbF(1, 1, 1, 0.38);
}
}  // namespace IndicatorPalette

}  // namespace corvella
