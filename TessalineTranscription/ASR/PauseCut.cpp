#include "TessalineTranscription/ASR/PauseCut.h"

#include <algorithm>
#include <limits>

namespace tessaline::PauseCut {

float meanSquare(std::span<const float> samples) {
    if (samples.empty()) return 0;
    float sum = 0;
    for (float s : samples) sum += s * s;
    return sum / static_cast<float>(samples.size());
}

std::optional<int64_t> quietestFrame(std::span<const float> samples, int64_t from, int64_t to, int64_t frameSamples) {
    if (frameSamples < 1 || from < 0) return std::nullopt;
    const int64_t end = std::min(static_cast<int64_t>(samples.size()), to);
    if (end - from < frameSamples) return std::nullopt;
    float best = std::numeric_limits<float>::max();
    std::optional<int64_t> kept;
    for (int64_t start = from; start + frameSamples <= end; start += frameSamples) {
        const float energy = meanSquare(samples.subspan(static_cast<size_t>(start), static_cast<size_t>(frameSamples)));
        if (energy <= best) {
            best = energy;
            kept = start;
        }
    }
    return kept;
}

std::optional<int64_t> latestPause(std::span<const float> samples, int64_t from, int64_t to, int64_t frameSamples,
                                   int64_t minimumFrames, float relativeThreshold) {
    if (frameSamples < 1 || minimumFrames < 1 || from < 0) return std::nullopt;
    const int64_t end = std::min(static_cast<int64_t>(samples.size()), to);
    if (end <= from) return std::nullopt;
    const int64_t frames = (end - from) / frameSamples;
    if (frames < minimumFrames) return std::nullopt;
    const float threshold = relativeThreshold * meanSquare(samples.first(static_cast<size_t>(end)));
    auto quiet = [&](int64_t frame) {
        const auto start = static_cast<size_t>(from + frame * frameSamples);
        return meanSquare(samples.subspan(start, static_cast<size_t>(frameSamples))) <= threshold;
    };
    int64_t i = frames - 1;
    while (i >= minimumFrames - 1) {
        if (!quiet(i)) {
            --i;
            continue;
        }
        int64_t k = i;
        while (k > 0 && quiet(k - 1)) --k;
        if (i - k + 1 >= minimumFrames) return from + (frameSamples * (k + i + 1)) / 2;
        i = k - 1;
    }
    return std::nullopt;
}

}  // namespace tessaline::PauseCut
