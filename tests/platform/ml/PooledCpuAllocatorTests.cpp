#include "platform/ml/torch/PooledCpuAllocator.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

using platform::ml::backend::PooledCpuAllocator;

namespace {

constexpr std::size_t MiB = std::size_t(1) << 20;

bool mapped(void* data) {
    return msync(data, 4096, MS_ASYNC) == 0 || errno != ENOMEM;
}

class PooledCpuAllocatorTest : public ::testing::Test {
protected:
    PooledCpuAllocator& pool = PooledCpuAllocator::instance();
    void SetUp() override {
        pool.trim();
        pool.setKeepLimit(256 * MiB);
    }
    void TearDown() override {
        pool.trim();
        pool.setKeepLimit(256 * MiB);
    }
};

}  // namespace

TEST(PooledCpuAllocatorSizes, BlocksAreAtMostAnEighthLargerThanAsked) {
    struct Case {
        std::size_t bytes, block;
    };
    for (const Case& c : {
             Case{256 * 1024, 256 * 1024},      // a multiple of its step stays as it is
             Case{256 * 1024 + 1, 288 * 1024},  // steps of 32 KiB between 256 and 512 KiB
             Case{MiB + 1, MiB + MiB / 8},      // steps of 128 KiB above 1 MiB
             Case{49 * MiB, 52 * MiB},          // 32 MiB and up: steps of 4 MiB
             Case{5000, 8192},                  // never less than a page
         }) {
        const std::size_t block = PooledCpuAllocator::blockSize(c.bytes);
        EXPECT_EQ(block, c.block) << c.bytes;
        EXPECT_GE(block, c.bytes);
        if (c.bytes >= PooledCpuAllocator::kPooledFrom) {
            EXPECT_LE(block - c.bytes, c.bytes / 8) << c.bytes;
        }
    }
}

TEST_F(PooledCpuAllocatorTest, AFreedBlockServesTheNextRequestThatFitsIt) {
    void* first = nullptr;
    {
        auto block = pool.allocate(8 * MiB);
        first = block.get();
        std::memset(first, 1, 8 * MiB);
        EXPECT_EQ(pool.liveBytes(), 8 * MiB);
    }
    EXPECT_EQ(pool.liveBytes(), 0u);
    EXPECT_EQ(pool.keptBytes(), 8 * MiB);
    {
        auto same = pool.allocate(8 * MiB);
        EXPECT_EQ(same.get(), first) << "the same size";
    }
    {
        auto smaller = pool.allocate(1 * MiB);
        EXPECT_EQ(smaller.get(), first) << "eight times smaller still takes it, whole";
        EXPECT_EQ(pool.liveBytes(), 8 * MiB);
        EXPECT_EQ(pool.keptBytes(), 0u);
    }
    {
        auto tiny = pool.allocate(512 * 1024);
        EXPECT_NE(tiny.get(), first) << "more than eight times smaller maps its own";
        EXPECT_EQ(pool.keptBytes(), 8 * MiB);
    }
    {
        auto larger = pool.allocate(9 * MiB);
        EXPECT_NE(larger.get(), first);
    }
}

TEST_F(PooledCpuAllocatorTest, TrimAndTheKeepLimitHandBlocksBack) {
    void* kept = nullptr;
    {
        auto block = pool.allocate(4 * MiB);
        kept = block.get();
        std::memset(kept, 1, 4 * MiB);
    }
    EXPECT_TRUE(mapped(kept));
    pool.trim();
    EXPECT_EQ(pool.keptBytes(), 0u);
    EXPECT_FALSE(mapped(kept));

    pool.setKeepLimit(6 * MiB);
    void* beyond = nullptr;
    {
        auto a = pool.allocate(4 * MiB);
        auto b = pool.allocate(4 * MiB);
        kept = a.get();
        beyond = b.get();
    }  // b is freed first, then a: only one fits under the limit
    EXPECT_EQ(pool.keptBytes(), 4 * MiB);
    EXPECT_EQ(mapped(kept) + mapped(beyond), 1);
}

TEST_F(PooledCpuAllocatorTest, SmallRequestsComeFromMallocAndRawCallsRoundTrip) {
    {
        auto small = pool.allocate(1000);
        ASSERT_NE(small.get(), nullptr);
        std::memset(small.get(), 1, 1000);
        EXPECT_EQ(pool.liveBytes(), 0u);
    }
    EXPECT_EQ(pool.keptBytes(), 0u);
    // raw_deleter is the one deleter for both kinds.
    for (const std::size_t bytes : {std::size_t(64), std::size_t(2 * MiB)}) {
        void* raw = pool.raw_allocate(bytes);
        ASSERT_NE(raw, nullptr);
        std::memset(raw, 1, bytes);
        pool.raw_deallocate(raw);
    }
    EXPECT_EQ(pool.liveBytes(), 0u);
    EXPECT_EQ(pool.keptBytes(), 2 * MiB);
}

TEST_F(PooledCpuAllocatorTest, ThreadsAllocateAndFreeAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i) {
                const std::size_t bytes = (1 + (i + t) % 5) * MiB;
                auto block = pool.allocate(bytes);
                static_cast<unsigned char*>(block.get())[bytes - 1] = static_cast<unsigned char>(i);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(pool.liveBytes(), 0u);
    EXPECT_LE(pool.keptBytes(), 256 * MiB);
}
