#pragma once

#include "TessalineVoice/VoiceBand.h"
#include "TessalineVoice/VoiceSurface.h"

#include <QImage>
#include <array>
#include <functional>
#include <optional>

class QPainter;

namespace tessaline::voice {

// A dots or lines surface between frames: the grid, the drive and the dates it was stepped to.
struct VoiceSurfaceBox {
    VoiceSurfaceState state;
    VoiceSurfaceDrive drive;
    std::optional<double> lastDate;
    std::optional<double> frozen;

    void reset();
};

struct VoiceSurfaceInk {
    double r = 0, g = 0, b = 0, a = 0;
    bool operator==(const VoiceSurfaceInk&) const = default;
};

struct VoiceSurfaceColor {
    double r = 0, g = 0, b = 0;
    bool operator==(const VoiceSurfaceColor&) const = default;
};

// How a snapshot is painted.
struct VoiceSurfaceDrawing {
    bool dark = true;
    bool lines = false;
    VoiceLinePattern pattern = VoiceLinePattern::rows;
    bool occlusion = true;
    bool squareDots = false;
    double lineWidth = 1;
};

// Half the side of a square dot per unit of radius: √π / 2, so the square has the round dot's area.
inline constexpr double kSquareDotHalfSide = 0.8862269254527579;

// Dots are painted in 160 buckets (8 per strength step: lobe slots 0…6, then plain grey), each in one
// colour; overlapping dots of one bucket take its colour once.
inline constexpr int kDotBuckets = 160;
struct VoiceDotOrder {
    std::array<int, kDotBuckets + 1> start{};  // bucket b holds order[start[b]] … order[start[b + 1] - 1]
    std::vector<int> order;                    // storage order (back rows first) within each bucket
    std::vector<int> bucketOf;                 // per point, -1 for one not drawn
};

// A line row's horizontal gradient: stops at every q-th point and the last, locations from 0 to 1
// across the row, never decreasing.
struct VoiceLineStop {
    double at;
    VoiceSurfaceInk ink;
};

// The dots and lines looks: steps the surface for one evaluation of the beam and paints it.
namespace VoiceSurfaceLayer {
// Grey inks from faint to strong, one per strength step: light on a dark theme, dark on a light one.
std::array<VoiceSurfaceInk, 20> inkRamp(bool dark);
// 0…19, or -1 for a point too faint to draw.
int strengthStep(double strength);
// A 0…255 colour through a row-major 3 × 3 matrix, clamped to 0…1.
VoiceSurfaceColor applyColorMatrix(const VoiceRGB& color, const std::array<float, 9>& matrix);
// The look's colours, mood-tinted and turned by the frame's colour matrix: lobe k is drawn in ink k.
std::vector<VoiceSurfaceColor> inks(const VoiceResolved& look, const VoiceFrame& frame);

// Live: advances by the time since the last date (at most 0.05 s, none while paused). Frozen:
// replays a fresh surface to the frozen time once, then only redraws.
void advance(VoiceSurfaceBox& box, const VoiceResolved& look, const VoiceFrame& frame,
             const VoiceDriverConfig& driverConfig, const VoiceReading& reading, double date, QSizeF size,
             VoiceBeamLook beamLook, const VoiceSurfaceStyle& style, bool paused, std::optional<double> frozenTime);

VoiceSurfaceDrawing drawing(const VoiceResolved& look, VoiceBeamLook beamLook, const VoiceSurfaceStyle& style);

void sortDots(const VoiceSurfaceState& state, const std::vector<VoiceSurfaceColor>& inks, VoiceDotOrder& out);
VoiceSurfaceInk bucketInk(int bucket, const std::array<VoiceSurfaceInk, 20>& ramp,
                          const std::vector<VoiceSurfaceColor>& inks);

void rowStops(const VoiceSurfaceState& state, int i0, int i1, const std::array<VoiceSurfaceInk, 20>& ramp,
              const std::vector<VoiceSurfaceColor>& inks, bool dark, std::vector<VoiceLineStop>& out);
// The row's stroke width in points.
double rowWidth(const VoiceSurfaceState& state, int i0, double lineWidth);
// The column segments joining the row in `slot` to the one behind it: calls `segment(near, far)`
// with point indices, skipping faint pairs and, when nearer rows hide farther ones, pairs whose near
// point stands above the far one.
void forEachColumn(const VoiceSurfaceState& state, int slot, bool occlusion,
                   const std::function<void(std::size_t near, std::size_t far)>& segment);

void drawSurfaceDots(QPainter& painter, const VoiceSurfaceState& state, const std::vector<VoiceSurfaceColor>& inks,
                     const VoiceSurfaceDrawing& options);
void drawSurfaceLines(QPainter& painter, const VoiceSurfaceState& state, const std::vector<VoiceSurfaceColor>& inks,
                      const VoiceSurfaceDrawing& options);
void render(QPainter& painter, const VoiceSurfaceState& state, const std::vector<VoiceSurfaceColor>& inks,
            const VoiceSurfaceDrawing& options);
// The surface painted at `scale` pixels per point, clipped to the beam's rounded area.
QImage canvas(const VoiceSurfaceState& state, const std::vector<VoiceSurfaceColor>& inks,
              const VoiceSurfaceDrawing& options, QSizeF size, double cornerRadius, double scale);
}  // namespace VoiceSurfaceLayer

}  // namespace tessaline::voice
