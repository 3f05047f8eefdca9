#pragma once

#include "platform/ml/DataType.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace platform::ml {

// A typed n-dimensional array over storage that it either owns or borrows from its creator.
// Copies share the same storage and layout (a reference, like the arrays the models exchange):
// writing through one copy is seen by all, and `isSameArray` tells two handles of one array apart
// from two arrays with equal contents.
//
// Strides are in elements and may leave gaps (a padded innermost dimension) or be negative; the
// element at indices (i0, …, in) lives at data + Σ ik × stride(k).
class MultiArray {
public:
    using Deallocator = std::function<void(void* data)>;

    MultiArray() = default;  // a null handle

    // Owned, zero-filled storage with packed row-major strides.
    MultiArray(std::vector<int64_t> shape, DataType type);

    // Borrows `data` with the given layout; `deallocator` (may be empty) runs when the last handle
    // goes. The caller guarantees that every addressed element lies inside the storage.
    static MultiArray wrap(void* data, std::vector<int64_t> shape, DataType type, std::vector<int64_t> strides,
                           Deallocator deallocator);

    // Packed row-major strides of a shape ([2, 3, 4] → [12, 4, 1]).
    static std::vector<int64_t> packedStrides(std::span<const int64_t> shape);

    explicit operator bool() const { return impl_ != nullptr; }
    bool isSameArray(const MultiArray& other) const { return impl_ == other.impl_; }

    const std::vector<int64_t>& shape() const;
    const std::vector<int64_t>& strides() const;
    DataType dataType() const;
    int64_t count() const;  // product of the shape (1 for rank 0)
    int rank() const { return static_cast<int>(shape().size()); }
    void* dataPointer() const;
    template <typename T>
    T* data() const {
        return static_cast<T*>(dataPointer());
    }
    // True when the strides are the packed row-major ones (no gaps, no reversal).
    bool isPacked() const;

    // Element at a row-major linear index (0 … count−1), mapped through the strides; converted to
    // or from double whatever the element type.
    double value(int64_t linearIndex) const;
    void setValue(int64_t linearIndex, double value) const;
    // Element offset (from the data pointer) of a row-major linear index.
    int64_t offsetOf(int64_t linearIndex) const;

    // Sets every element to `value`.
    void fill(double value) const;
    // Copies all elements of `source` (same element count, any layout and type) in row-major order.
    void copyFrom(const MultiArray& source) const;

    // A packed copy of this array on new storage (used to record what a model was given).
    MultiArray clone() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// A shape written as "[1, 1024, 188]".
std::string shapeText(std::span<const int64_t> shape);

}  // namespace platform::ml
