#pragma once

#include "TessalineVoice/VoiceBand.h"

#include <array>
#include <vector>

namespace tessaline::voice {

// What one layer hands the glow shader, in the shader's argument order.
struct VoiceGlowCall {
    std::array<float, 2> origin{0, 0};
    std::array<float, 2> size{0, 0};
    float radius = 0;
    float one = 1;
    float mode = 0;  // 1 inner, 0 stroke, 2 bloom, 3 the bloom's mask
    float parameter = 0;
    std::vector<float> shape;
    std::vector<float> lobes;  // records of 13 values: x, y, width, height, r, g, b, three (position, value) pairs
    std::array<float, 9> matrix{};
    std::vector<float> shadow;
    float opacity = 1;
};

// The glow look's soft light: three layers, back to front, and the mask the bloom is seen through.
struct VoiceGlowLayers {
    VoiceGlowCall inner, stroke, bloom, mask;
    double bloomBlur = 0.5;   // points
    double bloomOpacity = 0;  // the bloom carries its opacity as the layer's, not the shader's

    static VoiceGlowLayers make(const VoiceResolved& look, const VoiceFrame& frame, QSizeF size, double fadeIn);
};

inline constexpr int kGlowLobeRecordSize = 13;
// A lobe list holds the core record and the seven lobes at most.
inline constexpr int kGlowMaxLobeRecords = 8;

// Where the lobes' light has fallen to nothing, from the geometry's softness.
double glowFalloff(double softness);

}  // namespace tessaline::voice
