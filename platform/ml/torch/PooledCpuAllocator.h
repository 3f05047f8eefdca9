#pragma once
// libtorch's CPU allocator for the networks. Large tensors get mappings of their own, kept for reuse
// until `trim`: through malloc they were spread over the heap of every thread that allocated them,
// and glibc kept most of each heap resident, so a 15 s window of the 600 M encoder left two to three
// times its working set behind. Small tensors still come from malloc.

#include <c10/core/Allocator.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <unordered_map>

namespace platform::ml::backend {

class PooledCpuAllocator final : public c10::Allocator {
public:
    // Requests from this size up are pooled: the encoder's activations for a 15 s window are just
    // under 1 MiB each.
    static constexpr std::size_t kPooledFrom = std::size_t(256) << 10;
    // A kept block serves a request up to this many times smaller.
    static constexpr std::size_t kMaxOversize = 8;

    // The process's one pool (its blocks' deleter finds it without a context). Never destroyed:
    // tensors may outlive everything else.
    static PooledCpuAllocator& instance();
    // Makes the pool libtorch's CPU allocator.
    static void install();

    PooledCpuAllocator(const PooledCpuAllocator&) = delete;
    PooledCpuAllocator& operator=(const PooledCpuAllocator&) = delete;

    c10::DataPtr allocate(std::size_t bytes) const override;
    c10::DeleterFnPtr raw_deleter() const override { return &deallocate; }

    // Hands every kept free block back to the system.
    void trim();

    // The block size a request of `bytes` gets: at most 1/8 more, so that a slightly shorter window
    // reuses the blocks of a longer one.
    static std::size_t blockSize(std::size_t bytes);

    // Free bytes kept for reuse; a block freed beyond the limit goes back at once.
    void setKeepLimit(std::size_t bytes);
    std::size_t keptBytes() const;
    std::size_t liveBytes() const;

private:
    PooledCpuAllocator() = default;
    static void deallocate(void* data);
    // A kept block of at least `block` bytes, or a new one; and its size.
    std::pair<void*, std::size_t> reuseOrMap(std::size_t block) const;

    std::size_t keepLimit_ = std::size_t(256) << 20;
    mutable std::mutex mutex_;
    mutable std::unordered_map<void*, std::size_t> live_;
    mutable std::multimap<std::size_t, void*> kept_;
    mutable std::size_t keptBytes_ = 0;
    mutable std::size_t liveBytes_ = 0;
};

}  // namespace platform::ml::backend
