#pragma once

#include <QDateTime>
#include <QString>

namespace corvella {

// Dates for people, in the user's locale and time zone (ICU).
namespace LocalizedDates {
// Medium date style and short time style, e.g. "Dec 13, 2026, 2:11 PM".
QString mediumDateShortTime(const QDateTime& date);
// The best local pattern for an ICU skeleton, e.g. "MMMd" or "jmm".
QString withSkeleton(const QDateTime& date, const QString& skeleton);
}  // namespace LocalizedDates

}  // namespace corvella
