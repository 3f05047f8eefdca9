#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaline {

// Where a capture pipeline hands its results. The stores behind these are shared by every
// capture of one owner and outlive them.
class AudioSampleBuffering {
public:
    virtual ~AudioSampleBuffering() = default;
    virtual void append(const float* samples, std::size_t count) = 0;
    // The first `count` elements of `samples` (all of them when `count` is larger).
    virtual void append(const std::vector<float>& samples, std::size_t count) = 0;
};

class AudioLevelStoring {
public:
    virtual ~AudioLevelStoring() = default;
    virtual void setLevel(float level) = 0;
};

class AudioBandsStoring {
public:
    virtual ~AudioBandsStoring() = default;
    virtual void setBands(const float* values, std::size_t count) = 0;
};

// One captured buffer: deinterleaved 32-bit float channels. `floatChannelData` null means the
// buffer carries no float samples (it is then only inspected for its rate).
struct AudioPCMBuffer {
    double sampleRate = 0;
    std::uint32_t channelCount = 0;
    std::uint32_t frameLength = 0;
    const float* const* floatChannelData = nullptr;
};

}  // namespace tessaline
