#include "Corvella/capture/ThreadSafeAudioStores.h"

#include <algorithm>
#include <cmath>

namespace corvella {

namespace {
float clampUnit(float v) {
    if (!std::isfinite(v) || v <= 0) return 0;
    return v > 1 ? 1 : v;
}
}  // namespace

void ThreadSafeAudioLevel::setLevel(float value) {
    const auto now = clock_.continuous();
    const float clamped = clampUnit(value);
    std::lock_guard guard(lock_);
    level_ = clamped;
    if (clamped < quietBelow) {
        if (!quietStart_) quietStart_ = now;
    } else {
        quietStart_.reset();
    }
}

float ThreadSafeAudioLevel::level() const {
    std::lock_guard guard(lock_);
    return level_;
}

std::optional<tessaline::Duration> ThreadSafeAudioLevel::quietStart() const {
    std::lock_guard guard(lock_);
    return quietStart_;
}

void ThreadSafeAudioLevel::reset() {
    std::lock_guard guard(lock_);
    level_ = 0;
    quietStart_.reset();
}

void ThreadSafeAudioBands::setBands(const float* values, std::size_t count) {
    std::lock_guard guard(lock_);
    if (count != bands_.size()) bands_.assign(count, 0.0f);
    for (std::size_t i = 0; i < count; ++i) bands_[i] = clampUnit(values[i]);
}

std::size_t ThreadSafeAudioBands::copyBands(float* destination, std::size_t capacity) const {
    std::lock_guard guard(lock_);
    const std::size_t n = std::min(capacity, bands_.size());
    std::copy_n(bands_.begin(), n, destination);
    return n;
}

void ThreadSafeAudioBands::clear() {
    std::lock_guard guard(lock_);
    std::fill(bands_.begin(), bands_.end(), 0.0f);
}

std::size_t ThreadSafeAudioBands::bandCount() const {
    std::lock_guard guard(lock_);
    return bands_.size();
}

ThreadSafeAudioBands::Summary ThreadSafeAudioBands::summary() const {
    std::lock_guard guard(lock_);
    Summary result;
    const std::size_t n = bands_.size();
    if (n == 0) return result;
    float sums[3] = {0, 0, 0};
    int counts[3] = {0, 0, 0};
    float total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t third = std::min<std::size_t>(i * 3 / n, 2);
        sums[third] += bands_[i];
        counts[third] += 1;
        total += bands_[i];
    }
    result.mean = total / float(n);
    for (int t = 0; t < 3; ++t) result.thirds.push_back(counts[t] ? sums[t] / float(counts[t]) : 0.0f);
    return result;
}

void ThreadSafeAudioBuffer::append(const float* samples, std::size_t count) {
    std::lock_guard guard(lock_);
    buffer_.insert(buffer_.end(), samples, samples + count);
}

void ThreadSafeAudioBuffer::append(const std::vector<float>& samples, std::size_t count) {
    append(samples.data(), std::min(count, samples.size()));
}

void ThreadSafeAudioBuffer::removeAll() {
    std::lock_guard guard(lock_);
    buffer_.clear();
}

void ThreadSafeAudioBuffer::release() {
    std::vector<float> empty;
    std::lock_guard guard(lock_);
    buffer_.swap(empty);
}

std::vector<float> ThreadSafeAudioBuffer::snapshot() const {
    std::lock_guard guard(lock_);
    return buffer_;
}

std::vector<float> ThreadSafeAudioBuffer::take() {
    std::vector<float> fresh;
    fresh.reserve(capacity_);
    std::lock_guard guard(lock_);
    buffer_.swap(fresh);
    return fresh;
}

std::size_t ThreadSafeAudioBuffer::count() const {
    std::lock_guard guard(lock_);
    return buffer_.size();
}

std::vector<float> ThreadSafeAudioBuffer::samples(std::ptrdiff_t from, std::ptrdiff_t to) const {
    std::lock_guard guard(lock_);
    const auto bound = std::min<std::ptrdiff_t>(to, std::ptrdiff_t(buffer_.size()));
    if (from < 0 || from >= bound) return {};
    return {buffer_.begin() + from, buffer_.begin() + bound};
}

}  // namespace corvella
