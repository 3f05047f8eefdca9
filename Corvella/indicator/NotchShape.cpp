#include "Corvella/indicator/NotchShape.h"

namespace corvella {

double notchIndicatorWidth(QSizeF housing) {
    return housing.width() + 2 * (0.25 * housing.height() + 6 + 42 + 5);
}

QPainterPath NotchShape::path(const QRectF& rect) const {
    const double r = topRadius.value_or(0.25 * rect.height());
    const double b = bottomRadius;
    const double minX = rect.left(), maxX = rect.right(), minY = rect.top(), maxY = rect.bottom();
    QPainterPath p;
    p.moveTo(minX, minY);
    p.quadTo(minX + r, minY, minX + r, minY + r);
    p.lineTo(minX + r, maxY - b);
    p.quadTo(minX + r, maxY, minX + r + b, maxY);
    p.lineTo(maxX - r - b, maxY);
    p.quadTo(maxX - r, maxY, maxX - r, maxY - b);
    p.lineTo(maxX - r, minY + r);
    p.quadTo(maxX - r, minY, maxX, minY);
    p.closeSubpath();
    return p;
}

QSizeF NotchShape::housingSize(const std::optional<IndicatorScreen>& screen) {
    if (!screen || !(screen->topInset > 0) || !screen->auxiliaryTopLeftWidth || !screen->auxiliaryTopRightWidth)
        return fallbackHousing();
    const double gap = screen->frame.width() - *screen->auxiliaryTopLeftWidth - *screen->auxiliaryTopRightWidth;
    if (!(gap > 0)) return fallbackHousing();
    return {gap * 1.07, screen->topInset};
}

QSizeF NotchShape::housingSize(const std::optional<IndicatorScreen>& screen, double width) {
    const QSizeF housing = housingSize(screen);
    const double scale = width / notchIndicatorWidth(housing);
    return housing * scale;
}

}  // namespace corvella
