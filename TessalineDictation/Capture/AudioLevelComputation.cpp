#include "TessalineDictation/Capture/AudioLevelComputation.h"

#include <algorithm>
#include <cmath>

namespace tessaline::AudioLevelComputation {

const Config Config::defaultConfig{0.7f, 0.005f, 0.999f, 0.04f};

float normalize(float peak, State& state, const Config& config) {
    if (!std::isfinite(peak) || peak < 0) peak = 0;
    float envelope = state.peakEnvelope;
    if (peak > envelope) {
        envelope = envelope + config.peakAttack * (peak - envelope);
    } else {
        envelope = envelope * config.peakDecay;
    }
    state.peakEnvelope = envelope;
    return std::min(config.targetLevel * peak / std::max(config.peakFloor, envelope), 1.0f);
}

}  // namespace tessaline::AudioLevelComputation
