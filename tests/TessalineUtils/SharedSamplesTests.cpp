#include "TessalineUtils/SharedSamples.h"

#include <gtest/gtest.h>

using namespace tessaline;

namespace {

std::vector<float> values(const SharedSamples& samples) {
    return {samples.begin(), samples.end()};
}

TEST(SharedSamplesTests, CopiesAndSlicesShareTheStorageTakenFromTheVector) {
    std::vector<float> recorded{1, 2, 3, 4, 5};
    const float* storage = recorded.data();
    const SharedSamples whole = std::move(recorded);
    EXPECT_EQ(whole.data(), storage);
    const SharedSamples copy = whole;
    EXPECT_EQ(copy.data(), storage);
    EXPECT_EQ(copy.span().data(), storage);
    EXPECT_EQ(std::span<const float>(copy).size(), 5u);

    const SharedSamples middle = whole.slice(1, 3);
    EXPECT_EQ(middle.data(), storage + 1);
    EXPECT_EQ(values(middle), (std::vector<float>{2, 3, 4}));
    // Slices are cut to what there is.
    EXPECT_EQ(values(middle.slice(2, 10)), std::vector<float>{4});
    EXPECT_TRUE(middle.slice(7, 1).empty());
    EXPECT_TRUE(SharedSamples().empty());
    EXPECT_EQ(SharedSamples().begin(), SharedSamples().end());
}

// Padding shares the storage only where it already holds the zeros asked for; otherwise it copies,
// and either way the values are the samples followed by the zeros.
TEST(SharedSamplesTests, PaddingSharesOnlyWhereTheZerosAreStored) {
    const SharedSamples held = SharedSamples::withZerosAfter({1, 2, 0, 3}, 3);
    const SharedSamples plain = std::vector<float>{1, 2, 3, 0};
    EXPECT_EQ(values(held), (std::vector<float>{1, 2, 0, 3}));
    struct Case {
        const char* name;
        SharedSamples samples;
        std::size_t zeros;
        bool shared;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"stored zeros", held, 3, true, {1, 2, 0, 3, 0, 0, 0}},
        {"fewer than stored", held, 2, true, {1, 2, 0, 3, 0, 0}},
        {"more than stored", held, 4, false, {1, 2, 0, 3, 0, 0, 0, 0}},
        {"slice reaching the end", held.slice(3, 1), 3, true, {3, 0, 0, 0}},
        {"slice followed by a sample", held.slice(0, 2), 2, false, {1, 2, 0, 0}},
        {"no room after", plain, 1, false, {1, 2, 3, 0, 0}},
        {"recorded zero only", plain.slice(0, 3), 1, true, {1, 2, 3, 0}},
        {"none asked", plain, 0, true, {1, 2, 3, 0}},
        {"empty", SharedSamples(), 2, false, {0, 0}},
    };
    for (const Case& c : cases) {
        const SharedSamples padded = c.samples.paddedWithZeros(c.zeros);
        EXPECT_EQ(values(padded), c.expected) << c.name;
        EXPECT_EQ(padded.data() == c.samples.data(), c.shared) << c.name;
    }
}

}  // namespace
