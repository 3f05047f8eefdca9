#include "TasksFixture.h"

#include "platform/calendar/IcsCalendarStore.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>

using namespace corvella;
using namespace corvella::testing;

// Another process (a second instance, the gateway) writes a task file while the library runs.
TEST_F(TasksTest, ATaskWrittenByAnotherProcessAppears) {
    open();
    TaskItem arriving = makeTask(u"from elsewhere"_qs, tasksStart);
    QTemporaryFile prepared(home.path() + u"/prepared-XXXXXX"_qs);
    ASSERT_TRUE(prepared.open());
    prepared.write(RecordCoders::encode(toJson(arriving)));
    prepared.close();

    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_EQ(QProcess::execute(u"/bin/cp"_qs, {prepared.fileName(), taskFile(localRoot(), arriving.id)}), 0);
    ASSERT_TRUE(
        testsupport::spinUntil([&] { return library->task(arriving.id).has_value(); }, std::chrono::seconds(5)));
    EXPECT_LT(elapsed.elapsed(), 2000);

    ASSERT_EQ(QProcess::execute(u"/bin/rm"_qs, {taskFile(localRoot(), arriving.id)}), 0);
    EXPECT_TRUE(
        testsupport::spinUntil([&] { return !library->task(arriving.id).has_value(); }, std::chrono::seconds(5)));
}

// Blocks in the app's own iCalendar file, edited by another program: the library follows a moved event
// and lets go of a deleted one.
TEST_F(TasksTest, BlocksFollowTheirCalendarFile) {
    platform::IcsCalendarStore calendar(home.path() + u"/Calendars"_qs);
    prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::calendarEnabled), true);
    open();
    library->setCalendarStore(&calendar);
    TaskItem t = makeTask(u"Write the plan"_qs, tasksStart);
    library->saveTask(t, false);
    const QDateTime nine(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
    library->scheduleBlock(t.id, nine);
    const QString eventID = *library->task(t.id)->blockEventID;
    ASSERT_EQ(calendar.calendars().size(), 1);
    const QString file = calendar.folder() + u"/"_qs + calendar.calendars()[0].id + u".ics"_qs;

    // Another program moves the event by an hour and a half.
    ASSERT_EQ(
        QProcess::execute(u"/bin/sed"_qs, {u"-i"_qs, u"s/DTSTART:20260310T090000Z/DTSTART:20260310T103000Z/"_qs, file}),
        0);
    library->reload();
    ASSERT_TRUE(testsupport::spinUntil([&] { return library->task(t.id)->scheduledStart == nine.addSecs(5400); },
                                       std::chrono::seconds(5)));
    EXPECT_EQ(library->task(t.id)->blockEventID, eventID);

    // Dropped again at another hour: the same event moves.
    library->scheduleBlock(t.id, nine.addSecs(7200));
    EXPECT_EQ(library->task(t.id)->blockEventID, eventID);
    EXPECT_EQ(calendar.event(eventID)->start, nine.addSecs(7200));

    // Deleted over there: the block goes.
    platform::IcsCalendarStore(calendar.folder()).removeEvent(eventID);
    library->reload();
    EXPECT_TRUE(testsupport::spinUntil([&] { return !library->task(t.id)->blockEventID; }, std::chrono::seconds(5)));
    EXPECT_EQ(library->task(t.id)->scheduledStart, std::nullopt);
}
