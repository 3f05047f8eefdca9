#include "TasksFixture.h"

using namespace corvella;
using namespace corvella::testing;

using QueueGate = testsupport::QueueGate<LibraryFolder>;

TEST_F(TasksTest, MergeGuards) {
    TaskItem edited = makeTask(u"edited elsewhere"_qs, tasksStart);
    put(localRoot(), edited);
    open();
    ASSERT_EQ(library->tasks().size(), 1);

    // A save made while a read is in flight keeps its memory version.
    TaskItem newer = edited;
    newer.title = u"edited elsewhere, newer"_qs;
    newer.updatedAt = tasksStart.addSecs(10);
    put(localRoot(), newer);
    {
        QueueGate gate(library->folder());
        auto reading = library->applyFolderChange(FolderChange::all());
        TaskItem mine = edited;
        mine.title = u"saved here"_qs;
        library->saveTask(mine, false);  // older updatedAt than the file, but saved after the read began
        gate.release();
        testsupport::await(std::move(reading));
    }
    EXPECT_EQ(library->task(edited.id)->title, u"saved here"_qs);
    drain();

    // The library's own write does not come back through a read.
    QSignalSpy spy(library.get(), &TasksLibrary::tasksChanged);
    testsupport::await(library->applyFolderChange(FolderChange::of({taskFile(localRoot(), edited.id)})));
    EXPECT_EQ(spy.count(), 0);

    // A newer file from elsewhere replaces memory; an older one does not.
    TaskItem fromElsewhere = *library->task(edited.id);
    fromElsewhere.title = u"from elsewhere"_qs;
    fromElsewhere.updatedAt = tasksStart.addSecs(100);
    put(localRoot(), fromElsewhere);
    testsupport::await(library->applyFolderChange(FolderChange::of({taskFile(localRoot(), edited.id)})));
    EXPECT_EQ(library->task(edited.id)->title, u"from elsewhere"_qs);
    TaskItem stale = fromElsewhere;
    stale.title = u"stale"_qs;
    stale.updatedAt = tasksStart;
    put(localRoot(), stale);
    testsupport::await(library->applyFolderChange(FolderChange::all()));
    EXPECT_EQ(library->task(edited.id)->title, u"from elsewhere"_qs);
}

TEST_F(TasksTest, OnlyTaskFilesDirectlyInTheFolderAreRead) {
    TaskItem t = makeTask(u"before"_qs, tasksStart);
    put(localRoot(), t);
    open();
    TaskItem changed = t;
    changed.title = u"after"_qs;
    changed.updatedAt = tasksStart.addSecs(60);
    put(localRoot(), changed);
    const QString name = RecordCoders::encodeUuid(t.id);
    const QString tasks = localRoot() + u"/Tasks/"_qs;
    const QStringList ignored{tasks + name + u".JSON"_qs,
                              tasks + u"sub/"_qs + name + u".json"_qs,
                              tasks + u"not-an-id.json"_qs,
                              tasks + name + u".txt"_qs,
                              tasks + name.toLower() + u"x.json"_qs,
                              localRoot() + u"/"_qs + name + u".json"_qs};
    for (const QString& path : ignored) {
        testsupport::await(library->applyFolderChange(FolderChange::of({path})));
        EXPECT_EQ(library->task(t.id)->title, u"before"_qs) << path.toStdString();
    }
    testsupport::await(library->applyFolderChange(FolderChange::of({tasks + name + u".json"_qs})));
    EXPECT_EQ(library->task(t.id)->title, u"after"_qs);

    // Named but missing: gone.
    QFile::remove(taskFile(localRoot(), t.id));
    testsupport::await(library->applyFolderChange(FolderChange::of({tasks + name + u".json"_qs})));
    EXPECT_FALSE(library->task(t.id));
}

TEST_F(TasksTest, AReadThatEndsAfterAReRootIsDropped) {
    QDir().mkpath(synced);
    TaskItem here = makeTask(u"local"_qs, tasksStart);
    put(localRoot(), here);
    TaskItem there = makeTask(u"synced"_qs, tasksStart);
    put(syncedRoot(), there);
    open();

    TaskItem changed = here;
    changed.title = u"changed locally"_qs;
    changed.updatedAt = tasksStart.addSecs(60);
    put(localRoot(), changed);
    QueueGate gate(library->folder());
    auto reading = library->applyFolderChange(FolderChange::all());
    prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesLocation), u"iCloud"_qs);
    library->reload();  // re-roots at the synced folder; its own merge waits on the new folder
    gate.release();
    testsupport::await(std::move(reading));
    EXPECT_NE(library->task(here.id).value_or(TaskItem{}).title, u"changed locally"_qs);
    EXPECT_TRUE(testsupport::spinUntil([&] { return library->task(there.id).has_value(); }));
    EXPECT_FALSE(library->task(here.id));
    EXPECT_EQ(library->location(), NotesLocation::iCloud);
    EXPECT_EQ(library->watcher()->directory(), syncedRoot() + u"/Tasks"_qs);
}

TEST_F(TasksTest, ReloadFollowsTheLocationInUse) {
    // The synced folder is configured but missing: local is used.
    prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesLocation), u"iCloud"_qs);
    TaskItem t = makeTask(u"local"_qs, tasksStart);
    put(localRoot(), t);
    open(NotesLocation::local);
    const LibraryDirectoryWatcher* watcher = library->watcher();
    library->reload();
    EXPECT_EQ(library->location(), NotesLocation::local);
    EXPECT_EQ(library->watcher(), watcher);  // not restarted
    EXPECT_EQ(library->focusStore().directory, localRoot() + u"/Focus"_qs);
    EXPECT_TRUE(library->task(t.id));
}

class RelocationTest : public TasksTest {};

TEST_F(RelocationTest, ToAnUnavailableOrTheSameLocationChangesNothing) {
    open();
    testsupport::await(library->relocate(NotesLocation::iCloud));  // no synced folder on disk
    EXPECT_EQ(library->lastError(), u"No synced folder is set up, so there is nowhere to put your notes."_qs);
    EXPECT_EQ(library->location(), NotesLocation::local);
    EXPECT_EQ(library->taskStore().directory, localRoot() + u"/Tasks"_qs);
    testsupport::await(library->relocate(NotesLocation::local));
    EXPECT_TRUE(library->lastError());  // not even cleared
}

TEST_F(RelocationTest, AFailedMoveRestoresTheStoreAndReports) {
    QDir().mkpath(syncedRoot());
    putFile(syncedRoot() + u"/Tasks"_qs, "a file where the folder should be");
    TaskItem t = makeTask(u"stays"_qs, tasksStart);
    put(localRoot(), t);
    open();
    testsupport::await(library->relocate(NotesLocation::iCloud));
    EXPECT_TRUE(library->lastError());
    EXPECT_EQ(library->location(), NotesLocation::local);
    EXPECT_EQ(library->taskStore().directory, localRoot() + u"/Tasks"_qs);
    TaskItem later = makeTask(u"saved after"_qs, tasksStart);
    library->saveTask(later, false);
    drain();
    EXPECT_TRUE(QFileInfo::exists(taskFile(localRoot(), later.id)));
    EXPECT_TRUE(library->task(t.id));
}

TEST_F(RelocationTest, MovesTasksCopiesTheRestAndCountsCollisions) {
    QDir().mkpath(synced);
    TaskItem moving = makeTask(u"moving"_qs, tasksStart);
    TaskItem colliding = makeTask(u"ours"_qs, tasksStart);
    put(localRoot(), moving);
    put(localRoot(), colliding);
    TaskItem theirs = colliding;
    theirs.title = u"theirs"_qs;
    theirs.updatedAt = tasksStart.addSecs(60);
    put(syncedRoot(), theirs);
    const QString focus = syncedRoot() + u"/Focus/"_qs;
    DailyFocus targetDay = makeDay(daysAgo(1));
    targetDay.outcome = u"the target's"_qs;
    putFile(focus + daysAgo(1) + u".json"_qs, RecordCoders::encode(toJson(targetDay)));
    putFile(focus + daysAgo(2) + u".json"_qs, "{damaged");

    open();
    library->saveFocus(makeDay(daysAgo(1)));
    library->saveFocus(makeDay(daysAgo(2)));
    library->saveFocus(makeDay(daysAgo(3)));
    Profile p = library->profile();
    p.longTermGoals = u"Only the long view"_qs;  // no "What you do"
    library->setProfile(p);

    testsupport::await(library->relocate(NotesLocation::iCloud));
    drain();
    EXPECT_EQ(library->location(), NotesLocation::iCloud);
    EXPECT_TRUE(QFileInfo::exists(taskFile(syncedRoot(), moving.id)));
    EXPECT_FALSE(QFileInfo::exists(taskFile(localRoot(), moving.id)));
    EXPECT_TRUE(QFileInfo::exists(taskFile(localRoot(), colliding.id)));  // left behind
    EXPECT_EQ(library->task(colliding.id)->title, u"theirs"_qs);
    ASSERT_TRUE(library->lastError());
    EXPECT_TRUE(library->lastError()->startsWith(u"1 task"_qs)) << library->lastError()->toStdString();

    ASSERT_EQ(library->days().size(), 3);
    EXPECT_EQ(library->days()[0].outcome, u"the target's"_qs);        // a readable target file wins
    EXPECT_EQ(library->days()[1].outcome, u"Ship "_qs + daysAgo(2));  // a damaged one is written over
    EXPECT_EQ(library->profile().longTermGoals, u"Only the long view"_qs);
    EXPECT_FALSE(QFileInfo::exists(syncedRoot() + u"/Profile/clients.json"_qs));  // empty: nothing written
    EXPECT_EQ(library->watcher()->directory(), syncedRoot() + u"/Tasks"_qs);
    EXPECT_TRUE(QFileInfo::exists(localRoot() + u"/Focus/"_qs + daysAgo(3) + u".json"_qs));  // copied, not moved
}
