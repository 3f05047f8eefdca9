#pragma once

#include <array>

namespace tessaline::voice {

// Hue rotation (degrees) and brightness first, then saturation, as one row-major 3×3 matrix for
// column colour vectors.
std::array<float, 9> voiceColorMatrix(double hue, double brightness, double saturation);

}  // namespace tessaline::voice
