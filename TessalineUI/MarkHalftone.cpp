#include "TessalineUI/MarkHalftone.h"

#include "TessalineUI/MarkWalk.h"

#include <QPainter>
#include <cmath>
#include <numbers>

namespace tessaline {

MarkHalftone::MarkHalftone(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
    connect(this, &MarkHalftone::changed, this, [this] { update(); });
}

void MarkHalftone::paint(QPainter* painter) {
    draw(painter, width(), height(), cell_, angle_, gain_, axis_);
}

int MarkHalftone::draw(QPainter* painter, double w, double h, double cell, double angleDegrees, double gain,
                       double axis) {
    if (w <= 1 || h <= 1) return 0;
    const MarkWalk walk(w, h, axis);
    const double s = 2 * cell;
    if (!(s > 0)) return 0;
    const int n = static_cast<int>(std::ceil((w + h) / s)) + 2;
    const double theta = angleDegrees * std::numbers::pi / 180;
    const double cs = std::cos(theta), sn = std::sin(theta);
    int dots = 0;
    if (painter) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
    }
    for (int i = -n; i <= n; ++i) {
        for (int j = -n; j <= n; ++j) {
            const double x = w / 2 + s * (i * cs - j * sn);
            const double y = h / 2 + s * (i * sn + j * cs);
            if (!(x >= 0 && x < w && y > -s && y < h + s)) continue;
            const auto* bar = walk.barAt(x);
            if (!bar || y < bar->top || y > bar->bottom) continue;
            const double t = (y - bar->top) / (bar->bottom - bar->top);
            const RampColor c = markRamp(t);
            const double luma = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
            const double p = std::min(luma * markEnvelope(t) * gain, 1.0);
            if (p <= 0.03) continue;
            ++dots;
            if (!painter) continue;
            const double r = s * std::sqrt(p) * 0.31;
            QColor color = QColor::fromRgbF(c.r, c.g, c.b);
            color.setAlphaF(std::min(0.35 + 0.65 * p, 1.0));
            painter->setBrush(color);
            painter->drawEllipse(QPointF(x, y), r, r);
        }
    }
    return dots;
}

}  // namespace tessaline

#include "moc_MarkHalftone.cpp"
