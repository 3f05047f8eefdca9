#include "platform/ml/torch/PooledCpuAllocator.h"

#include <c10/core/CPUAllocator.h>
#include <c10/core/impl/alloc_cpu.h>

#include <sys/mman.h>
#include <algorithm>
#include <bit>

namespace platform::ml::backend {

PooledCpuAllocator& PooledCpuAllocator::instance() {
    static auto* pool = new PooledCpuAllocator();
    return *pool;
}

void PooledCpuAllocator::install() {
    // Above the default allocator's registration, whatever order the libraries load in.
    c10::SetCPUAllocator(&instance(), /*priority=*/1);
}

std::size_t PooledCpuAllocator::blockSize(std::size_t bytes) {
    const std::size_t step = std::max<std::size_t>(std::bit_floor(bytes) / 8, 4096);
    return (bytes + step - 1) / step * step;
}

void PooledCpuAllocator::setKeepLimit(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    keepLimit_ = bytes;
}

c10::DataPtr PooledCpuAllocator::allocate(std::size_t bytes) const {
    const c10::Device cpu(c10::DeviceType::CPU);
    if (bytes < kPooledFrom) {
        void* data = c10::alloc_cpu(bytes);
        return {data, data, &c10::free_cpu, cpu};
    }
    const auto [data, block] = reuseOrMap(blockSize(bytes));
    std::lock_guard lock(mutex_);
    live_.emplace(data, block);
    liveBytes_ += block;
    return {data, data, &deallocate, cpu};
}

std::pair<void*, std::size_t> PooledCpuAllocator::reuseOrMap(std::size_t block) const {
    {
        std::lock_guard lock(mutex_);
        // The smallest kept block that fits, used whole: its pages are resident already, and a
        // larger block serving a smaller tensor lets the encoder's layers reuse what its first
        // convolutions let go instead of mapping a set of their own. Not a much larger one: a
        // small tensor that stays would hold it.
        if (auto it = kept_.lower_bound(block); it != kept_.end() && it->first <= block * kMaxOversize) {
            const auto found = *it;
            kept_.erase(it);
            keptBytes_ -= found.first;
            return {found.second, found.first};
        }
    }
    void* data = mmap(nullptr, block, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) {
        const_cast<PooledCpuAllocator*>(this)->trim();
        data = mmap(nullptr, block, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    TORCH_CHECK(data != MAP_FAILED, "out of memory: could not map ", block, " bytes for a tensor");
    return {data, block};
}

void PooledCpuAllocator::deallocate(void* data) {
    PooledCpuAllocator& pool = instance();
    std::size_t block = 0;
    {
        std::lock_guard lock(pool.mutex_);
        if (const auto it = pool.live_.find(data); it != pool.live_.end()) {
            block = it->second;
            pool.live_.erase(it);
            pool.liveBytes_ -= block;
            if (pool.keptBytes_ + block <= pool.keepLimit_) {
                pool.kept_.emplace(block, data);
                pool.keptBytes_ += block;
                return;
            }
        }
    }
    if (block)
        munmap(data, block);
    else
        c10::free_cpu(data);  // raw_deleter's callers hand back small blocks too
}

void PooledCpuAllocator::trim() {
    std::multimap<std::size_t, void*> kept;
    {
        std::lock_guard lock(mutex_);
        kept.swap(kept_);
        keptBytes_ = 0;
    }
    for (const auto& [size, data] : kept) munmap(data, size);
}

std::size_t PooledCpuAllocator::keptBytes() const {
    std::lock_guard lock(mutex_);
    return keptBytes_;
}

std::size_t PooledCpuAllocator::liveBytes() const {
    std::lock_guard lock(mutex_);
    return liveBytes_;
}

}  // namespace platform::ml::backend
