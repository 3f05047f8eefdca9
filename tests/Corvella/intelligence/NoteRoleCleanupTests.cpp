#include "Corvella/intelligence/NoteRoleCleanups.h"
#include "Corvella/library/LibraryFixture.h"

#include <gtest/gtest.h>

using namespace corvella;
using corvella::testing::LibraryTest;
using corvella::testing::titles;

namespace {

const QDateTime roleNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

Note taskOnlyNote() {
    Note n;
    n.title = QStringLiteral("Errands");
    n.role = NoteRole::taskOnly;
    n.createdAt = n.updatedAt = roleNow.addDays(-10);
    n.triagedAt = n.updatedAt;
    return n;
}

TaskItem doneTask(const QDateTime& at) {
    TaskItem t;
    t.bucket = TaskBucket::done;
    t.completedAt = at;
    return t;
}

}  // namespace

TEST(NoteRoles, NamesAndStoredForms) {
    EXPECT_EQ(displayName(NoteRole::taskOnly), QStringLiteral("Task only"));
    EXPECT_EQ(noteRoleFromString(QStringLiteral("taskOnly")), NoteRole::taskOnly);
    EXPECT_FALSE(noteRoleFromString(QStringLiteral("task_only")));
    EXPECT_NE((NoteVerdict{NoteRole::reference, QUuid::createUuid()}), (NoteVerdict{NoteRole::reference, {}}));
}

TEST(NoteRoles, WhichTaskOnlyNotesAreFinished) {
    const QDateTime dayAgo = roleNow.addSecs(-86400);
    const QDateTime almost = roleNow.addSecs(-86399);
    struct Case {
        const char* name;
        std::function<void(Note&, QList<TaskItem>&, bool&)> change;
        bool finished;
    };
    const Case cases[] = {
        {"done a day ago", [](Note&, QList<TaskItem>&, bool&) {}, true},
        {"done a second short of a day", [&](Note&, QList<TaskItem>& t, bool&) { t = {doneTask(almost)}; }, false},
        {"latest completion counts", [&](Note&, QList<TaskItem>& t, bool&) { t.append(doneTask(almost)); }, false},
        {"edited after its role", [](Note& n, QList<TaskItem>&, bool&) { n.updatedAt = n.updatedAt.addSecs(1); },
         false},
        {"never triaged", [](Note& n, QList<TaskItem>&, bool&) { n.triagedAt.reset(); }, false},
        {"has an attachment", [](Note&, QList<TaskItem>&, bool& files) { files = true; }, false},
        {"has a recording", [](Note& n, QList<TaskItem>&, bool&) { n.audioFileName = QStringLiteral("a.m4a"); }, false},
        {"no tasks", [](Note&, QList<TaskItem>& t, bool&) { t.clear(); }, false},
        {"a task still open", [](Note&, QList<TaskItem>& t, bool&) { t.append(TaskItem{}); }, false},
        {"done without a date", [](Note&, QList<TaskItem>& t, bool&) { t.first().completedAt.reset(); }, false},
        {"another role", [](Note& n, QList<TaskItem>&, bool&) { n.role = NoteRole::fleeting; }, false},
        {"in the Trash", [](Note& n, QList<TaskItem>&, bool&) { n.deletedAt = roleNow; }, false},
    };
    for (const Case& c : cases) {
        Note note = taskOnlyNote();
        QList<TaskItem> tasks{doneTask(dayAgo)};
        bool files = false;
        c.change(note, tasks, files);
        EXPECT_EQ(isFinishedTaskOnlyNote(note, tasks, files, roleNow), c.finished) << c.name;
    }
}

using NoteRoleCleanups = LibraryTest;

TEST_F(NoteRoleCleanups, TaskOnlyNotesMoveOnlyWhenTheUserAskedForIt) {
    NotesLibrary& lib = open();
    const Note finished = taskOnlyNote();
    lib.saveNote(finished, false);
    const auto tasks = [&](const QUuid&) { return QList<TaskItem>{doneTask(roleNow.addDays(-2))}; };
    EXPECT_TRUE(trashTaskOnlyNotes(lib, tasks, roleNow, prefs).isEmpty());
    EXPECT_TRUE(lib.lookupNote(finished.id));

    prefs.setValue(QStringLiteral("notes_clean_up_after_tasks"), true);
    const QList<Note> moved = trashTaskOnlyNotes(lib, tasks, roleNow, prefs);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_FALSE(lib.lookupNote(finished.id));
    drain();
}

TEST_F(NoteRoleCleanups, ArchivedNotesAreDatedAlwaysAndSweptAfterThirtyDays) {
    Note undated = makeNote(QStringLiteral("Undated"), roleNow.addDays(-90));
    undated.captureState = CaptureState::archived;
    Note old = makeNote(QStringLiteral("Old"), roleNow.addDays(-91));
    old.captureState = CaptureState::archived;
    old.archivedAt = roleNow.addSecs(-2592000);
    Note recent = makeNote(QStringLiteral("Recent"), roleNow.addDays(-92));
    recent.captureState = CaptureState::archived;
    recent.archivedAt = roleNow.addSecs(-2591999);
    // Written as another writer would: saving through the library would date the first one.
    for (const Note& n : {undated, old, recent}) put(n);
    NotesLibrary& lib = open();
    ASSERT_FALSE(lib.lookupNote(undated.id)->archivedAt);

    // Off: nothing moves, but the undated note starts its 30 days now.
    EXPECT_TRUE(sweepArchivedNotes(lib, roleNow, prefs).isEmpty());
    EXPECT_EQ(lib.lookupNote(undated.id)->archivedAt, roleNow);

    prefs.setValue(QStringLiteral("notes_delete_old_archived"), true);
    EXPECT_EQ(titles(sweepArchivedNotes(lib, roleNow, prefs)), QStringList{"Old"});
    EXPECT_TRUE(lib.lookupNote(recent.id));
    EXPECT_EQ(titles(sweepArchivedNotes(lib, roleNow.addSecs(2592000), prefs)), (QStringList{"Undated", "Recent"}));
    drain();
}
