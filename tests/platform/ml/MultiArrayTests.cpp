#include "platform/ml/ModelError.h"
#include "platform/ml/MultiArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace platform::ml;

namespace {

// Storage laid out the way the recogniser's step buffers are: 64-byte aligned, the innermost
// dimension padded to 16 elements.
MultiArray alignedArray(std::vector<int64_t> shape, std::vector<int64_t> strides, std::size_t bytes, int* freed) {
    void* data = std::aligned_alloc(64, bytes);
    std::memset(data, 0xff, bytes);
    return MultiArray::wrap(data, std::move(shape), DataType::Float32, std::move(strides), [freed](void* p) {
        ++*freed;
        std::free(p);
    });
}

}  // namespace

TEST(MultiArray, OwnedArrayIsPackedAndZeroed) {
    MultiArray array({2, 3, 4}, DataType::Int32);
    EXPECT_EQ(array.strides(), (std::vector<int64_t>{12, 4, 1}));
    EXPECT_EQ(array.count(), 24);
    EXPECT_TRUE(array.isPacked());
    for (int64_t i = 0; i < array.count(); ++i) EXPECT_EQ(array.value(i), 0);
}

TEST(MultiArray, PaddedStridesAddressEveryElementThroughTheGaps) {
    int freed = 0;
    {
        // [1, 1024, 1] with strides [16384, 16, 1]: one value every 16 floats, 65,536 bytes.
        auto array = alignedArray({1, 1024, 1}, {16384, 16, 1}, 65536, &freed);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(array.dataPointer()) % 64, 0u);
        EXPECT_FALSE(array.isPacked());
        for (int64_t i = 0; i < 1024; ++i) array.setValue(i, static_cast<double>(i));
        EXPECT_EQ(array.data<float>()[16 * 5], 5.0f);
        EXPECT_EQ(array.offsetOf(1023), 16 * 1023);

        // A packed copy gathers the values out of the padding.
        auto packed = array.clone();
        EXPECT_TRUE(packed.isPacked());
        for (int64_t i = 0; i < 1024; ++i) ASSERT_EQ(packed.data<float>()[i], static_cast<float>(i));

        // And scatters them back into a padded array of another layout.
        auto other = alignedArray({1, 1024, 1}, {16384, 16, 1}, 65536, &freed);
        other.copyFrom(packed);
        EXPECT_EQ(other.data<float>()[16 * 1000], 1000.0f);
        EXPECT_TRUE(std::isnan(other.data<float>()[1]));  // the padding is left alone
    }
    EXPECT_EQ(freed, 2);  // each deallocator ran once, when its last handle went
}

TEST(MultiArray, CopiesShareOneArray) {
    MultiArray a({2, 1, 640}, DataType::Float32);
    MultiArray b = a;
    b.setValue(3, 7.5);
    EXPECT_EQ(a.value(3), 7.5);
    EXPECT_TRUE(a.isSameArray(b));
    EXPECT_FALSE(a.isSameArray(a.clone()));
}

TEST(MultiArray, ElementTypesConvertThroughDouble) {
    struct Case {
        DataType type;
        double in;
        double out;
    };
    for (const auto& c : {Case{DataType::Float16, 1.5, 1.5}, Case{DataType::Float16, 65504, 65504},
                          Case{DataType::Float16, -6.103515625e-05, -6.103515625e-05}, Case{DataType::Int32, -7.9, -7},
                          Case{DataType::Int8, 100, 100}, Case{DataType::Float64, 0.1, 0.1}}) {
        MultiArray array({3}, c.type);
        array.setValue(1, c.in);
        EXPECT_DOUBLE_EQ(array.value(1), c.out) << toString(c.type);
        EXPECT_EQ(array.value(0), 0);
    }
    EXPECT_EQ(elementSize(DataType::Float16), 2u);
    EXPECT_EQ(elementSize(DataType::Int8), 1u);
    EXPECT_EQ(elementSize(DataType::Float64), 8u);
    EXPECT_EQ(elementSize(DataType::Int32), 4u);
}

TEST(MultiArray, FillAndMismatchedCopy) {
    int freed = 0;
    auto padded = alignedArray({1, 1, 5}, {16, 16, 1}, 64, &freed);
    padded.fill(2.0);
    for (int64_t i = 0; i < 5; ++i) EXPECT_EQ(padded.value(i), 2.0);
    padded.fill(0.0);
    EXPECT_EQ(padded.value(4), 0.0);

    MultiArray small({4}, DataType::Float32);
    EXPECT_THROW(small.copyFrom(padded), ModelError);
}

TEST(MultiArray, NegativeStrideReadsBackwards) {
    MultiArray storage({4}, DataType::Float32);
    for (int i = 0; i < 4; ++i) storage.setValue(i, i);
    // Element 0 of the view is the last of the storage.
    auto reversed = MultiArray::wrap(storage.data<float>() + 3, {4}, DataType::Float32, {-1}, {});
    EXPECT_EQ(reversed.value(0), 3.0);
    EXPECT_EQ(reversed.value(3), 0.0);
}

TEST(MultiArray, ShapeText) {
    const std::vector<int64_t> shape{1, 1024, 188};
    EXPECT_EQ(shapeText(shape), "[1, 1024, 188]");
    EXPECT_EQ(shapeText({}), "[]");
}
