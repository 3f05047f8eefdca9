#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QTimeZone>

namespace corvella {

// The vertical geometry of one day's timeline: the hours shown, the height of an hour, and the instant
// the top stands for.
struct DayScale {
    static constexpr double defaultHourHeight = 56;

    int firstHour = 8;
    int lastHour = 18;  // exclusive
    double hourHeight = defaultHourHeight;
    QDateTime day;  // any instant of the day shown
    QTimeZone zone = QTimeZone::systemTimeZone();

    bool operator==(const DayScale&) const = default;

    // `firstHour`:00 on `day` in `zone`; a wall time the clock skips gives the first instant after the
    // jump, one it repeats gives its first occurrence.
    QDateTime start() const;
    double totalHeight() const { return hourHeight * (lastHour - firstHour); }
    double offset(const QDateTime& t) const;
    double span(const QDateTime& a, const QDateTime& b) const;
    // A point in the block column back to a time: clamped to the scale, snapped to five minutes.
    QDateTime timeAt(double y) const;

    // 8 to 18, stretched to take in every interval that ends on its own day.
    static DayScale fitted(const QList<QPair<QDateTime, QDateTime>>& intervals, const QDateTime& now,
                           const QTimeZone& zone = QTimeZone::systemTimeZone());
};

// An hour as the locale writes it with the hour alone ("9 AM", "14").
QString hourLabel(int hour);

}  // namespace corvella
