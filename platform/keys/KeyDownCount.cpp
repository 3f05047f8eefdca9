#include "platform/keys/KeyDownCount.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<std::uint32_t> count{0};
}

std::uint32_t keyDownCount() {
    return count.load(std::memory_order_relaxed);
}

void countKeyDown() {
    count.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace platform

// Beside the X11 files, whose macros break moc output.
#include "moc_GlobalKeyGrabber.cpp"
