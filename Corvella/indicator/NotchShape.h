#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace corvella {

// What the indicator needs to know about a screen: its frame and visible frame in global
// coordinates (y grows downwards), the top inset that a camera housing takes, and the widths of the
// areas left and right of the housing where the screen reports them.
struct IndicatorScreen {
    QRectF frame;
    QRectF visible;
    double topInset = 0;
    std::optional<double> auxiliaryTopLeftWidth;
    std::optional<double> auxiliaryTopRightWidth;
    bool operator==(const IndicatorScreen&) const = default;
};

// The outline of the notch presentation: a body hanging from the top edge with flared top corners
// and rounded bottom corners.
struct NotchShape {
    double bottomRadius = 12;
    std::optional<double> topRadius;  // none: a quarter of the rectangle's height

    QPainterPath path(const QRectF& rect) const;

    // The camera housing's size, 7 % wider than the gap between the auxiliary areas; 190 x 32 when
    // the screen has no housing (no top inset, no areas, or no gap).
    static QSizeF housingSize(const std::optional<IndicatorScreen>& screen);
    // The housing scaled so that a whole notch indicator around it is exactly `width` wide.
    static QSizeF housingSize(const std::optional<IndicatorScreen>& screen, double width);
    static constexpr QSizeF fallbackHousing() { return {190, 32}; }
};

// A notch indicator around a housing: housing width + 2 x (0.25 x housing height + 6 + 42 + 5).
double notchIndicatorWidth(QSizeF housing);

}  // namespace corvella
