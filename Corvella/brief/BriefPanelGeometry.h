#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

namespace corvella::BriefPanelGeometry {

// The panel is 400 wide; the card inside it is 332 wide with a transparent margin for its shadow.
inline constexpr int panelWidth = 400;
inline constexpr int initialHeight = 202;
inline constexpr int marginLeft = 34;
inline constexpr int marginTop = 28;
inline constexpr int marginBottom = 42;
inline constexpr int edgeGap = 14;

// Window coordinates here are Qt's (y down). The stored origin is the panel's bottom-left corner with y
// upwards from the bottom of the primary screen, as "x,y" of whole numbers.

// The card's top-right corner 14 below the top and 14 left of the right edge of the visible frame.
QPoint defaultTopLeft(const QRect& visibleFrame);
// The panel height for a card of `cardHeight`: the card and its margins, rounded up.
int fittedHeight(double cardHeight);
// "x,y" for a panel at `topLeft`, each value truncated toward zero.
QString originText(const QPoint& topLeft, int height, int primaryHeight);
// The stored place when it is two numbers and the card's top-left corner lies within 1 of a visible frame.
std::optional<QPoint> rememberedTopLeft(const QString& stored, int height, int primaryHeight,
                                        const QList<QRect>& visibleFrames);

}  // namespace corvella::BriefPanelGeometry
