#include "platform/calendar/IcsCalendarStore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

using namespace platform;

namespace {

const QDateTime nine(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);

// A calendar another program keeps in the same folder.
void putForeignCalendar(const QString& folder, const QString& name, const QByteArray& body) {
    QDir().mkpath(folder);
    QFile f(folder + u'/' + name + u".ics"_qs);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Elsewhere//EN\r\nX-WR-CALNAME:Work\r\n" + body +
            "END:VCALENDAR\r\n");
}

// The store's events read on a thread of their own, waited for at most `limit`: none when the read has not
// ended by then. The thread keeps the store alive, so a read that never ends holds nothing of the test.
std::optional<QList<CalendarEvent>> readWithin(std::shared_ptr<IcsCalendarStore> store, const QDateTime& from,
                                               const QDateTime& to, std::chrono::seconds limit) {
    auto listing = std::make_shared<std::promise<QList<CalendarEvent>>>();
    std::future<QList<CalendarEvent>> listed = listing->get_future();
    std::thread([store, listing, from, to] { listing->set_value(store->events(from, to)); }).detach();
    if (listed.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return listed.get();
}

QStringList titlesOf(const QList<CalendarEvent>& events) {
    QStringList titles;
    for (const CalendarEvent& e : events) titles << e.title;
    titles.sort();
    return titles;
}

}  // namespace

TEST(IcsCalendarStore, CreatesCalendarsAndSavesMovesAndRemovesEvents) {
    testsupport::IsolatedHome home;
    IcsCalendarStore store(home.path() + u"/Calendars"_qs);
    EXPECT_EQ(store.authorization(), CalendarAuthorization::fullAccess);
    ASSERT_EQ(store.sources().size(), 1);
    EXPECT_EQ(store.sources()[0].kind, CalendarSource::Kind::local);

    const CalendarInfo own = store.createCalendar(u"Corvella"_qs, store.sources()[0].id);
    putForeignCalendar(store.folder(), u"work"_qs,
                       "BEGIN:VEVENT\r\nUID:meeting-1\r\nSUMMARY:Standup\r\nDTSTART:20260310T080000Z\r\n"
                       "DTEND:20260310T081500Z\r\nEND:VEVENT\r\n");
    const QList<CalendarInfo> calendars = store.calendars();
    ASSERT_EQ(calendars.size(), 2);
    EXPECT_TRUE(calendars.contains(own));

    CalendarEvent e{QString(), own.id, u"Write the plan"_qs, nine, nine.addSecs(3600), u"Time blocked in Corvella."_qs,
                    true};
    const QString id = store.saveEvent(e);
    ASSERT_FALSE(id.isEmpty());
    auto read = store.event(id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->title, u"Write the plan"_qs);
    EXPECT_EQ(read->start, nine);
    EXPECT_EQ(read->end, nine.addSecs(3600));
    EXPECT_TRUE(read->busy);

    // Moving keeps the identifier.
    e.id = id;
    e.start = nine.addSecs(7200);
    e.end = nine.addSecs(10800);
    EXPECT_EQ(store.saveEvent(e), id);
    EXPECT_EQ(store.event(id)->start, nine.addSecs(7200));
    EXPECT_EQ(store.events(nine, nine.addDays(1)).size(), 1);  // the foreign 08:00 meeting starts before
    EXPECT_EQ(store.events(nine.addSecs(-3600), nine.addDays(1)).size(), 2);
    EXPECT_EQ(store.event(u"meeting-1"_qs)->calendarID, u"work"_qs);

    store.removeEvent(id);
    EXPECT_FALSE(store.event(id));
    store.removeEvent(u"no-such-event"_qs);  // no error
    EXPECT_TRUE(store.event(u"meeting-1"_qs));
}

TEST(IcsCalendarStore, ReadOnlyFilesAreReadOnlyCalendars) {
    testsupport::IsolatedHome home;
    IcsCalendarStore store(home.path() + u"/Calendars"_qs);
    putForeignCalendar(store.folder(), u"holidays"_qs,
                       "BEGIN:VEVENT\r\nUID:h1\r\nSUMMARY:Holiday\r\nDTSTART;VALUE=DATE:20260310\r\nEND:VEVENT\r\n");
    QFile::setPermissions(store.folder() + u"/holidays.ics"_qs, QFileDevice::ReadOwner);
    ASSERT_EQ(store.calendars().size(), 1);
    EXPECT_FALSE(store.calendars()[0].writable);
    EXPECT_TRUE(store.event(u"h1"_qs)->allDay);
    CalendarEvent e{QString(), u"holidays"_qs, u"x"_qs, nine, nine.addSecs(60)};
    EXPECT_THROW(store.saveEvent(e), CalendarError);
    EXPECT_THROW(store.removeEvent(u"h1"_qs), CalendarError);
}

TEST(IcsCalendarStore, RepeatingEventsOccurOnceEachWithTheirPeopleAndStableIds) {
    testsupport::IsolatedHome home;
    IcsCalendarStore store(home.path() + u"/Calendars"_qs, {u"Me@Home.org"_qs});
    putForeignCalendar(store.folder(), u"work"_qs,
                       "BEGIN:VEVENT\r\nUID:daily\r\nSUMMARY:Standup\r\nDTSTART:20260301T090000Z\r\n"
                       "DTEND:20260301T091500Z\r\nRRULE:FREQ=DAILY\r\nEXDATE:20260311T090000Z\r\n"
                       "ORGANIZER:mailto:lead@acme.com\r\n"
                       "ATTENDEE;PARTSTAT=ACCEPTED:mailto:me@home.org\r\n"
                       "ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:guest@client.com\r\n"
                       "URL:https://zoom.us/j/1\r\nEND:VEVENT\r\n"
                       "BEGIN:VEVENT\r\nUID:daily\r\nRECURRENCE-ID:20260312T090000Z\r\nSUMMARY:Standup moved\r\n"
                       "DTSTART:20260312T130000Z\r\nDTEND:20260312T131500Z\r\nSTATUS:CANCELLED\r\n"
                       "ATTENDEE;PARTSTAT=DECLINED:mailto:me@home.org\r\nEND:VEVENT\r\n");
    const QList<CalendarEvent> listed = store.events(nine, nine.addDays(4));
    QList<CalendarEvent> events = listed;
    std::sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    QStringList seen;
    for (const CalendarEvent& e : events) seen << e.start.toString(Qt::ISODate) + u' ' + e.title;
    EXPECT_EQ(seen, (QStringList{u"2026-03-10T09:00:00Z Standup"_qs, u"2026-03-12T13:00:00Z Standup moved"_qs,
                                 u"2026-03-13T09:00:00Z Standup"_qs}))
        << "the 11th is excluded and the 12th moved";
    ASSERT_EQ(events.size(), 3);
    const CalendarEvent& first = events[0];
    EXPECT_EQ(first.end, first.start.addSecs(900));
    EXPECT_EQ(first.url, u"https://zoom.us/j/1"_qs);
    ASSERT_TRUE(first.organizer);
    EXPECT_EQ(first.organizer->url, u"mailto:lead@acme.com"_qs);
    ASSERT_EQ(first.attendees.size(), 2);
    EXPECT_TRUE(first.attendees[0].isCurrentUser);
    EXPECT_EQ(first.attendees[0].status, CalendarParticipant::Status::accepted);
    EXPECT_FALSE(first.attendees[1].isCurrentUser);
    EXPECT_EQ(first.attendees[1].status, CalendarParticipant::Status::needsAction);
    EXPECT_FALSE(first.declined);
    EXPECT_TRUE(events[1].cancelled);
    EXPECT_TRUE(events[1].declined);
    // The moved occurrence keeps the id of the slot it replaces; every read gives the same ids.
    EXPECT_EQ(events[1].occurrenceID, u"daily/2026-03-12T09:00:00Z"_qs);
    EXPECT_NE(events[0].occurrenceID, events[2].occurrenceID);
    EXPECT_EQ(store.events(nine, nine.addDays(4)), listed);
}

// Sub-daily rules are walked in slices of the window; what they make must still be what the rule says,
// on the grid their own start sets.
TEST(IcsCalendarStore, SubDailyRulesKeepTheirGrid) {
    struct Case {
        const char* rule;
        const char* start;
        qsizetype count;
        QDateTime first, last;
    };
    const auto at = [](int day, int hour, int minute = 0, int second = 0) {
        return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), Qt::UTC);
    };
    const QList<Case> cases{
        {"FREQ=HOURLY;INTERVAL=5", "20260301T010000Z", 19, at(10, 10), at(14, 4)},
        {"FREQ=MINUTELY;INTERVAL=7;COUNT=3000", "20260309T000000Z", 823, at(10, 9, 1), at(14, 8, 55)},
        {"FREQ=SECONDLY;INTERVAL=30;BYHOUR=12;BYMINUTE=0", "20260301T000000Z", 8, at(10, 12), at(13, 12, 0, 30)},
        {"FREQ=HOURLY;BYDAY=WE;BYHOUR=9,17", "20260101T090000Z", 2, at(11, 9), at(11, 17)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        testsupport::IsolatedHome home;
        IcsCalendarStore store(home.path() + u"/Calendars"_qs);
        putForeignCalendar(store.folder(), u"work"_qs,
                           "BEGIN:VEVENT\r\nUID:often\r\nSUMMARY:Often\r\nDTSTART:" + QByteArray(c.start) +
                               "\r\nRRULE:" + c.rule + "\r\nEND:VEVENT\r\n");
        QList<CalendarEvent> events = store.events(nine, nine.addDays(4));
        std::sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
        ASSERT_EQ(events.size(), c.count);
        EXPECT_EQ(events.first().start, c.first);
        EXPECT_EQ(events.last().start, c.last);
    }
}

// libical searches for a rule's next occurrence until it finds one or reaches the year 2582: a secondly
// rule that can never match, from 1900, held the calendar thread at full speed for good. Every such walk
// is bounded now, whatever the rule.
TEST(IcsCalendarStore, RulesThatRarelyOrNeverMatchEndInTime) {
    testsupport::IsolatedHome home;
    IcsCalendarStore store(home.path() + u"/Calendars"_qs);
    QByteArray body;
    int n = 0;
    for (const char* rule : {"FREQ=SECONDLY;BYMONTH=1;BYYEARDAY=200", "FREQ=SECONDLY;COUNT=5;BYMONTH=1;BYYEARDAY=200",
                             "FREQ=SECONDLY;COUNT=2000000000", "FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30",
                             "FREQ=DAILY;COUNT=3;BYMONTH=2;BYMONTHDAY=30"})
        body += "BEGIN:VEVENT\r\nUID:odd" + QByteArray::number(++n) +
                "\r\nSUMMARY:Odd\r\nDTSTART:19000101T000000Z\r\nRRULE:" + rule + "\r\nEND:VEVENT\r\n";
    body += "BEGIN:VEVENT\r\nUID:plain\r\nSUMMARY:Plain\r\nDTSTART:20260311T090000Z\r\n"
            "RRULE:FREQ=DAILY;COUNT=2\r\nEND:VEVENT\r\n";
    putForeignCalendar(store.folder(), u"work"_qs, body);

    auto listing = std::make_shared<std::promise<QList<CalendarEvent>>>();
    std::future<QList<CalendarEvent>> listed = listing->get_future();
    // Detached: a walk that never ends must not hold the test too.
    std::thread([&store, listing] { listing->set_value(store.events(nine, nine.addDays(4))); }).detach();
    ASSERT_EQ(listed.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the calendar walk hangs";
    QStringList titles;
    for (const CalendarEvent& e : listed.get()) titles << e.title;
    EXPECT_EQ(titles, (QStringList{u"Plain"_qs, u"Plain"_qs}));
}

// libical works a time zone's changes out from its rules, one change per occurrence, up to the years asked
// for: a zone whose rule changes every second spun the calendar thread and grew its memory without end.
// Such zones are set aside; their times read as floating, and a real zone still counts.
TEST(IcsCalendarStore, TimeZonesThatCannotBeWorkedOutInBoundsAreSetAside) {
    testsupport::IsolatedHome home;
    auto store = std::make_shared<IcsCalendarStore>(home.path() + u"/Calendars"_qs);
    struct Case {
        const char* name;
        QByteArray rule;
    };
    const Case hostile[] = {
        {"secondly", "FREQ=SECONDLY"},
        {"minutely", "FREQ=MINUTELY;INTERVAL=1"},
        {"daily", "FREQ=DAILY"},
        {"yearly-by-second", "FREQ=YEARLY;BYMONTH=1;BYHOUR=0,1,2,3,4,5;BYMINUTE=0,1,2,3,4,5,6,7,8,9;BYSECOND=0,1,2,3"},
        {"yearly-every-day", "FREQ=YEARLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;BYMONTHDAY=1,2,3,4,5,6,7,8,9,10,11,12"},
        // Dates that never come: libical looks for them year after year up to 2582 whenever the zone is worked out.
        {"february-30th", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30"},
        {"april-31st-from-the-end", "FREQ=YEARLY;BYMONTH=4;BYMONTHDAY=-31"},
        {"sixth-sunday", "FREQ=YEARLY;BYMONTH=3;BYDAY=6SU"},
        {"last-sunday-on-the-1st", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=1;BYDAY=-1SU"},
    };
    auto zoned = [](const QByteArray& tzid, const QByteArray& standard, const QByteArray& daylight) {
        return "BEGIN:VTIMEZONE\r\nTZID:" + tzid +
               "\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nRRULE:" + standard +
               "\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
               "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:" + daylight +
               "\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
               "BEGIN:VEVENT\r\nUID:" + tzid + "\r\nSUMMARY:" + tzid + "\r\nDTSTART;TZID=" + tzid +
               ":20260310T090000\r\nDTEND;TZID=" + tzid + ":20260310T093000\r\nEND:VEVENT\r\n";
    };
    QStringList expected;
    for (const Case& c : hostile) {
        putForeignCalendar(store->folder(), QString::fromLatin1(c.name), zoned(c.name, c.rule, c.rule));
        expected << QString::fromLatin1(c.name);
    }
    putForeignCalendar(store->folder(), u"berlin"_qs,
                       zoned("Berlin", "FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU", "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU"));
    expected << u"Berlin"_qs;
    // A zone written the older way, the second Sunday as the Sunday among the 8th to the 14th, still counts.
    putForeignCalendar(store->folder(), u"new-york"_qs,
                       "BEGIN:VTIMEZONE\r\nTZID:NewYork\r\nBEGIN:STANDARD\r\nDTSTART:19701101T020000\r\n"
                       "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\n"
                       "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700308T020000\r\n"
                       "RRULE:FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=8,9,10,11,12,13,14;BYDAY=SU\r\nTZOFFSETFROM:-0500\r\n"
                       "TZOFFSETTO:-0400\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
                       "BEGIN:VEVENT\r\nUID:NewYork\r\nSUMMARY:NewYork\r\nDTSTART;TZID=NewYork:20260310T090000\r\n"
                       "DTEND;TZID=NewYork:20260310T093000\r\nEND:VEVENT\r\n");
    expected << u"NewYork"_qs;
    expected.sort();

    const auto listed = readWithin(store, nine.addDays(-1), nine.addDays(1), std::chrono::seconds(20));
    ASSERT_TRUE(listed) << "reading a hostile time zone does not end";
    EXPECT_EQ(titlesOf(*listed), expected);
    for (const CalendarEvent& e : *listed) {
        if (e.title == u"Berlin")
            EXPECT_EQ(e.start, QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC)) << "a real zone still counts";
        else if (e.title == u"NewYork")
            EXPECT_EQ(e.start, QDateTime(QDate(2026, 3, 10), QTime(13, 0), Qt::UTC)) << "a real zone still counts";
        else
            EXPECT_EQ(e.start, QDateTime(QDate(2026, 3, 10), QTime(9, 0)).toUTC()) << e.title.toStdString();
    }
}

// A time zone set aside for reading is the calendar file's all the same: a block saved into that file, or an
// event taken out of it, writes back every zone it held.
TEST(IcsCalendarStore, ZonesSetAsideForReadingStayInTheFileItWrites) {
    testsupport::IsolatedHome home;
    IcsCalendarStore store(home.path() + u"/Calendars"_qs);
    const QByteArray zone = "BEGIN:VTIMEZONE\r\nTZID:Odd\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
                            "RRULE:FREQ=DAILY\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
                            "END:VTIMEZONE\r\n";
    const QByteArray zoned = "BEGIN:VEVENT\r\nUID:zoned\r\nSUMMARY:Zoned\r\nDTSTART;TZID=Odd:20260310T090000\r\n"
                             "DTEND;TZID=Odd:20260310T093000\r\nEND:VEVENT\r\n";
    const QByteArray other = "BEGIN:VEVENT\r\nUID:other\r\nSUMMARY:Other\r\nDTSTART:20260311T090000Z\r\n"
                             "END:VEVENT\r\n";
    const QString file = store.folder() + u"/work.ics"_qs;
    const auto written = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"an event saved into it",
         [&] { store.saveEvent(CalendarEvent{QString(), u"work"_qs, u"Block"_qs, nine, nine.addSecs(3600)}); }},
        {"an event taken out of it", [&] { store.removeEvent(u"other"_qs); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putForeignCalendar(store.folder(), u"work"_qs, zone + zoned + other);
        ASSERT_EQ(store.events(nine.addDays(-1), nine.addDays(2)).size(), 2);
        const QByteArray before = written();
        c.change();
        ASSERT_NE(written(), before) << "the file was written";
        EXPECT_TRUE(written().contains("BEGIN:VTIMEZONE")) << written().toStdString();
        EXPECT_TRUE(written().contains("TZID:Odd"));
        EXPECT_TRUE(written().contains("DTSTART;TZID=Odd:20260310T090000"));
    }
}

// Each rule's walk has its own bound, but two thousand rules that never match cost eleven minutes at every
// reload: one read of the calendars shares one bound, and what it lists besides still comes. A yearly rule of
// a day no month has (February 30th) costs libical a search up to the year 2582 in one call no walk can cut
// short, a tenth of a second each: past its bound a read begins no further rule.
TEST(IcsCalendarStore, ManyRulesThatNeverMatchShareTheReadsBound) {
    struct Case {
        const char* name;
        int events;
        QByteArray start, rule;
    };
    const Case cases[] = {
        {"sub-daily", 2000, "19000101T000000Z", "FREQ=SECONDLY;BYMONTH=1;BYYEARDAY=200"},
        {"yearly on a day that never comes", 250, "20250101T090000Z", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::IsolatedHome home;
        auto store = std::make_shared<IcsCalendarStore>(home.path() + u"/Calendars"_qs);
        QByteArray body;
        for (int i = 0; i < c.events; ++i)
            body += "BEGIN:VEVENT\r\nUID:never" + QByteArray::number(i) + "\r\nSUMMARY:Never\r\nDTSTART:" +
                    c.start + "\r\nRRULE:" + c.rule + "\r\nEND:VEVENT\r\n";
        body += "BEGIN:VEVENT\r\nUID:plain\r\nSUMMARY:Plain\r\nDTSTART:20260310T090000Z\r\nEND:VEVENT\r\n";
        putForeignCalendar(store->folder(), u"work"_qs, body);
        QElapsedTimer took;
        took.start();
        const auto listed = readWithin(store, nine.addDays(-1), nine.addDays(1), std::chrono::seconds(60));
        ASSERT_TRUE(listed);
        EXPECT_LT(took.elapsed(), 8000) << "rules that never match hold the read";
        EXPECT_EQ(titlesOf(*listed), QStringList{u"Plain"_qs});
    }
}

// A calendar file is parsed whole, at about twenty times its size: one too large to hold is not read, and
// nothing is written over it.
TEST(IcsCalendarStore, AFileTooLargeToHoldIsNeitherReadNorWrittenOver) {
    testsupport::IsolatedHome home;
    IcsCalendarStore store(home.path() + u"/Calendars"_qs);
    QByteArray body;
    body += "BEGIN:VEVENT\r\nUID:today\r\nSUMMARY:Today\r\nDTSTART:20260310T090000Z\r\nEND:VEVENT\r\n";
    const QByteArray old = "BEGIN:VEVENT\r\nUID:old%1\r\nSUMMARY:Long ago\r\nDTSTART:19990101T090000Z\r\nEND:VEVENT\r\n";
    for (int i = 0; body.size() < (17 << 20); ++i) body += QByteArray(old).replace("%1", QByteArray::number(i));
    putForeignCalendar(store.folder(), u"huge"_qs, body);
    const qint64 size = QFileInfo(store.folder() + u"/huge.ics"_qs).size();
    EXPECT_TRUE(store.events(nine.addDays(-1), nine.addDays(1)).isEmpty());
    CalendarEvent e{QString(), u"huge"_qs, u"Block"_qs, nine, nine.addSecs(3600)};
    EXPECT_THROW(store.saveEvent(e), CalendarError);
    EXPECT_EQ(QFileInfo(store.folder() + u"/huge.ics"_qs).size(), size);
}
