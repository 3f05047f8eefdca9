#pragma once

#include "Corvella/indicator/IndicatorPlacement.h"
#include "Corvella/indicator/NotchShape.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>

namespace corvella {

// What the panel is sized for.
enum class PanelLayout { learned, compact, preview, notice };

// The panel's sizing and placing rules, free of windows so that they can be checked alone.
// Rectangles are in global coordinates with y growing downwards.
namespace IndicatorPanelGeometry {

// The fixed size of a layout (the learned card's width is measured, see learnedWidth).
QSizeF fixedSize(PanelLayout layout);

// The panel size: the notch size in the notch placement of a screen with a housing (not for a
// notice), else the learned card's measured width x 48, else the layout's fixed size.
QSizeF layoutSize(PanelLayout layout, const std::optional<IndicatorScreen>& screen, IndicatorPlacement placement,
                  double learnedWidth);

// Where the panel's top-left corner goes before clamping.
QPointF origin(IndicatorPlacement placement, const std::optional<QRectF>& caret, const IndicatorScreen& screen,
               QSizeF size);

// Keeps the panel 8 points inside the visible frame: x always, y for the caret and bottom placements
// (the top placement is inside it already).
QPointF clamp(QPointF origin, QSizeF size, IndicatorPlacement placement, const IndicatorScreen& screen);

// The placement used for the origin: a notice in the notch goes to the top.
IndicatorPlacement effectivePlacement(IndicatorPlacement placement, PanelLayout layout);

// Whether the notch form applies: the notch placement on a screen with a housing, not for a notice.
bool usesNotch(PanelLayout layout, const std::optional<IndicatorScreen>& screen, IndicatorPlacement placement);

// The whole frame for a layout, caret and screen.
QRectF frame(PanelLayout layout, const std::optional<QRectF>& caret, const IndicatorScreen& screen,
             IndicatorPlacement placement, double learnedWidth);

// The screen for a caret: the first whose frame intersects it, else the active one, else the
// panel's current one; -1 for none.
int targetScreen(const std::optional<QRectF>& caret, const QList<QRectF>& screenFrames, int activeScreen,
                 int currentScreen);

// Whether a new caret reading should move a visible panel: always to another screen; on the same
// screen only when it moved more than 4 points in x or y.
bool shouldFollow(const std::optional<QRectF>& lastCaret, const std::optional<QRectF>& newCaret, bool sameScreen);

// The learned card's width from the widths of its texts (regular and semibold 12-point faces) and of
// "Undo"; capped at the visible width minus 48 when a screen is known; rounded up.
double learnedUndoWidth(double undoTitleWidth);
double learnedCardWidth(double originalWidth, double correctedWidth, double undoTitleWidth,
                        std::optional<double> visibleWidth, bool pointedAt);

}  // namespace IndicatorPanelGeometry

}  // namespace corvella
