#include "TessalineVoice/VoiceBand.h"

#include <algorithm>
#include <cmath>

namespace tessaline::voice {

std::vector<VoiceRGB> VoiceResolved::moodColors(double valence, double arousal, double amount) const {
    if (amount <= 0.001) return colors;
    const auto target = moodPalette.colors(valence, arousal, theme);
    std::vector<VoiceRGB> out;
    out.reserve(colors.size());
    for (std::size_t i = 0; i < colors.size(); ++i)
        out.push_back(colors[i].mixed(target[i % 7], std::min(amount, 1.0)));
    return out;
}

VoiceBandPalette VoiceResolved::moodBandColors(double valence, double arousal, double amount) const {
    if (amount <= 0.001) return bandColors;
    const auto target = moodPalette.colors(valence, arousal, theme);
    const double t = std::min(amount * 0.75, 1.0);
    return {bandColors.core, bandColors.above.mixed(target[1], t), bandColors.mid.mixed(target[0], t),
            bandColors.below.mixed(target[2], t)};
}

VoiceBandCurve::Frame VoiceBandCurve::Frame::from(const VoiceFrame& f) {
    return {f.cx, f.w, f.h, f.maskWidth, f.lift, f.bendAmount, f.level, f.morph};
}

double VoiceBandCurve::bell(double x, double p, double sigma, double skew) {
    const double k = x < 0 ? -skew : skew;
    const double s = std::max(sigma * (1 + k), 0.05);
    const double e = std::exp(-std::pow(1 / s, p));
    const double v = (std::exp(-std::pow(std::abs(x) / s, p)) - e) / (1 - e);
    return std::max(v, 0.0);
}

double VoiceBandCurve::tailLift(double x, double edge, double lift, double position, double curve) {
    if (lift <= 0 || edge <= 0) return 0;
    const double f = position >= 0 ? edge * std::min(position, 0.98) : 0;
    if (x <= f) return 0;
    double u = edge - f >= 1 ? (x - f) / (edge - f) : x - f;
    u = std::min(u, 1.0);
    return lift * std::pow(u, std::max(curve, 0.5));
}

double VoiceBandCurve::paintedRadius(double r, double width, double height) {
    return std::max(0.0, std::min({r, width / 2, height / 2}));
}

double VoiceBandCurve::cornerLift(double x, double width, double radius, double influence) {
    if (radius <= 0) return 0;
    return VoiceDriver::cornerRise(std::min(width - x, x) - influence, radius);
}

std::vector<QPointF> VoiceBandCurve::points(const VoiceGeometry& g, const Frame& F, QSizeF size, double cornerRadius) {
    const double W = size.width(), H = size.height();
    const double c = std::min(F.corner * 4, 1.0);
    const double T = g.bandTail * (1 - c * c * (3 - 2 * c));
    const double A =
        std::min((g.rangeHeight * ceilingHeight * F.h + F.lift) * g.bandPosition, H * 0.82 * std::min(g.scale, 1.0));
    const double L = F.maskWidth * F.w * g.rangeWidth * ceilingHalfWidth;
    const double X = W / 2 + F.w * F.cx;
    const double P = paintedRadius(cornerRadius, W, H);
    const bool tails = T > 0.001;
    const double u = tails ? g.bandTailOverflow : 0;
    const double start = tails ? -u : X - L, end = tails ? W + u : X + L;
    std::vector<QPointF> out;
    out.reserve(samples + 1);
    for (int i = 0; i <= samples; ++i) {
        const double x = start + (end - start) * i / samples;
        const double o = x - X;
        const double n = std::clamp(L >= 1 ? o / L : o, -1.0, 1.0);
        const double b = bell(n, g.bandCurve, g.bandSpread, g.bandSkew);
        const double E = x < X ? X + u : W - X + u;
        const double t = tailLift(std::abs(o), E, T, g.bandTailPosition, g.bandTailCurve);
        const double k = F.corner * cornerLift(x, W, P, 0);
        out.emplace_back(x, H - g.bandOffset - A * (b + t) - k);
    }
    return out;
}

std::vector<std::pair<double, double>> coreLightStops(double coreLight) {
    const double f = std::clamp(coreLight, 0.0, 3.0);
    const double m = std::clamp(f - 1, 0.0, 1.0), n = std::clamp(f - 2, 0.0, 1.0);
    return {{0, 1},
            {(27 * n + 45 * m) / 100, 1},
            {(15 * n + 25 * m + 40) / 100, std::min(0.1 * n + 0.35 * m + 0.55, 1.0)},
            {(8 * n + 14 * m + 72) / 100, 0}};
}

VoiceRGB recoloured(const VoiceRGB& c, const std::array<float, 9>& m) {
    auto channel = [&](int i) {
        return std::clamp(m[i * 3] * c.r + m[i * 3 + 1] * c.g + m[i * 3 + 2] * c.b, 0.0, 255.0);
    };
    return {channel(0), channel(1), channel(2)};
}

}  // namespace tessaline::voice
