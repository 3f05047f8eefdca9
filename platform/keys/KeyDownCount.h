#pragma once

#include <cstdint>

namespace platform {

// Key-downs (not modifier presses) the system-wide tap has seen in this process; wraps at 32 bits.
// Stays still while no tap runs.
std::uint32_t keyDownCount();
void countKeyDown();

}  // namespace platform
