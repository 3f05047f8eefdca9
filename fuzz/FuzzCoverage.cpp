// Coverage for libFuzzer from g++'s instrumentation. g++ calls __sanitizer_cov_trace_pc at the start of
// every basic block; libFuzzer's runtime only stubs that hook, but it reads any counters placed in the
// "__libfuzzer_extra_counters" section. So each block bumps a counter chosen by its address. Comparisons
// (trace-cmp) go to libFuzzer's own hooks; it has none for floating-point ones, which need nothing.
#include <cstdint>

extern "C" {

__attribute__((section("__libfuzzer_extra_counters"), used)) std::uint8_t corvellaBlockCounters[1 << 16];

__attribute__((no_sanitize_coverage, no_sanitize_address, no_sanitize_undefined)) void __sanitizer_cov_trace_pc() {
    const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    corvellaBlockCounters[(pc ^ (pc >> 16)) & 0xffff]++;
}

__attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpf(float, float) {}
__attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpd(double, double) {}
}
