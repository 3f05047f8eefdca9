#pragma once

#include <vector>

namespace tessaline {

// The geometry of the mark: bars that rise to a peak and settle into an even band, and a lookup
// from a whole-point column to the bar covering it (-1 for none). y grows downwards.
struct MarkWalk {
    struct Bar {
        double x = 0;
        double width = 0;
        double top = 0;
        double bottom = 0;
    };

    std::vector<Bar> bars;
    std::vector<int> index;
    double width = 0;

    MarkWalk(double width, double height, double axis);

    // The bar at column floor(x), or null.
    const Bar* barAt(double x) const;
};

// The blue-to-white ramp at t in 0...1 (clamped), as r, g, b in 0...1.
struct RampColor {
    double r, g, b;
};
RampColor markRamp(double t);
// The strength envelope along a bar.
double markEnvelope(double t);

}  // namespace tessaline
