#include "Corvella/shell/TimeFormats.h"

#include <cmath>

namespace corvella {

QString zeroPadded(int width, std::int64_t value) {
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    // Through unsigned, so that the smallest value has a magnitude too.
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const QString digits = QString::number(magnitude);
    const qsizetype zeros = std::max<qsizetype>(0, width - sign.size() - digits.size());
    return sign + QString(zeros, u'0') + digits;
}

QString formatClockTimestamp(const QString& separator, double seconds) {
    if (std::isnan(seconds) || seconds < 0) seconds = 0;
    const auto ms = static_cast<std::int64_t>(std::round(seconds * 1000));
    const std::int64_t hours = ms / 3'600'000;
    const std::int64_t wholeSeconds = ms / 1000;
    const std::int64_t minutes = (wholeSeconds - hours * 3600) / 60;
    const std::int64_t secs = wholeSeconds - 60 * (ms / 60'000);
    return zeroPadded(2, hours) + u':' + zeroPadded(2, minutes) + u':' + zeroPadded(2, secs) + separator +
           zeroPadded(3, ms % 1000);
}

}  // namespace corvella
