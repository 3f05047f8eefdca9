#include "Corvella/notes/RecordCoders.h"
#include "Corvella/tasks/DailyFocus.h"
#include "Corvella/tasks/DayScale.h"

#include <gtest/gtest.h>
#include <QLocale>

using namespace corvella;

namespace {

const QTimeZone newYork("America/New_York");

QDateTime local(int month, int day, int h, int m, int s = 0) {
    return QDateTime(QDate(2026, month, day), QTime(h, m, s), newYork);
}

DayScale eightToSix() {
    return DayScale{8, 18, 56, local(3, 10, 12, 0), newYork};
}

}  // namespace

TEST(DayScale, MapsTimesToPointsAndDropsBackToSnappedTimes) {
    const DayScale scale = eightToSix();
    EXPECT_EQ(scale.start(), local(3, 10, 8, 0));
    EXPECT_DOUBLE_EQ(scale.totalHeight(), 560);
    EXPECT_DOUBLE_EQ(scale.offset(local(3, 10, 9, 30)), 84);
    EXPECT_DOUBLE_EQ(scale.span(local(3, 10, 9, 0), local(3, 10, 9, 45)), 42);
    struct Case {
        double y;
        QDateTime time;
    } drops[] = {
        {70, local(3, 10, 9, 15)}, {2, local(3, 10, 8, 0)},    {2.8, local(3, 10, 8, 5)},
        {-10, local(3, 10, 8, 0)}, {570, local(3, 10, 18, 0)}, {560, local(3, 10, 18, 0)},
    };
    for (const Case& c : drops) EXPECT_EQ(scale.timeAt(c.y), c.time) << c.y;
}

TEST(DayScale, FitsTheDaysIntervals) {
    const QDateTime now = local(3, 10, 12, 0);
    struct Case {
        const char* name;
        QList<QPair<QDateTime, QDateTime>> intervals;
        int first, last;
    } cases[] = {
        {"nothing", {}, 8, 18},
        {"early meeting and a deep block at five",
         {{local(3, 10, 7, 15), local(3, 10, 7, 45)}, {local(3, 10, 17, 0), local(3, 10, 20, 0)}},
         7,
         20},
        {"late in the evening", {{local(3, 10, 23, 15), local(3, 10, 23, 45)}}, 8, 24},
        {"early start", {{local(3, 10, 5, 10), local(3, 10, 5, 40)}}, 5, 18},
        {"past midnight does not stretch", {{local(3, 10, 23, 30), local(3, 11, 0, 30)}}, 8, 18},
        {"seconds are not looked at", {{local(3, 10, 16, 0), local(3, 10, 18, 0, 30)}}, 8, 18},
        {"a block from 07:30 and a meeting to 19:10",
         {{local(3, 10, 7, 30), local(3, 10, 8, 30)}, {local(3, 10, 18, 0), local(3, 10, 19, 10)}},
         7,
         20},
    };
    for (const Case& c : cases) {
        const DayScale scale = DayScale::fitted(c.intervals, now, newYork);
        EXPECT_EQ(scale.firstHour, c.first) << c.name;
        EXPECT_EQ(scale.lastHour, c.last) << c.name;
        EXPECT_EQ(scale.hourHeight, 56) << c.name;
    }
}

TEST(DayScale, TopAcrossDaylightSavingChanges) {
    // 8 March 2026 the clocks go from 02:00 to 03:00; 1 November they go back from 02:00 to 01:00.
    DayScale spring{2, 18, 56, local(3, 8, 12, 0), newYork};
    EXPECT_EQ(spring.start(), QDateTime(QDate(2026, 3, 8), QTime(7, 0), Qt::UTC));  // 03:00 EDT
    EXPECT_EQ(spring.timeAt(56), QDateTime(QDate(2026, 3, 8), QTime(8, 0), Qt::UTC));
    DayScale autumn{1, 18, 56, local(11, 1, 12, 0), newYork};
    EXPECT_EQ(autumn.start(), QDateTime(QDate(2026, 11, 1), QTime(5, 0), Qt::UTC));  // the first 01:00
    DayScale ordinary{1, 18, 56, local(11, 2, 12, 0), newYork};
    EXPECT_EQ(ordinary.start(), QDateTime(QDate(2026, 11, 2), QTime(6, 0), Qt::UTC));
}

TEST(DayScale, EqualityAndDayKeys) {
    EXPECT_EQ(eightToSix(), eightToSix());
    DayScale later = eightToSix();
    later.day = later.day.addSecs(1);
    EXPECT_NE(later, eightToSix());

    const QLocale saved;
    for (const char* name : {"ar_EG", "th_TH", "fa_IR"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        EXPECT_EQ(RecordCoders::dayKey(QDate(2027, 3, 5)), u"2027-03-05"_qs) << name;
        EXPECT_TRUE(isDayKey(u"2027-03-05"_qs)) << name;
    }
    QLocale::setDefault(saved);
}
