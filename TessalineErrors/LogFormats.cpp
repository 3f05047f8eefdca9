#include "TessalineErrors/LogFormats.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tessaline {

QString formatFixed(double value, int digits) {
    // printf rounds the exact binary value in the current rounding mode (to nearest, ties to even)
    // and always uses '.' in the C locale, which the process keeps for LC_NUMERIC.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", std::max(0, digits), value);
    QString text = QString::fromLatin1(buffer);
    if (text.startsWith(u'-') && text.mid(1).count(u'0') + text.mid(1).count(u'.') == text.size() - 1)
        text = text.mid(1);  // "-0" is "0"
    return text;
}

QString formatLogDuration(std::chrono::nanoseconds duration) {
    const double seconds = std::chrono::duration<double>(duration).count();
    if (seconds < 1.0) return formatFixed(seconds * 1000.0, 0) + QStringLiteral("ms");
    return formatFixed(seconds, 2) + QStringLiteral("s");
}

QString formatClockSeconds(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    const std::int64_t h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
    if (seconds < 3600) return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

namespace {
std::int64_t clampedWholeSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return 0;
    if (seconds >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(seconds);
}
} // namespace

QString formatClockDuration(double seconds) { return formatClockSeconds(clampedWholeSeconds(seconds)); }

QString formatRoundedClockDuration(double seconds) {
    if (!std::isfinite(seconds)) return formatClockSeconds(0);
    return formatClockSeconds(clampedWholeSeconds(std::round(seconds)));
}

} // namespace tessaline
