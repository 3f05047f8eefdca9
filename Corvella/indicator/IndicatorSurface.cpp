#include "Corvella/indicator/IndicatorSurface.h"

#include "Corvella/dictation/VoiceSettings.h"
#include "Corvella/indicator/NotchShape.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace corvella {

IndicatorSurface::IndicatorSurface(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &IndicatorSurface::changed, this, [this] { update(); });
}

double IndicatorSurface::scrimOpacity(double scrim, bool carriesGlyph) {
    if (scrim >= 0) return scrim;
    return carriesGlyph ? 0.55 : 0.72;
}

QVariantList IndicatorColors::beam() {
    QVariantList colors;
    for (const BeamRGB& c : voiceBeamPalette(true)) colors.append(QColor::fromRgb(int(c.r), int(c.g), int(c.b)));
    return colors;
}

QVariantMap IndicatorColors::bands() {
    return {{QStringLiteral("core"), QColor(255, 255, 255)},
            {QStringLiteral("above"), QColor(247, 232, 114)},
            {QStringLiteral("mid"), QColor(111, 190, 255)},
            {QStringLiteral("below"), QColor(35, 106, 222)}};
}

std::pair<QColor, QColor> IndicatorSurface::blackFill(bool meetsBezel) {
    const QColor black(0, 0, 0);
    if (meetsBezel) return {black, black};
    return {QColor::fromRgbF(0.08, 0.08, 0.08), black};
}

void IndicatorSurface::paint(QPainter* painter) {
    const QRectF rect(0, 0, width(), height());
    if (rect.isEmpty()) return;
    QPainterPath path;
    if (shape_ == QLatin1String("notch")) {
        NotchShape notch{notchBottomRadius_, notchTopRadius_ >= 0 ? std::optional(notchTopRadius_) : std::nullopt};
        path = notch.path(rect);
    } else {
        const double radius = shape_ == QLatin1String("capsule") ? rect.height() / 2 : cornerRadius_;
        path.addRoundedRect(rect, radius, radius);
    }
    painter->setRenderHint(QPainter::Antialiasing);
    if (material_ == QLatin1String("glass")) {
        // No compositor blur to borrow: a translucent frosted fill stands for the glass.
        painter->fillPath(path, QColor::fromRgbF(0.55, 0.57, 0.62, 0.55));
        painter->fillPath(path, QColor::fromRgbF(0, 0, 0, scrimOpacity(scrim_, carries_ == QLatin1String("glyph"))));
    } else {
        const auto [top, bottom] = blackFill(meetsBezel_);
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        painter->fillPath(path, gradient);
    }
    if (!meetsBezel_) {
        QLinearGradient hairline(rect.topLeft(), rect.bottomLeft());
        hairline.setColorAt(0, IndicatorPalette::hairlineTop());
        hairline.setColorAt(1, IndicatorPalette::hairlineBottom());
        painter->save();
        painter->setClipPath(path);  // only the inner half point of the stroke shows
        painter->strokePath(path, QPen(QBrush(hairline), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter->restore();
    }
}

}  // namespace corvella

#include "moc_IndicatorSurface.cpp"
