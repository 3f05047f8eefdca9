#pragma once

namespace testsupport {

// How many times slower a build with AddressSanitizer or ThreadSanitizer runs: a bound that stands for
// "at once" is multiplied by it there, where the checks are about memory and threads, not speed.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitized = true;
inline constexpr int sanitizerSlowdown = 10;
#else
inline constexpr bool sanitized = false;
inline constexpr int sanitizerSlowdown = 1;
#endif

}  // namespace testsupport
