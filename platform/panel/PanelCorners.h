#pragma once

#include <QMargins>
#include <QRegion>
#include <QSize>
#include <functional>

namespace platform {

// Where a panel's visible rounded plate lies in its window: `inset` from the window's edges, with
// corners of `radius` (a capsule: half the plate's shorter side). Window units, not device pixels.
struct PanelCorners {
    QMargins inset;
    double radius = 0;
    bool isCapsule = false;

    static PanelCorners rounded(double radius, QMargins inset = {}) { return {inset, radius, false}; }
    static PanelCorners capsule(QMargins inset = {}) { return {inset, 0, true}; }

    // The pixels of the plate in a window of `windowSize` units shown at `devicePixelRatio`: those
    // whose centre lies inside the rounded rectangle. Empty when the insets leave nothing.
    QRegion plate(QSize windowSize, double devicePixelRatio = 1) const;

    bool operator==(const PanelCorners&) const = default;
};

// The plate for the window's current state, asked again at each show and resize.
using PanelCornersSource = std::function<PanelCorners()>;

}  // namespace platform
