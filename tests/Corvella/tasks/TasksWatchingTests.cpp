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

// In a synced folder, a sync tool's conflict copy of a task file is folded in: at launch, and when it
// arrives beside a file that does not change while the app runs.
TEST_F(TasksTest, ConflictCopiesOfTaskFilesAreFoldedInWhileRunning) {
    TaskItem task = makeTask(u"held"_qs, tasksStart);
    put(syncedRoot(), task);
    const QString copyName = RecordCoders::encodeUuid(task.id) + u".sync-conflict-20260310-120000-ABCDEFG.json"_qs;
    TaskItem atLaunch = task;
    atLaunch.title = u"renamed on the laptop"_qs;
    atLaunch.updatedAt = tasksStart.addSecs(60);
    putFile(syncedRoot() + u"/Tasks/"_qs + copyName, RecordCoders::encode(toJson(atLaunch)));
    open(NotesLocation::iCloud);
    EXPECT_EQ(library->task(task.id)->title, u"renamed on the laptop"_qs);
    EXPECT_EQ(onDisk(syncedRoot(), task.id)->title, u"renamed on the laptop"_qs);
    EXPECT_TRUE(QFileInfo::exists(syncedRoot() + u"/Tasks/Merged conflict copies/"_qs + copyName));

    // The file stays as it is; only a copy arrives, from another computer, newer.
    TaskItem fromPhone = atLaunch;
    fromPhone.title = u"done on the phone"_qs;
    fromPhone.bucket = TaskBucket::done;
    fromPhone.updatedAt = tasksStart.addSecs(120);
    const QString second = RecordCoders::encodeUuid(task.id) + u" (conflicted copy 2026-03-10 120500).json"_qs;
    putFile(syncedRoot() + u"/Tasks/"_qs + second, RecordCoders::encode(toJson(fromPhone)));
    ASSERT_TRUE(testsupport::spinUntil([&] { return library->task(task.id)->title == u"done on the phone"_qs; },
                                       std::chrono::seconds(10)));
    EXPECT_EQ(library->task(task.id)->bucket, TaskBucket::done);
    drain();
    EXPECT_EQ(onDisk(syncedRoot(), task.id)->title, u"done on the phone"_qs);
    EXPECT_FALSE(QFileInfo::exists(syncedRoot() + u"/Tasks/"_qs + second));
}

TEST(TaskMerge, TheLaterChangeWinsAndBothKeepTheirOtherMembers) {
    TaskItem held;
    held.id = QUuid::createUuid();
    held.title = u"held"_qs;
    held.createdAt = tasksStart;
    held.updatedAt = tasksStart.addSecs(10);
    held.otherMembers.insert(u"a"_qs, "1");
    TaskItem other = held;
    other.title = u"other"_qs;
    other.createdAt = tasksStart.addSecs(-60);
    other.otherMembers = {{u"b"_qs, "2"}};
    struct Case {
        qint64 otherUpdated;
        QString title;
    } cases[] = {{20, u"other"_qs}, {10, u"held"_qs}, {5, u"held"_qs}};
    for (const Case& c : cases) {
        other.updatedAt = tasksStart.addSecs(c.otherUpdated);
        const TaskItem merged = TaskItem::merge(held, other);
        EXPECT_EQ(merged.title, c.title) << c.otherUpdated;
        EXPECT_EQ(merged.updatedAt, tasksStart.addSecs(std::max<qint64>(10, c.otherUpdated)));
        EXPECT_EQ(merged.createdAt, tasksStart.addSecs(-60));
        EXPECT_EQ(merged.otherMembers.size(), 2);
    }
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
