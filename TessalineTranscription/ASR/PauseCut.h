#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tessaline::PauseCut {

// Mean of the squared samples; 0 for none.
float meanSquare(std::span<const float> samples);

// Start of the least energetic whole frame of [from, min(count, to)); ties go to the later frame.
std::optional<int64_t> quietestFrame(std::span<const float> samples, int64_t from, int64_t to, int64_t frameSamples);

// Middle of the latest run of at least `minimumFrames` quiet frames in [from, min(count, to)); a frame is
// quiet when its energy is at most `relativeThreshold` times the mean square of samples [0, end).
std::optional<int64_t> latestPause(std::span<const float> samples, int64_t from, int64_t to, int64_t frameSamples,
                                   int64_t minimumFrames, float relativeThreshold);

}  // namespace tessaline::PauseCut
