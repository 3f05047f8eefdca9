#pragma once

#include "TessalineUtils/Clock.h"

#include <QString>
#include <chrono>
#include <cstdint>

namespace tessaline {

// "250ms" under one second, "1.23s" from one second on (no larger unit: 90 s is "90.00s").
QString formatLogDuration(std::chrono::nanoseconds duration);
// m:ss below an hour, h:mm:ss from an hour; non-finite and negative count as 0; fractions dropped.
QString formatClockDuration(double seconds);
// As formatClockDuration, rounded to the nearest second (halves away from zero) first.
QString formatRoundedClockDuration(double seconds);
QString formatClockSeconds(std::int64_t seconds);
// Exactly `digits` fraction digits, no grouping, '.' as separator, halves to even.
QString formatFixed(double value, int digits);

} // namespace tessaline
