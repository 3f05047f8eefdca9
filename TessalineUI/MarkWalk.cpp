#include "TessalineUI/MarkWalk.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tessaline {

MarkWalk::MarkWalk(double w, double h, double axis) : width(w) {
    const double c = h * axis;
    const double v = 0.095 * h;
    const double b1 = c - 0.55 * v;
    const double b2 = c + 0.45 * v;
    if (w > 0) {
        double x = 0;
        while (x < w) {
            const double g = x / w;
            const double e = std::clamp((g - 0.1) / 0.52, 0.0, 1.0);
            double f;
            if (g <= 0)
                f = 0;
            else if (g >= 0.56)
                f = 1;
            else {
                const double hh = g / 0.56;
                f = hh * hh * (3 - 2 * hh);
            }
            const double hc = std::min(g / 0.56, 1.0);
            const double bw = 32.4 * e + 1.8;
            if (w < x + bw / 2) break;
            const double t0 = c - 0.42 * h *
                                      (0.78 * std::exp(-std::pow(hc - 0.42, 2) / 0.06845) + 0.12 +
                                       0.11 * std::exp(-std::pow(hc - 0.63, 2) / 0.0162));
            const double top = t0 + f * (b1 - t0);
            const double b0 = c + 0.3 * h * (0.3 * std::exp(-std::pow(hc - 0.5, 2) / 0.0968) + 0.1);
            const double bottom = std::max(b0 + f * (b2 - b0), top + 1);
            bars.push_back({x, bw, top, bottom});
            x += bw / (0.4 * e + 0.43);
        }
    }
    const int n = std::max(1, static_cast<int>(std::ceil(std::max(w, 0.0))) + 1);
    index.assign(n, -1);
    for (int i = 0; i < static_cast<int>(bars.size()); ++i) {
        const auto& bar = bars[i];
        const int from = std::max(0, static_cast<int>(std::floor(bar.x - bar.width / 2)));
        const int to = std::min(n - 1, static_cast<int>(std::ceil(bar.x + bar.width / 2)));
        for (int col = from; col <= to; ++col) index[col] = i;
    }
}

const MarkWalk::Bar* MarkWalk::barAt(double x) const {
    if (!(x >= 0)) return nullptr;
    const auto col = static_cast<std::size_t>(x);
    if (col >= index.size() || index[col] < 0) return nullptr;
    return &bars[index[col]];
}

RampColor markRamp(double t) {
    struct Stop {
        double at;
        RampColor color;
    };
    static constexpr std::array<Stop, 8> stops = {{{0, {0.118, 0.314, 0.635}},
                                                   {0.14, {0.18, 0.435, 0.847}},
                                                   {0.34, {0.298, 0.608, 0.933}},
                                                   {0.52, {0.722, 0.871, 1.0}},
                                                   {0.6, {1.0, 1.0, 1.0}},
                                                   {0.68, {0.498, 0.706, 0.961}},
                                                   {0.82, {0.165, 0.337, 0.769}},
                                                   {1.0, {0.039, 0.11, 0.333}}}};
    if (t <= stops.front().at) return stops.front().color;
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].at) {
            const auto& a = stops[i - 1];
            const auto& b = stops[i];
            const double k = (t - a.at) / (b.at - a.at);
            return {a.color.r + k * (b.color.r - a.color.r), a.color.g + k * (b.color.g - a.color.g),
                    a.color.b + k * (b.color.b - a.color.b)};
        }
    }
    return stops.back().color;
}

double markEnvelope(double t) {
    static constexpr std::array<std::pair<double, double>, 7> points = {
        {{0, 0}, {0.1, 0.4}, {0.28, 0.92}, {0.6, 1.0}, {0.8, 0.92}, {0.93, 0.38}, {1.0, 0}}};
    if (t <= 0 || t > 1) return 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (t <= points[i].first) {
            const auto& [x0, y0] = points[i - 1];
            const auto& [x1, y1] = points[i];
            return y0 + (t - x0) / (x1 - x0) * (y1 - y0);
        }
    }
    return 0;
}

}  // namespace tessaline
