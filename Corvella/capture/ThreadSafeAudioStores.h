#pragma once

#include "TessalineDictation/Capture/AudioStoring.h"
#include "TessalineUtils/Clock.h"

#include <mutex>
#include <optional>
#include <vector>

namespace corvella {

// Live input level with the instant it last fell quiet (below 0.15) and stayed there.
class ThreadSafeAudioLevel final : public tessaline::AudioLevelStoring {
public:
    explicit ThreadSafeAudioLevel(tessaline::Clock& clock = tessaline::Clock::system()) : clock_(clock) {}

    void setLevel(float value) override;
    float level() const;
    std::optional<tessaline::Duration> quietStart() const;
    void reset();

    static constexpr float quietBelow = 0.15f;

private:
    tessaline::Clock& clock_;
    mutable std::mutex lock_;
    float level_ = 0;
    std::optional<tessaline::Duration> quietStart_;
};

class ThreadSafeAudioBands final : public tessaline::AudioBandsStoring {
public:
    explicit ThreadSafeAudioBands(int bandCount) : bands_(std::size_t(std::max(bandCount, 0)), 0.0f) {}

    void setBands(const float* values, std::size_t count) override;
    // Copies min(capacity, band count) values; returns how many.
    std::size_t copyBands(float* destination, std::size_t capacity) const;
    void clear();

    struct Summary {
        float mean = 0;
        std::vector<float> thirds;  // low, middle, high
    };
    Summary summary() const;
    std::size_t bandCount() const;

private:
    mutable std::mutex lock_;
    std::vector<float> bands_;
};

// The 16 kHz mono samples of the recording in progress.
class ThreadSafeAudioBuffer final : public tessaline::AudioSampleBuffering {
public:
    explicit ThreadSafeAudioBuffer(std::size_t capacity = 480'000) : capacity_(capacity) { buffer_.reserve(capacity); }

    void append(const float* samples, std::size_t count) override;
    void append(const std::vector<float>& samples, std::size_t count) override;
    void removeAll();
    // Replaces the storage with a new, empty one, giving its memory back.
    void release();
    std::vector<float> snapshot() const;
    // The samples, handed over without a copy; the buffer starts again empty at its first capacity,
    // so a long recording's storage leaves with them.
    std::vector<float> take();
    std::size_t count() const;
    // Samples [from, min(to, count)); empty when `from` is negative or not below that bound.
    std::vector<float> samples(std::ptrdiff_t from, std::ptrdiff_t to) const;

private:
    mutable std::mutex lock_;
    std::vector<float> buffer_;
    std::size_t capacity_;
};

}  // namespace corvella
