#pragma once

#include "TessalineVoice/VoiceDriver.h"

#include <QString>
#include <optional>
#include <vector>

namespace tessaline::voice {

enum class VoiceBeamLook { glow, dots, lines };
enum class VoiceDotShape { round, square };
enum class VoiceLinePattern { rows, columns, grid };
QString toString(VoiceBeamLook look);
QString toString(VoiceDotShape shape);
QString toString(VoiceLinePattern pattern);
std::optional<VoiceBeamLook> beamLookFromString(const QString& raw);
std::optional<VoiceDotShape> dotShapeFromString(const QString& raw);
std::optional<VoiceLinePattern> linePatternFromString(const QString& raw);

// How a dots or lines surface is shaped; the surface works on the clamped copy.
struct VoiceSurfaceStyle {
    double height = 1, curve = 1, tail = 0, tailPosition = 0.6, tailCurve = 2.4, fade = 0.2;
    bool seeThrough = false;
    double dotSize = 1, dotGap = 1;
    VoiceDotShape dotShape = VoiceDotShape::round;
    double lineWidth = 1, lineGap = 1;
    VoiceLinePattern linePattern = VoiceLinePattern::rows;
    double texture = 0.6, gravity = 1;
    bool operator==(const VoiceSurfaceStyle&) const = default;

    // Every number within its range; a value that is not a number becomes the lower bound.
    VoiceSurfaceStyle clamped() const;
};

// The surface's per-frame inputs, from one voice reading.
struct VoiceSurfaceFrame {
    double cw = 0, ch = 0;
    std::vector<double> lobeX, lobeL;
    double w = 1, lift = 0, glow = 0, t = 0, dt = 0, drift = 0;
};

// A fast loudness envelope with a fixed 30 ms fall, and the drift of the surface ripple.
struct VoiceSurfaceDrive {
    double t = 0, fast = 0;
    double fastBands[3] = {0, 0, 0};
    double drift = 0;

    VoiceSurfaceFrame step(const VoiceDriverConfig& config, const std::optional<std::vector<double>>& bands,
                           const VoiceFrame& frame, double dt, double level, double cw, double ch);
};

// What the surface takes of the resolved geometry and driver configuration.
struct VoiceSurfaceLook {
    double scale = 1, glowWidth = 1, rangeHeight = 1, reach = 1;
    bool reducedMotion = false;
};

// The surface's on-screen height for a canvas height.
double surfaceHeight(double scale, const VoiceSurfaceStyle& clampedStyle, double ch);

// The surface's point grid: rows receding from the front (m = 0) to the far edge at depth D.
struct VoiceSurfaceState {
    QString key;
    double depth = 1, hillZ = 0, persp = 0;
    int n = 0;
    std::vector<double> gx, gz;
    std::vector<int> row;
    std::vector<double> seed;
    int rows = 0;
    std::vector<double> rowZ;
    std::vector<int> rowStart, rowFirst;
    int colEvery = 1;
    std::vector<double> h, v, px, py, ps, pr, pl;
    std::vector<int> lobeOf;
    std::vector<double> rowDepth;

    void buildDots(double width, double gap, double height);
    void buildLines(int colEvery, double width, double rowGap, double step, double height);
    // Rebuilds the grid when the layout for this canvas and style differs from the current one;
    // returns whether it did.
    bool chooseLayout(double scale, const VoiceSurfaceStyle& clampedStyle, bool lines, double cw, double ch);
    // One frame: the layout, the lift each lobe asks of each point, rise and fall under gravity
    // (nothing moves when F.dt is 0), smoothing along line rows, and the projection onto the canvas.
    void advance(bool lines, const VoiceSurfaceLook& look, const VoiceSurfaceStyle& clampedStyle,
                 const VoiceSurfaceFrame& F);

private:
    void finishBuild(double height);
};

// The tilt of the surface plane towards the viewer: sin 0.4.
inline constexpr double kSurfaceTilt = 0.3894183423086505;

// Smooth value noise in [0, 1) over a 64 × 64 table that wraps both ways.
double voiceSurfaceNoise(double x, double y);
// The number with exactly `digits` digits after the point.
QString fixedText(double value, int digits);

}  // namespace tessaline::voice
