#include "TessalineUtils/SharedSamples.h"

#include <algorithm>

namespace tessaline {

SharedSamples::SharedSamples(std::vector<float> samples)
    : storage_(std::make_shared<const std::vector<float>>(std::move(samples))), size_(storage_->size()) {}

SharedSamples SharedSamples::withZerosAfter(std::vector<float> samples, std::size_t count) {
    const std::size_t size = samples.size();
    // A recording buffer grown by doubling has room for these: only a full one moves.
    samples.resize(size + count, 0.0f);
    return SharedSamples(std::move(samples)).slice(0, size);
}

SharedSamples SharedSamples::slice(std::size_t offset, std::size_t count) const {
    SharedSamples out = *this;
    out.offset_ = offset_ + std::min(offset, size_);
    out.size_ = std::min(count, size_ - std::min(offset, size_));
    return out;
}

SharedSamples SharedSamples::paddedWithZeros(std::size_t count) const {
    if (count == 0) return *this;
    const std::size_t stop = offset_ + size_;
    if (storage_ && storage_->size() - stop >= count &&
        std::all_of(storage_->begin() + stop, storage_->begin() + stop + count, [](float v) { return v == 0.0f; })) {
        SharedSamples out = *this;
        out.size_ += count;
        return out;
    }
    std::vector<float> copy;
    copy.reserve(size_ + count);
    copy.assign(begin(), end());
    copy.resize(size_ + count, 0.0f);
    return SharedSamples(std::move(copy));
}

}  // namespace tessaline
