#pragma once

#include "TessalineSound/SoundRecipe.h"

#include <vector>

namespace tessaline::sound {

// Recipes into one channel of samples in [-1, 1]. Pure: the same recipe and rate always give the
// same samples, noise included (each noise layer's seed is fixed by its place in the recipe).
namespace SoundRenderer {

// Seconds: the latest layer end plus 50 ms, and the echoes of the shimmer until they fall below -80 dB.
double duration(const SoundRecipe& recipe);
// max(1, ceil(sampleRate × duration)) samples. A rate that is not positive and finite, or values
// that break the recipe's limits (negative times, non-finite numbers), give one silent sample.
std::vector<float> render(const SoundRecipe& recipe, double sampleRate);

// The level of an envelope `t` seconds after its layer starts.
double envelope(const SoundEnvelope& envelope, double t);

}  // namespace SoundRenderer

}  // namespace tessaline::sound
