#include "platform/calendar/IcsCalendarStore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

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
