#include "Corvella/capture/ThreadSafeAudioStores.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvella;
using namespace std::chrono_literals;

TEST(ThreadSafeAudioLevel, QuietStartFollowsTheThreshold) {
    tessaline::ManualClock clock;
    ThreadSafeAudioLevel store(clock);
    store.setLevel(0.15f);
    EXPECT_FALSE(store.quietStart()) << "0.15 is not quiet";
    store.setLevel(0.1499f);
    const auto first = store.quietStart();
    ASSERT_TRUE(first);
    clock.advance(100ms);
    store.setLevel(0.01f);
    clock.advance(100ms);
    store.setLevel(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(store.level(), 0.0f) << "NaN is stored as 0";
    EXPECT_EQ(store.quietStart(), first) << "a quiet run keeps its first instant";
    store.setLevel(3.0f);
    EXPECT_EQ(store.level(), 1.0f);
    EXPECT_FALSE(store.quietStart());
    clock.advance(50ms);
    store.setLevel(0.0f);
    EXPECT_EQ(store.quietStart(), clock.continuous());
    store.reset();
    EXPECT_EQ(store.level(), 0.0f);
    EXPECT_FALSE(store.quietStart());
}

TEST(ThreadSafeAudioBands, ResizesClampsCopiesAndSummarises) {
    ThreadSafeAudioBands bands(10);
    std::vector<float> twelve(12, 0.5f);
    twelve[0] = 3.5f;
    twelve[1] = -0.2f;
    twelve[2] = std::numeric_limits<float>::infinity();
    bands.setBands(twelve.data(), twelve.size());
    ASSERT_EQ(bands.bandCount(), 12u);
    float out[16] = {};
    EXPECT_EQ(bands.copyBands(out, 4), 4u);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(bands.copyBands(out, 16), 12u);
    bands.setBands(nullptr, 0);
    EXPECT_EQ(bands.bandCount(), 0u);
    EXPECT_EQ(bands.summary().mean, 0.0f);
    EXPECT_TRUE(bands.summary().thirds.empty());

    std::vector<float> half(10, 0.5f);
    bands.setBands(half.data(), 10);
    auto s = bands.summary();
    EXPECT_FLOAT_EQ(s.mean, 0.5f);
    EXPECT_EQ(s.thirds, (std::vector<float>{0.5f, 0.5f, 0.5f}));
    std::vector<float> ten = {1, 1, 1, 1, 0, 0, 0, 0.3f, 0.3f, 0.3f};
    bands.setBands(ten.data(), 10);
    s = bands.summary();
    EXPECT_FLOAT_EQ(s.thirds[0], 1.0f);  // bands 0…3
    EXPECT_FLOAT_EQ(s.thirds[1], 0.0f);  // 4…6
    EXPECT_FLOAT_EQ(s.thirds[2], 0.3f);  // 7…9
    std::vector<float> two = {0.2f, 0.8f};
    bands.setBands(two.data(), 2);
    EXPECT_EQ(bands.summary().thirds, (std::vector<float>{0.2f, 0.8f, 0.0f}));
    bands.clear();
    EXPECT_EQ(bands.bandCount(), 2u);
    EXPECT_FLOAT_EQ(bands.summary().mean, 0.0f);
}

TEST(ThreadSafeAudioBuffer, GrowsPastReservationAndReadsRanges) {
    ThreadSafeAudioBuffer buffer;
    std::vector<float> chunk(100'000);
    for (int i = 0; i < 5; ++i) {
        for (std::size_t j = 0; j < chunk.size(); ++j) chunk[j] = float(i * 100'000 + j);
        buffer.append(chunk.data(), chunk.size());
    }
    EXPECT_EQ(buffer.count(), 500'000u);
    buffer.append(std::vector<float>{1, 2, 3}, 99);  // a count above the length appends all
    EXPECT_EQ(buffer.count(), 500'003u);
    EXPECT_EQ(buffer.samples(10, 13), (std::vector<float>{10, 11, 12}));
    EXPECT_TRUE(buffer.samples(-1, 5).empty());
    EXPECT_TRUE(buffer.samples(600'000, 700'000).empty());
    EXPECT_EQ(buffer.samples(500'001, 900'000), (std::vector<float>{2, 3}));
    const auto snap = buffer.snapshot();
    buffer.removeAll();
    EXPECT_EQ(buffer.count(), 0u);
    EXPECT_EQ(snap.size(), 500'003u);

    // Taking hands the samples over and leaves the buffer empty and usable.
    buffer.append(chunk.data(), chunk.size());
    const auto taken = buffer.take();
    EXPECT_EQ(taken.size(), 100'000u);
    EXPECT_FLOAT_EQ(taken.back(), float(4 * 100'000 + 99'999));
    EXPECT_EQ(buffer.count(), 0u);
    buffer.append(std::vector<float>{7}, 1);
    EXPECT_EQ(buffer.samples(0, 1), (std::vector<float>{7}));
}
