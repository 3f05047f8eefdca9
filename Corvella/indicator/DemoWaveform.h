#pragma once

namespace corvella {

// The bars of the onboarding's dictation demonstration.
struct DemoWaveform {
    // Bar i's height in points at time t: lively and uneven while active (3 to 18), a stub otherwise.
    static double barHeight(int index, bool active, double time);
};

}  // namespace corvella
