#pragma once

#include "TessalineVoice/VoiceSurfaceLayer.h"

#include <cstdint>
#include <vector>

namespace tessaline::voice {

// One corner of the square a dot is drawn in. The shader covers the dot with its own colour and
// adds only what the listed dots of the same bucket, drawn before it, left uncovered: a bucket's
// overlapping dots take its colour once, as one filled path does.
struct VoiceDotVertex {
    float x, y;
    float cx, cy, radius, square;
    std::uint8_t r, g, b, a;      // the bucket's colour, not premultiplied
    float ox[4], oy[4], orad[4];  // unused entries have a negative radius
};

// One vertex of a stroke: the row's gradient at this point, premultiplied.
struct VoiceLineVertex {
    float x, y;
    std::uint8_t r, g, b, a;
    // In pixels: the signed distance across the stroke, half its width, and how far the vertex lies
    // above the lines of nearer rows (negative: hidden below them).
    float across, half, margin, unused;
};

// The dots or lines of a surface snapshot as triangles for the scene graph, in painting order.
class VoiceSurfaceMesh {
public:
    static constexpr int kOverlaps = 4;

    void build(const VoiceSurfaceState& state, const std::vector<VoiceSurfaceColor>& inks,
               const VoiceSurfaceDrawing& options, double pixelsPerPoint);

    std::vector<VoiceDotVertex> dots;
    std::vector<VoiceLineVertex> lines;
    std::vector<std::uint32_t> indices;
    // Earlier overlapping dots of a bucket beyond the first kOverlaps nearest: where they meet the
    // dot, the bucket's colour is laid twice.
    int droppedOverlaps = 0;

private:
    void buildDots(const VoiceSurfaceState& state, const std::vector<VoiceSurfaceColor>& inks,
                   const VoiceSurfaceDrawing& options, double pixelsPerPoint);
    void buildLines(const VoiceSurfaceState& state, const std::vector<VoiceSurfaceColor>& inks,
                    const VoiceSurfaceDrawing& options, double pixelsPerPoint);

    // Scratch kept between frames so a frame allocates nothing once sizes settle.
    VoiceDotOrder sorted_;
    std::vector<int> cellHead_, cellNext_, touched_;
    std::vector<float> envelope_;
    std::vector<VoiceLineStop> stops_;
    std::vector<VoiceLineVertex> rowVertices_;
    std::vector<std::uint32_t> rowIndices_;
    struct SlotRange {
        std::size_t v0 = 0, v1 = 0, i0 = 0, i1 = 0;
    };
    std::vector<SlotRange> slots_;
};

}  // namespace tessaline::voice
