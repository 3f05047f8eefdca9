#pragma once

#include "TessalineVoice/VoiceColors.h"
#include "TessalineVoice/VoiceDriver.h"
#include "TessalineVoice/VoiceGeometry.h"

#include <QPointF>
#include <QSizeF>
#include <vector>

namespace tessaline::voice {

// Everything the drawing layers share for one frame.
struct VoiceResolved {
    VoiceGeometry geometry = VoiceGeometry::defaults();
    ResolvedVoiceTheme theme = ResolvedVoiceTheme::dark;
    std::vector<VoiceRGB> colors;
    VoiceBandPalette bandColors;
    double brightness = 1, saturation = 1, strokeOpacity = 1, innerOpacity = 1, bloomOpacity = 1, strength = 1;
    double radius = 0;
    bool isMono = false;
    VoiceMoodPalette moodPalette = VoiceMoodPalette::standard();

    std::vector<VoiceRGB> moodColors(double valence, double arousal, double amount) const;
    VoiceBandPalette moodBandColors(double valence, double arousal, double amount) const;
};

// The bright band's curve: a skewed bell around the voice's centre, with tails to the sides and
// dips into rounded corners.
namespace VoiceBandCurve {
inline constexpr double ceilingHalfWidth = 170.0;
inline constexpr double ceilingHeight = 64.0;
inline constexpr int samples = 56;

struct Frame {
    double cx = 0, w = 1, h = 1, maskWidth = 1, lift = 0, strength = 0, level = 0, corner = 0;
    static Frame from(const VoiceFrame& frame);
};

double bell(double x, double p, double sigma, double skew);
double tailLift(double x, double edge, double lift, double position, double curve);
double paintedRadius(double r, double width, double height);
double cornerLift(double x, double width, double radius, double influence);
// 57 points in increasing x, y growing downwards.
std::vector<QPointF> points(const VoiceGeometry& geometry, const Frame& frame, QSizeF size, double cornerRadius);
}  // namespace VoiceBandCurve

// The core light's gradient stops for a core light strength: (position, opacity of white).
std::vector<std::pair<double, double>> coreLightStops(double coreLight);

// Row-major matrix applied to a colour, clamped to 0…255.
VoiceRGB recoloured(const VoiceRGB& c, const std::array<float, 9>& m);

}  // namespace tessaline::voice
