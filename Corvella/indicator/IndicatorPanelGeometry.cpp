#include "Corvella/indicator/IndicatorPanelGeometry.h"

#include <cmath>

namespace corvella::IndicatorPanelGeometry {

QSizeF fixedSize(PanelLayout layout) {
    switch (layout) {
        case PanelLayout::compact:
            return {180, 48};
        case PanelLayout::preview:
            return {360, 92};
        case PanelLayout::notice:
            return {380, 64};
        case PanelLayout::learned:
            return {0, 48};
    }
    return {180, 48};
}

bool usesNotch(PanelLayout layout, const std::optional<IndicatorScreen>& screen, IndicatorPlacement placement) {
    return layout != PanelLayout::notice && screen && placement == IndicatorPlacement::notch && screen->topInset > 0;
}

QSizeF layoutSize(PanelLayout layout, const std::optional<IndicatorScreen>& screen, IndicatorPlacement placement,
                  double learnedWidth) {
    if (usesNotch(layout, screen, placement)) {
        const QSizeF housing = NotchShape::housingSize(screen);
        const double height = layout == PanelLayout::compact ? housing.height() : housing.height() + 38;
        return {notchIndicatorWidth(housing), height};
    }
    if (layout == PanelLayout::learned) return {learnedWidth, 48};
    return fixedSize(layout);
}

IndicatorPlacement effectivePlacement(IndicatorPlacement placement, PanelLayout layout) {
    return placement == IndicatorPlacement::notch && layout == PanelLayout::notice ? IndicatorPlacement::top
                                                                                   : placement;
}

QPointF origin(IndicatorPlacement placement, const std::optional<QRectF>& caret, const IndicatorScreen& screen,
               QSizeF size) {
    const double w = size.width(), h = size.height();
    const QRectF& frame = screen.frame;
    const QRectF& visible = screen.visible;
    auto bottom = [&] { return QPointF(frame.center().x() - w / 2, visible.bottom() - 8 - h); };
    // With y growing downwards the rules read: the panel's top 12 below the caret; its bottom 8
    // above the visible bottom; its top 8 inside the work area the desktop reports, below any
    // top panel (placed from the screen's edge it would sit over that panel, partly off screen).
    auto top = [&] { return QPointF(frame.center().x() - w / 2, visible.top() + 8); };
    switch (placement) {
        case IndicatorPlacement::caret:
            if (caret) return {caret->center().x() - w / 2, caret->bottom() + 12};
            return bottom();
        case IndicatorPlacement::bottom:
            return bottom();
        case IndicatorPlacement::top:
            return top();
        case IndicatorPlacement::notch:
            if (screen.topInset > 0) return {frame.center().x() - w / 2, frame.top()};
            return top();
    }
    return bottom();
}

QPointF clamp(QPointF p, QSizeF size, IndicatorPlacement placement, const IndicatorScreen& screen) {
    const QRectF& visible = screen.visible;
    double x = p.x(), y = p.y();
    if (x <= visible.left() + 8) x = visible.left() + 8;
    if (visible.right() - size.width() - 8 < x) x = visible.right() - size.width() - 8;
    if (placement == IndicatorPlacement::caret || placement == IndicatorPlacement::bottom) {
        if (y <= visible.top() + 8) y = visible.top() + 8;
        if (visible.bottom() - size.height() - 8 < y) y = visible.bottom() - size.height() - 8;
    }
    return {x, y};
}

QRectF frame(PanelLayout layout, const std::optional<QRectF>& caret, const IndicatorScreen& screen,
             IndicatorPlacement placement, double learnedWidth) {
    const QSizeF size = layoutSize(layout, screen, placement, learnedWidth);
    const IndicatorPlacement effective = effectivePlacement(placement, layout);
    const QPointF at = clamp(origin(effective, caret, screen, size), size, effective, screen);
    return {at, size};
}

int targetScreen(const std::optional<QRectF>& caret, const QList<QRectF>& screenFrames, int activeScreen,
                 int currentScreen) {
    if (caret) {
        for (int i = 0; i < screenFrames.size(); ++i) {
            // A zero-width caret still belongs to the screen it sits on.
            const QRectF probe =
                caret->normalized().adjusted(0, 0, caret->width() > 0 ? 0 : 1, caret->height() > 0 ? 0 : 1);
            if (screenFrames[i].intersects(probe)) return i;
        }
    }
    if (activeScreen >= 0) return activeScreen;
    return currentScreen;
}

bool shouldFollow(const std::optional<QRectF>& lastCaret, const std::optional<QRectF>& newCaret, bool sameScreen) {
    if (!sameScreen) return true;
    if (!newCaret && !lastCaret) return false;
    if (newCaret && lastCaret && std::abs(newCaret->left() - lastCaret->left()) <= 4 &&
        std::abs(newCaret->top() - lastCaret->top()) <= 4)
        return false;
    return true;
}

double learnedUndoWidth(double undoTitleWidth) {
    return std::ceil(undoTitleWidth + 20);
}

double learnedCardWidth(double o, double c, double undoTitleWidth, std::optional<double> visibleWidth, bool pointedAt) {
    const double u = learnedUndoWidth(undoTitleWidth);
    const double total = (pointedAt ? 26 : 0) + (o + 48 + 4 + 10 + 4 + c + 8 + u) + 16;
    if (!visibleWidth) return std::ceil(total);
    return std::ceil(std::min(*visibleWidth - 48, total));
}

}  // namespace corvella::IndicatorPanelGeometry
