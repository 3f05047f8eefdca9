// Walking a repeating event's occurrences within what one read may spend on them.
#include "platform/calendar/IcalComponents.h"

#include <gtest/gtest.h>
#include <QDeadlineTimer>

#include <thread>

using namespace platform;

namespace {

icalendar::Component event(const QByteArray& start, const QByteArray& rule) {
    return icalendar::Component(icalcomponent_new_from_string(
        ("BEGIN:VEVENT\r\nUID:e\r\nDTSTART:" + start + "\r\nRRULE:" + rule + "\r\nEND:VEVENT\r\n").constData()));
}

}  // namespace

// A read that is held between its walks, as one waiting on a calendar server that a busy machine keeps
// slow is, for longer than all its walks may take together, still lists the occurrences of the events it
// walks next: only the walking is spent from the read's budget.
TEST(IcalWalkBudget, TimeBetweenTheWalksIsNotSpentFromTheBudget) {
    const QDateTime nine(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
    const auto daily = event("20260301T090000Z", "FREQ=DAILY");
    const auto secondly = event("20260310T090000Z", "FREQ=SECONDLY;COUNT=3");
    ASSERT_TRUE(daily && secondly);
    const struct {
        const char* what;
        icalcomponent* ev;
        QList<qint64> starts;
    } cases[] = {
        {"daily", daily.get(), {nine.toSecsSinceEpoch(), nine.addDays(1).toSecsSinceEpoch()}},
        // A rule more frequent than daily is the first left out once the budget is spent.
        {"secondly", secondly.get(),
         {nine.toSecsSinceEpoch(), nine.toSecsSinceEpoch() + 1, nine.toSecsSinceEpoch() + 2}},
    };
    icalendar::WalkBudget budget;
    // The time the budget would allow, and its grace, pass outside any walk.
    const QDeadlineTimer elsewhere(3200);
    while (!elsewhere.hasExpired()) std::this_thread::yield();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QList<qint64> starts;
        EXPECT_TRUE(icalendar::forEachOccurrence(
            c.ev, nine, nine.addDays(2), [&](qint64 start) { starts << start; }, &budget));
        EXPECT_EQ(starts, c.starts);
    }
    EXPECT_FALSE(budget.spent());
}
