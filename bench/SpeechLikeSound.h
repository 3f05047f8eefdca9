#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace bench {

// Speech-like sound, the signal scripts/make_models.py calibrates the random-weight large joint on
// (so the networks read it as about as many tokens as ordinary speech has): four syllables a
// second, each a voiced tone of five harmonics on its own pitch, rising and falling. Fills
// [from, to) of `samples` at 16 kHz, timed from the buffer's start.
inline void fillSpeechLike(std::vector<float>& samples, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / 16000.0;
        const double syllable = std::floor(t * 4);
        const double pitch = 120.0 + 40.0 * std::fmod(syllable * 7, 5);
        const double envelope = std::pow(std::sin(M_PI * std::fmod(t * 4, 1.0)), 2);
        double voice = 0;
        for (int k = 1; k <= 5; ++k) voice += std::sin(2 * M_PI * k * pitch * t) / k;
        samples[i] = static_cast<float>(0.1 * envelope * voice);
    }
}

}  // namespace bench
