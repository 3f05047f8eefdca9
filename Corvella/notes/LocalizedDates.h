#pragma once

#include <QDateTime>
#include <QString>

namespace corvella {

// Dates for people, in the user's locale and time zone (ICU).
namespace LocalizedDates {
// Medium date style and short time style, e.g. "Dec 13, 2026, 2:11 PM".
QString mediumDateShortTime(const QDateTime& date);
// The time of day in the system locale's short time format (QLocale::system()), e.g. "13:29" or "1:29 PM":
// every view that shows a clock time shows it this way, whatever ICU's default locale is.
QString clockTime(const QDateTime& date);
// The best local pattern for an ICU skeleton, e.g. "MMMd" or "jmm".
QString withSkeleton(const QDateTime& date, const QString& skeleton);
}  // namespace LocalizedDates

}  // namespace corvella
