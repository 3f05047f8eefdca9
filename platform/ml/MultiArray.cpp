#include "platform/ml/MultiArray.h"

#include "platform/ml/ModelError.h"

#include <cstdlib>
#include <cstring>
#include <numeric>

namespace platform::ml {

struct MultiArray::Impl {
    void* data = nullptr;
    std::vector<int64_t> shape;
    std::vector<int64_t> strides;
    DataType type = DataType::Float32;
    int64_t count = 0;
    Deallocator deallocator;

    ~Impl() {
        if (deallocator) deallocator(data);
    }
};

namespace {

int64_t elementCount(std::span<const int64_t> shape) {
    int64_t count = 1;
    for (auto size : shape) count *= size;
    return count;
}

// IEEE half <-> float without relying on compiler extensions.
float halfToFloat(uint16_t h) {
    const uint32_t sign = (h & 0x8000u) << 16;
    uint32_t exponent = (h >> 10) & 0x1fu;
    uint32_t mantissa = h & 0x3ffu;
    uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            exponent = 127 - 15 + 1;
            while ((mantissa & 0x400u) == 0) {
                mantissa <<= 1;
                --exponent;
            }
            mantissa &= 0x3ffu;
            bits = sign | (exponent << 23) | (mantissa << 13);
        }
    } else if (exponent == 0x1f) {
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else {
        bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    }
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint16_t floatToHalf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xffu) - 127 + 15;
    uint32_t mantissa = bits & 0x7fffffu;
    if (((bits >> 23) & 0xffu) == 0xffu) return sign | 0x7c00u | (mantissa ? 0x200u : 0u);
    if (exponent >= 0x1f) return sign | 0x7c00u;
    if (exponent <= 0) {
        if (exponent < -10) return sign;
        mantissa |= 0x800000u;
        const int shift = 14 - exponent;
        uint32_t half = mantissa >> shift;
        if ((mantissa >> (shift - 1)) & 1u) ++half;
        return sign | static_cast<uint16_t>(half);
    }
    uint32_t half = (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
    if (mantissa & 0x1000u) ++half;  // round half up; carries into the exponent correctly
    return sign | static_cast<uint16_t>(half);
}

double readElement(const void* base, int64_t offset, DataType type) {
    switch (type) {
        case DataType::Float32:
            return static_cast<const float*>(base)[offset];
        case DataType::Float16:
            return halfToFloat(static_cast<const uint16_t*>(base)[offset]);
        case DataType::Float64:
            return static_cast<const double*>(base)[offset];
        case DataType::Int32:
            return static_cast<const int32_t*>(base)[offset];
        case DataType::Int8:
            return static_cast<const int8_t*>(base)[offset];
    }
    return 0;
}

void writeElement(void* base, int64_t offset, DataType type, double value) {
    switch (type) {
        case DataType::Float32:
            static_cast<float*>(base)[offset] = static_cast<float>(value);
            return;
        case DataType::Float16:
            static_cast<uint16_t*>(base)[offset] = floatToHalf(static_cast<float>(value));
            return;
        case DataType::Float64:
            static_cast<double*>(base)[offset] = value;
            return;
        case DataType::Int32:
            static_cast<int32_t*>(base)[offset] = static_cast<int32_t>(value);
            return;
        case DataType::Int8:
            static_cast<int8_t*>(base)[offset] = static_cast<int8_t>(value);
            return;
    }
}

const std::vector<int64_t>& emptyVector() {
    static const std::vector<int64_t> empty;
    return empty;
}

}  // namespace

std::vector<int64_t> MultiArray::packedStrides(std::span<const int64_t> shape) {
    std::vector<int64_t> strides(shape.size(), 1);
    for (std::size_t i = shape.size(); i-- > 1;) strides[i - 1] = strides[i] * shape[i];
    return strides;
}

MultiArray::MultiArray(std::vector<int64_t> shape, DataType type) {
    const int64_t count = elementCount(shape);
    const std::size_t bytes = std::max<std::size_t>(static_cast<std::size_t>(count) * elementSize(type), 1);
    void* data = std::calloc(bytes, 1);
    if (!data) throw ModelError(ModelErrorCode::allocationFailed, QStringLiteral("Could not allocate a multi-array"));
    auto strides = packedStrides(shape);
    *this = wrap(data, std::move(shape), type, std::move(strides), [](void* p) { std::free(p); });
}

MultiArray MultiArray::wrap(void* data, std::vector<int64_t> shape, DataType type, std::vector<int64_t> strides,
                            Deallocator deallocator) {
    MultiArray array;
    array.impl_ = std::make_shared<Impl>();
    array.impl_->data = data;
    array.impl_->count = elementCount(shape);
    array.impl_->shape = std::move(shape);
    array.impl_->strides = std::move(strides);
    array.impl_->type = type;
    array.impl_->deallocator = std::move(deallocator);
    if (array.impl_->strides.size() != array.impl_->shape.size()) {
        array.impl_->deallocator = {};
        throw ModelError(ModelErrorCode::featureShapeMismatch, QStringLiteral("Strides do not match the shape's rank"));
    }
    return array;
}

const std::vector<int64_t>& MultiArray::shape() const {
    return impl_ ? impl_->shape : emptyVector();
}
const std::vector<int64_t>& MultiArray::strides() const {
    return impl_ ? impl_->strides : emptyVector();
}
DataType MultiArray::dataType() const {
    return impl_ ? impl_->type : DataType::Float32;
}
int64_t MultiArray::count() const {
    return impl_ ? impl_->count : 0;
}
void* MultiArray::dataPointer() const {
    return impl_ ? impl_->data : nullptr;
}

bool MultiArray::isPacked() const {
    return impl_ && impl_->strides == packedStrides(impl_->shape);
}

int64_t MultiArray::offsetOf(int64_t linearIndex) const {
    const auto& shape = impl_->shape;
    const auto& strides = impl_->strides;
    int64_t offset = 0;
    for (std::size_t i = shape.size(); i-- > 0;) {
        const int64_t size = shape[i];
        if (size <= 0) return 0;
        offset += (linearIndex % size) * strides[i];
        linearIndex /= size;
    }
    return offset;
}

double MultiArray::value(int64_t linearIndex) const {
    return readElement(impl_->data, offsetOf(linearIndex), impl_->type);
}

void MultiArray::setValue(int64_t linearIndex, double value) const {
    writeElement(impl_->data, offsetOf(linearIndex), impl_->type, value);
}

void MultiArray::fill(double value) const {
    if (!impl_) return;
    if (isPacked() && value == 0.0) {
        std::memset(impl_->data, 0, static_cast<std::size_t>(impl_->count) * elementSize(impl_->type));
        return;
    }
    for (int64_t i = 0; i < impl_->count; ++i) setValue(i, value);
}

void MultiArray::copyFrom(const MultiArray& source) const {
    if (!impl_ || !source || source.isSameArray(*this)) return;
    if (source.count() != count()) {
        throw ModelError(
            ModelErrorCode::featureShapeMismatch,
            QStringLiteral("Cannot copy %1 elements into an array of %2").arg(source.count()).arg(count()));
    }
    if (source.dataType() == dataType() && isPacked() && source.isPacked()) {
        std::memmove(impl_->data, source.dataPointer(), static_cast<std::size_t>(count()) * elementSize(dataType()));
        return;
    }
    for (int64_t i = 0; i < impl_->count; ++i) setValue(i, source.value(i));
}

MultiArray MultiArray::clone() const {
    if (!impl_) return {};
    MultiArray copy(impl_->shape, impl_->type);
    copy.copyFrom(*this);
    return copy;
}

std::string shapeText(std::span<const int64_t> shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i) text += ", ";
        text += std::to_string(shape[i]);
    }
    return text + "]";
}

}  // namespace platform::ml
