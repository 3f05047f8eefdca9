#pragma once

namespace tessaline {

// Turns a buffer's peak into a 0…1 meter level against a slowly moving peak envelope.
namespace AudioLevelComputation {

struct State {
    float peakEnvelope = 0;
};

struct Config {
    float targetLevel;
    float peakAttack;
    float peakDecay;
    float peakFloor;

    static const Config defaultConfig;
};

float normalize(float peak, State& state, const Config& config);

}  // namespace AudioLevelComputation

}  // namespace tessaline
