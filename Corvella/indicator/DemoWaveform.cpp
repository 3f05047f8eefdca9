#include "Corvella/indicator/DemoWaveform.h"

#include <cmath>

namespace corvella {

double DemoWaveform::barHeight(int index, bool active, double t) {
    if (!active) return 3;
    const double i = index;
    return 3 + 15 * (0.55 + 0.45 * std::sin(1.9 * t + 0.25 * i)) *
                   std::abs(0.6 * std::sin(6.1 * t + 0.7 * i) + 0.4 * std::sin(3.3 * t + 1.19 * i));
}

}  // namespace corvella
