#include "Corvella/tasks/DayScale.h"

#include <QLocale>
#include <cmath>

namespace corvella {

namespace {

bool wallReached(const QDateTime& t, const QTimeZone& zone, const QDate& date, const QTime& time) {
    const QDateTime local = t.toTimeZone(zone);
    return local.date() > date || (local.date() == date && local.time() >= time);
}

}  // namespace

QDateTime DayScale::start() const {
    const QDate date = day.toTimeZone(zone).date();
    const QTime time(firstHour, 0);
    // The earliest instant whose wall time is at or past the hour: a skipped hour gives the instant after
    // the jump, a repeated one its first occurrence. Zone offsets stay within a day of UTC.
    QDateTime t = QDateTime(date, time, Qt::UTC).addSecs(-15 * 3600);
    const QDateTime limit = t.addSecs(30 * 3600);
    while (t < limit && !wallReached(t, zone, date, time)) t = t.addSecs(900);
    if (t >= limit) return day;
    QDateTime earlier = t.addSecs(-900);
    while (earlier < t && !wallReached(earlier, zone, date, time)) earlier = earlier.addSecs(60);
    return earlier;
}

double DayScale::offset(const QDateTime& t) const {
    return double(start().msecsTo(t)) / 3'600'000.0 * hourHeight;
}

double DayScale::span(const QDateTime& a, const QDateTime& b) const {
    return double(a.msecsTo(b)) / 3'600'000.0 * hourHeight;
}

QDateTime DayScale::timeAt(double y) const {
    const double clamped = std::clamp(y, 0.0, totalHeight());
    const double seconds = clamped / hourHeight * 3600.0;
    const double snapped = std::round(seconds / 300.0) * 300.0;
    return start().addSecs(qint64(snapped));
}

DayScale DayScale::fitted(const QList<QPair<QDateTime, QDateTime>>& intervals, const QDateTime& now,
                          const QTimeZone& zone) {
    int first = 8;
    int last = 18;
    for (const auto& [from, to] : intervals) {
        first = std::min(first, from.toTimeZone(zone).time().hour());
        const QTime end = to.toTimeZone(zone).time();
        last = std::max(last, end.hour() + (end.minute() >= 1 ? 1 : 0));
    }
    DayScale scale;
    scale.firstHour = std::clamp(first, 0, 23);
    scale.lastHour = std::max(std::min(last, 24), scale.firstHour + 1);
    scale.hourHeight = defaultHourHeight;
    scale.day = now;
    scale.zone = zone;
    return scale;
}

QString hourLabel(int hour) {
    const QLocale locale;
    const QString pattern = locale.timeFormat(QLocale::ShortFormat);
    const bool twelveHour = pattern.contains(u'a', Qt::CaseInsensitive);
    const QTime time(std::clamp(hour, 0, 23), 0);
    return locale.toString(time, twelveHour ? QStringLiteral("h AP") : QStringLiteral("HH"));
}

}  // namespace corvella
