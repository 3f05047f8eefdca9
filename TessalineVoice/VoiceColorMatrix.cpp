#include "TessalineVoice/VoiceColorMatrix.h"

#include <cmath>
#include <numbers>

namespace tessaline::voice {

std::array<float, 9> voiceColorMatrix(double hue, double brightness, double saturation) {
    const double angle = hue * std::numbers::pi / 180;
    const double c = std::cos(angle), s = std::sin(angle);
    const double h[3][3] = {
        {0.213 + 0.787 * c - 0.213 * s, 0.715 - 0.715 * c - 0.715 * s, 0.072 - 0.072 * c + 0.928 * s},
        {0.213 - 0.213 * c + 0.143 * s, 0.715 + 0.285 * c + 0.140 * s, 0.072 - 0.072 * c - 0.283 * s},
        {0.213 - 0.213 * c - 0.787 * s, 0.715 - 0.715 * c + 0.715 * s, 0.072 + 0.928 * c + 0.072 * s},
    };
    const double sat = saturation;
    const double m[3][3] = {
        {0.213 + 0.787 * sat, 0.715 - 0.715 * sat, 0.072 - 0.072 * sat},
        {0.213 - 0.213 * sat, 0.715 + 0.285 * sat, 0.072 - 0.072 * sat},
        {0.213 - 0.213 * sat, 0.715 - 0.715 * sat, 0.072 + 0.928 * sat},
    };
    std::array<float, 9> out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += m[i][k] * h[k][j] * brightness;
            out[static_cast<std::size_t>(i * 3 + j)] = static_cast<float>(sum);
        }
    return out;
}

}  // namespace tessaline::voice
