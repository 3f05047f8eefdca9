#include "TasksFixture.h"

#include "platform/calendar/FakeCalendarStore.h"

using namespace corvella;
using namespace corvella::testing;
using platform::CalendarEvent;
using platform::CalendarInfo;
using platform::CalendarSource;
using platform::FakeCalendarStore;
using Kind = CalendarSource::Kind;

namespace {

QDateTime at(int h, int m, int s) {
    return QDateTime(QDate(2026, 3, 10), QTime(h, m, s), Qt::UTC);
}

}  // namespace

TEST(TimeBlockRounding, NearestFiveMinuteMarkHalvesAway) {
    struct Case {
        QDateTime start;
        QDateTime rounded;
    } cases[] = {
        {at(14, 2, 29), at(14, 0, 0)},
        {at(14, 2, 30), at(14, 5, 0)},
        {at(14, 7, 40), at(14, 10, 0)},
        {at(14, 0, 0), at(14, 0, 0)},
        {at(14, 2, 29).addMSecs(999), at(14, 0, 0)},
        // Before the reference date, halves still round away from it.
        {QDateTime(QDate(2000, 12, 31), QTime(23, 57, 30), Qt::UTC),
         QDateTime(QDate(2000, 12, 31), QTime(23, 55), Qt::UTC)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundedBlockStart(c.start), c.rounded) << c.start.toString(Qt::ISODateWithMs).toStdString();
}

class TimeBlocksTest : public TasksTest {
protected:
    FakeCalendarStore calendar;

    void SetUp() override {
        TasksTest::SetUp();
        calendar.sourceList = {{u"s-local"_qs, Kind::local, u"On My Computer"_qs}};
        prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::calendarEnabled), true);
    }
    TasksLibrary& openWithCalendar() {
        open();
        library->setCalendarStore(&calendar);
        return *library;
    }
    TaskItem addTask(std::optional<TaskEffort> effort = std::nullopt) {
        TaskItem t = makeTask(u"Write the plan"_qs, tasksStart);
        t.effort = effort;
        library->saveTask(t, false);
        return t;
    }
    QList<CalendarEvent> eventsIn(const QString& title) const {
        QList<CalendarEvent> out;
        for (const CalendarEvent& e : calendar.eventList)
            if (calendar.calendar(e.calendarID)->title == title) out.append(e);
        return out;
    }
};

TEST_F(TimeBlocksTest, GateOpensOnlyWithBothSwitchesAndFullAccess) {
    open();
    EXPECT_FALSE(library->blockWriter());  // no calendar yet
    library->setCalendarStore(&calendar);
    EXPECT_TRUE(library->blockWriter());  // "calendar_writes_blocks" unset reads true
    const QString writes = tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::calendarWritesBlocks);
    const QString enabled = tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::calendarEnabled);
    prefs.setValue(writes, false);
    EXPECT_FALSE(library->blockWriter());
    prefs.setValue(writes, true);
    calendar.access = platform::CalendarAuthorization::writeOnly;
    EXPECT_FALSE(library->blockWriter());
    calendar.access = platform::CalendarAuthorization::fullAccess;
    prefs.remove(enabled);
    EXPECT_FALSE(library->blockWriter());

    // Closed gate: the block stays inside the app and the calendar is untouched.
    TaskItem t = addTask();
    library->scheduleBlock(t.id, at(9, 2, 31));
    EXPECT_EQ(library->task(t.id)->scheduledStart, at(9, 5, 0));
    EXPECT_EQ(library->task(t.id)->blockEventID, std::nullopt);
    EXPECT_TRUE(calendar.calendarList.isEmpty());
}

TEST_F(TimeBlocksTest, DroppingTwiceMovesOneEventInTheOwnCalendar) {
    openWithCalendar();
    TaskItem deep = addTask(TaskEffort::deep);
    clock.advance(std::chrono::minutes(1));
    library->scheduleBlock(deep.id, at(9, 0, 0));
    const TaskItem first = *library->task(deep.id);
    ASSERT_TRUE(first.blockEventID);
    EXPECT_EQ(first.updatedAt, clock.now());
    ASSERT_EQ(calendar.calendarList.size(), 1);
    EXPECT_EQ(calendar.calendarList[0].title, u"Corvella"_qs);
    EXPECT_EQ(calendar.calendarList[0].sourceID, u"s-local"_qs);
    const CalendarEvent event = *calendar.event(*first.blockEventID);
    EXPECT_EQ(event.end, at(12, 0, 0));
    EXPECT_EQ(event.notes, u"Time blocked in Corvella."_qs);
    EXPECT_TRUE(event.busy);

    library->scheduleBlock(deep.id, at(13, 0, 0));
    EXPECT_EQ(library->task(deep.id)->blockEventID, first.blockEventID);
    ASSERT_EQ(calendar.eventList.size(), 1);
    EXPECT_EQ(calendar.eventList[0].start, at(13, 0, 0));

    TaskItem plain = addTask();
    library->scheduleBlock(plain.id, at(15, 0, 0));
    EXPECT_EQ(calendar.event(*library->task(plain.id)->blockEventID)->end, at(16, 0, 0));
    EXPECT_EQ(calendar.calendarList.size(), 1);  // reused

    library->clearBlock(deep.id);
    EXPECT_EQ(library->task(deep.id)->scheduledStart, std::nullopt);
    EXPECT_EQ(calendar.eventList.size(), 1);
    library->moveTask(plain.id, TaskBucket::done);
    EXPECT_TRUE(calendar.eventList.isEmpty());
    EXPECT_EQ(library->task(plain.id)->blockEventID, std::nullopt);
}

TEST_F(TimeBlocksTest, SourceChoiceAndTheOwnCalendar) {
    struct Case {
        const char* name;
        QList<CalendarSource> sources;
        std::optional<QString> chosen;
    } cases[] = {
        {"local first", {{u"c"_qs, Kind::calDAV, u"iCloud"_qs}, {u"l"_qs, Kind::local, u"Local"_qs}}, u"l"_qs},
        {"the synced account in any case",
         {{u"x"_qs, Kind::exchange, u"Work"_qs}, {u"c"_qs, Kind::calDAV, u"ICLOUD"_qs}},
         u"c"_qs},
        {"anything but subscribed and birthdays",
         {{u"s"_qs, Kind::subscribed, u"Holidays"_qs},
          {u"b"_qs, Kind::birthdays, u"B"_qs},
          {u"d"_qs, Kind::calDAV, u"Fastmail"_qs}},
         u"d"_qs},
        {"nothing writable", {{u"s"_qs, Kind::subscribed, u"H"_qs}, {u"b"_qs, Kind::birthdays, u"B"_qs}}, std::nullopt},
    };
    for (const Case& c : cases) {
        FakeCalendarStore store;
        store.sourceList = c.sources;
        const auto source = TimeBlockWriter(store).writableSource();
        EXPECT_EQ(source ? std::optional(source->id) : std::nullopt, c.chosen) << c.name;
    }

    // A read-only "Corvella" and one differing in case are passed over for a writable one.
    FakeCalendarStore store;
    store.sourceList = {{u"l"_qs, Kind::local, u"Local"_qs}};
    store.calendarList = {{u"ro"_qs, u"Corvella"_qs, u"l"_qs, false, true},
                          {u"lc"_qs, u"corvella"_qs, u"l"_qs, true, true},
                          {u"rw"_qs, u"Corvella"_qs, u"l"_qs, true, false}};
    EXPECT_EQ(TimeBlockWriter(store).ownCalendar()->id, u"rw"_qs);
    store.calendarList.removeLast();
    const auto made = TimeBlockWriter(store).ownCalendar();
    ASSERT_TRUE(made);
    EXPECT_NE(made->id, u"lc"_qs);
    EXPECT_EQ(store.calendarList.size(), 3);

    // No busy availability: the event is written without it.
    TaskItem t;
    t.title = u"x"_qs;
    t.scheduledStart = at(9, 0, 0);
    store.calendarList = {{u"nb"_qs, u"Corvella"_qs, u"l"_qs, true, false}};
    EXPECT_FALSE(store.event(*TimeBlockWriter(store).write(t))->busy);
}

TEST_F(TimeBlocksTest, NeverChangesOrRemovesAnEventOutsideItsCalendar) {
    openWithCalendar();
    calendar.calendarList = {{u"work"_qs, u"Work"_qs, u"s-local"_qs, true, true}};
    calendar.eventList = {{u"meeting"_qs, u"work"_qs, u"Board"_qs, at(9, 0, 0), at(10, 0, 0)}};
    TaskItem t = addTask();
    t.blockEventID = u"meeting"_qs;  // a stale or hostile identifier naming someone else's event
    t.scheduledStart = at(14, 0, 0);
    library->saveTask(t, false);

    library->scheduleBlock(t.id, at(15, 0, 0));
    const CalendarEvent untouched{u"meeting"_qs, u"work"_qs, u"Board"_qs, at(9, 0, 0), at(10, 0, 0)};
    EXPECT_EQ(*calendar.event(u"meeting"_qs), untouched);
    EXPECT_NE(library->task(t.id)->blockEventID, u"meeting"_qs);  // a new event in the own calendar
    EXPECT_EQ(eventsIn(u"Corvella"_qs).size(), 1);

    TaskItem again = *library->task(t.id);
    again.blockEventID = u"meeting"_qs;
    library->saveTask(again, false);
    library->clearBlock(t.id);
    library->deleteTask(again);
    TimeBlockWriter(calendar).remove(again);
    EXPECT_EQ(*calendar.event(u"meeting"_qs), untouched);
}

TEST_F(TimeBlocksTest, FollowingTheCalendar) {
    openWithCalendar();
    auto blocked = [&](const QDateTime& start) {
        TaskItem t = addTask();
        library->scheduleBlock(t.id, start);
        return *library->task(t.id);
    };
    const TaskItem nudged = blocked(at(9, 0, 0));
    const TaskItem moved = blocked(at(10, 0, 0));
    const TaskItem deleted = blocked(at(11, 0, 0));
    const TaskItem elsewhere = blocked(at(12, 0, 0));
    const TaskItem exactlyMinute = blocked(at(13, 0, 0));
    TaskItem noStart = blocked(at(16, 0, 0));
    noStart.scheduledStart.reset();
    library->saveTask(noStart, false);
    calendar.calendarList.append({u"work"_qs, u"Work"_qs, u"s-local"_qs, true, true});
    for (CalendarEvent& e : calendar.eventList) {
        if (e.id == *nudged.blockEventID) e.start = e.start.addSecs(45);
        if (e.id == *moved.blockEventID) e.start = e.start.addSecs(61);
        if (e.id == *elsewhere.blockEventID) e.calendarID = u"work"_qs;
        if (e.id == *exactlyMinute.blockEventID) e.start = e.start.addSecs(-60);
    }
    calendar.eventList.removeIf([&](const CalendarEvent& e) { return e.id == *deleted.blockEventID; });
    const int eventsBefore = int(calendar.eventList.size());
    clock.advance(std::chrono::minutes(5));

    library->followCalendarBlocks();
    EXPECT_EQ(*library->task(nudged.id), nudged);
    EXPECT_EQ(*library->task(exactlyMinute.id), exactlyMinute);
    EXPECT_EQ(library->task(moved.id)->scheduledStart, at(10, 1, 1));  // exactly, not rounded
    EXPECT_EQ(library->task(moved.id)->updatedAt, clock.now());
    for (const TaskItem& t : {deleted, elsewhere, noStart}) {
        EXPECT_EQ(library->task(t.id)->scheduledStart, std::nullopt);
        EXPECT_EQ(library->task(t.id)->blockEventID, std::nullopt);
    }
    EXPECT_EQ(calendar.eventList.size(), eventsBefore);  // the events themselves stay
    EXPECT_EQ(calendar.event(*elsewhere.blockEventID)->calendarID, u"work"_qs);
}

TEST_F(TimeBlocksTest, ADaysBlocksInStartOrder) {
    open();
    auto add = [&](const QString& title, std::optional<QDateTime> start, TaskBucket bucket = TaskBucket::next) {
        TaskItem t = makeTask(title, tasksStart, bucket);
        t.scheduledStart = start;
        library->saveTask(t, false);
    };
    const QDate day = tasksStart.toLocalTime().date();
    const QDateTime noon = QDateTime(day, QTime(12, 0));
    add(u"late"_qs, noon.addSecs(3600));
    add(u"first at noon"_qs, noon);
    add(u"done"_qs, noon, TaskBucket::done);
    add(u"tomorrow"_qs, noon.addDays(1));
    add(u"second at noon"_qs, noon);
    add(u"unblocked"_qs, std::nullopt);
    EXPECT_EQ(titles(library->blocks(day)), (QStringList{u"first at noon"_qs, u"second at noon"_qs, u"late"_qs}));
}

TEST_F(TimeBlocksTest, WriterFailuresKeepTheStartAndThePreviousIdentifier) {
    openWithCalendar();
    TaskItem t = addTask();
    library->scheduleBlock(t.id, at(9, 0, 0));
    const auto id = library->task(t.id)->blockEventID;
    calendar.failSaves = u"disk full"_qs;
    library->scheduleBlock(t.id, at(10, 0, 0));
    EXPECT_EQ(library->task(t.id)->scheduledStart, at(10, 0, 0));
    EXPECT_EQ(library->task(t.id)->blockEventID, id);
    calendar.failRemoves = u"locked"_qs;
    library->clearBlock(t.id);
    EXPECT_EQ(library->task(t.id)->blockEventID, std::nullopt);
    EXPECT_EQ(calendar.eventList.size(), 1);
}
