#pragma once

#include <QString>
#include <cstdint>

namespace corvella {

// The value's decimal digits after its sign, padded with zeros to `width`; the sign counts.
QString zeroPadded(int width, std::int64_t value);
// "HH:MM:SS" + separator + "mmm"; hours are not limited to two digits. Negative and NaN count as 0.
QString formatClockTimestamp(const QString& separator, double seconds);

}  // namespace corvella
