#include "Corvella/settings/MiniDesktopLayout.h"

#include <algorithm>

namespace corvella {

MiniDesktopLayout::Geometry MiniDesktopLayout::compute(const QString& placement, const QString& display, double width,
                                                       bool notchScreen) {
    Geometry g;
    const double w = width;
    const double h = w / 1.6;
    g.height = h;
    g.cornerRadius = h * 0.09;
    g.menuBar = h * 0.1;
    const bool builtIn = display == u"builtIn";
    g.menuHousing = builtIn && notchScreen;
    g.window = QRectF(w * 0.19, h * 0.29, w * 0.62, h * 0.5);
    g.line = std::max(g.window.height() * 0.055, 1.0);
    // The caret stands just after the end of the third, shortest line.
    const double caretHeight = 2.6 * g.line;
    const double caretLeft = g.window.x() + g.window.width() * 0.09 + g.window.width() * 0.34 + g.line * 0.9;
    const double caretMidY = g.window.y() + g.window.height() * 0.34 + 2 * 2.8 * g.line;
    g.caret = QRectF(caretLeft, caretMidY - caretHeight / 2, std::max(g.line / 2, 0.75), caretHeight);
    g.miniatureWidth = w * 0.5;
    g.pillHeight = g.miniatureWidth * 8 / 45;
    const double margin = h * 0.035;
    const double hm = g.pillHeight;

    if (g.menuHousing && placement == u"notch") {
        g.housing = QSizeF(w * 0.19, h * 0.1);
        g.centre = QPointF(w / 2, h * 0.05);
    } else if (placement == u"caret") {
        g.centre = QPointF(g.caret.center().x(), g.caret.bottom() + margin + hm / 2);
    } else if (placement == u"top" && g.menuHousing) {
        g.centre = QPointF(w / 2, g.menuBar + hm / 2);
    } else if (placement == u"bottom") {
        g.centre = QPointF(w / 2, h - margin - hm / 2);
    } else {
        g.centre = QPointF(w / 2, hm / 2);
    }
    return g;
}

}  // namespace corvella

#include "moc_MiniDesktopLayout.cpp"
