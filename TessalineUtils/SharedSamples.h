#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace tessaline {

// Audio samples that never change once made, whose copies and slices share one storage: a recording
// handed to a decode, kept for a retry and summarised afterwards is held once. Readable from any
// thread.
class SharedSamples {
public:
    using value_type = float;
    using const_iterator = const float*;
    using iterator = const_iterator;

    SharedSamples() = default;
    // Takes over the vector's storage; implicit so that callers hand their vectors on as before.
    SharedSamples(std::vector<float> samples);
    // The samples stored with `count` zeros after them, so that `paddedWithZeros(count)` of them (or of
    // a slice reaching their end) needs no copy.
    static SharedSamples withZerosAfter(std::vector<float> samples, std::size_t count);

    const float* data() const { return storage_ ? storage_->data() + offset_ : nullptr; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const float* begin() const { return data(); }
    const float* end() const { return data() + size_; }
    std::span<const float> span() const { return {data(), size_}; }
    operator std::span<const float>() const { return span(); }

    // Samples [offset, offset + count) of these, cut to what there is, on the same storage.
    SharedSamples slice(std::size_t offset, std::size_t count) const;
    // These samples followed by `count` zeros: on the same storage when it holds those zeros right
    // after them, else a copy.
    SharedSamples paddedWithZeros(std::size_t count) const;

private:
    std::shared_ptr<const std::vector<float>> storage_;
    std::size_t offset_ = 0;
    std::size_t size_ = 0;
};

}  // namespace tessaline
