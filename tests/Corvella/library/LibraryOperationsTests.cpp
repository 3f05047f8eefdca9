#include "LibraryFixture.h"
#include "support/QuitAsTheApp.h"
#include "support/ToldUnreadable.h"

#include <csignal>
#include <future>

#include <sys/resource.h>

using namespace corvella;
using namespace corvella::testing;

namespace {
constexpr qint64 day = 86'400;
}

TEST_F(LibraryTest, FirstLoadSplitsTrashAndPurgesPastThirtyDays) {
    clock.setNow(start.addDays(60));
    const QDateTime now = clock.now();
    Note live = makeNote(u"live"_qs, start);
    Note kept = makeNote(u"kept"_qs, start.addSecs(10));
    kept.deletedAt = now.addSecs(-30 * day);
    Note expired = makeNote(u"expired"_qs, start.addSecs(20));
    expired.deletedAt = now.addSecs(-30 * day - 1);
    for (const Note& n : {live, kept, expired}) put(n);

    open();
    EXPECT_EQ(titles(library->notes()), QStringList{u"live"_qs});
    EXPECT_EQ(titles(library->trashed()), QStringList{u"kept"_qs});
    EXPECT_TRUE(library->hasLoaded());
    drain();
    EXPECT_FALSE(QFileInfo::exists(folderOf(expired.id)));
    EXPECT_TRUE(QFileInfo::exists(folderOf(kept.id)));
    // Removal goes through the user's Trash, never an outright erase.
    EXPECT_TRUE(QFileInfo::exists(home.path() + u"/data/Trash/files/"_qs +
                                  expired.id.toString(QUuid::WithoutBraces).toUpper()));
}

// Newest first holds within a second too, once the notes were written and read again.
TEST_F(LibraryTest, NotesOfOneSecondKeepTheirOrderWhenReadAgain) {
    struct Case {
        const char* name;
        QList<qint64> createdMilliseconds;  // in the order the notes are saved
    };
    const Case cases[] = {
        {"twelve captures in four seconds", {0, 300, 600, 1000, 1200, 1500, 1800, 2100, 2400, 2700, 3300, 3600}},
        {"saved out of order", {2300, 2100, 2900, 2500, 4000}},
        {"a millisecond apart", {5000, 5001, 5002, 5003}},
    };
    int folder = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root = home.path() + u"/library"_qs + QString::number(++folder);
        open();
        for (qint64 ms : c.createdMilliseconds)
            library->saveNote(makeNote(QString::number(ms), start.addMSecs(ms)), false);
        drain();
        const QStringList kept = titles(library->notes());
        QList<qint64> newestFirst = c.createdMilliseconds;
        std::ranges::sort(newestFirst, std::greater<>());
        QStringList expected;
        for (qint64 ms : newestFirst) expected << QString::number(ms);
        EXPECT_EQ(kept, expected);
        open();
        EXPECT_EQ(titles(library->notes()), expected);
    }
}

TEST_F(LibraryTest, EmptyLibraryCountsAsLoadedOnlyAfterAReload) {
    open();
    EXPECT_FALSE(library->hasLoaded());
    QDir().mkpath(root + u"/Notes"_qs);
    QFile stray(root + u"/Notes/stray.txt"_qs);
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    testsupport::await(library->reload(FolderChange::of({stray.fileName()})));
    EXPECT_TRUE(library->hasLoaded());
    EXPECT_TRUE(library->notes().isEmpty());
}

TEST_F(LibraryTest, SavingKeepsTrashEntriesArchiveDatesAndOrder) {
    open();
    Note a = makeNote(u"a"_qs, start);
    Note b = makeNote(u"b"_qs, start.addSecs(100));
    library->saveNote(a, false);
    library->saveNote(b, false);
    EXPECT_EQ(titles(library->notes()), (QStringList{u"b"_qs, u"a"_qs}));

    // A new note dated in the past lands among its dates, ahead of an equal createdAt.
    Note old = makeNote(u"old"_qs, start);
    library->saveNote(old, false);
    EXPECT_EQ(titles(library->notes()), (QStringList{u"b"_qs, u"old"_qs, u"a"_qs}));

    // Unchanged createdAt keeps the position; a changed one re-sorts.
    Note movedA = *library->lookupNote(a.id);
    movedA.body = u"edited"_qs;
    library->saveNote(movedA, true);
    EXPECT_EQ(titles(library->notes()), (QStringList{u"b"_qs, u"old"_qs, u"a"_qs}));
    EXPECT_EQ(library->lookupNote(a.id)->updatedAt, clock.now());
    movedA.createdAt = start.addSecs(200);
    library->saveNote(movedA, false);
    EXPECT_EQ(titles(library->notes()), (QStringList{u"a"_qs, u"b"_qs, u"old"_qs}));

    // The archive date follows the capture state.
    Note archived = *library->lookupNote(b.id);
    archived.captureState = CaptureState::archived;
    library->saveNote(archived, false);
    const QDateTime firstArchive = clock.now();
    EXPECT_EQ(library->lookupNote(b.id)->archivedAt, firstArchive);
    clock.advance(std::chrono::minutes(5));
    library->saveNote(*library->lookupNote(b.id), false);
    EXPECT_EQ(library->lookupNote(b.id)->archivedAt, firstArchive);
    archived = *library->lookupNote(b.id);
    archived.captureState = CaptureState::inbox;
    library->saveNote(archived, false);
    EXPECT_EQ(library->lookupNote(b.id)->archivedAt, std::nullopt);

    // A save of a trashed note updates the Trash entry in place and keeps its deletion date.
    library->moveToTrash(old.id, clock.now());
    const QDateTime deleted = clock.now();
    Note edited = old;
    edited.body = u"changed in the trash"_qs;
    edited.deletedAt.reset();
    QSignalSpy notesSpy(library.get(), &NotesLibrary::notesChanged);
    library->saveNote(edited, true);
    EXPECT_EQ(notesSpy.count(), 0);
    ASSERT_EQ(library->trashed().size(), 1);
    EXPECT_EQ(library->trashed()[0].body, u"changed in the trash"_qs);
    EXPECT_EQ(library->trashed()[0].deletedAt, deleted);
    EXPECT_FALSE(library->lookupNote(old.id));

    drain();
    EXPECT_EQ(onDisk(old.id)->deletedAt, deleted);
    EXPECT_EQ(onDisk(a.id)->body, u"edited"_qs);
}

// Notes filed while changes are held are in the library at once, and the views hear of them once, when the
// outermost hold ends; a hold in which nothing changed tells nothing.
TEST_F(LibraryTest, HeldChangesAreToldOnceWhenTheLastHoldEnds) {
    open();
    QSignalSpy told(library.get(), &NotesLibrary::notesChanged);
    { const auto idle = library->holdChanges(); }
    EXPECT_EQ(told.count(), 0);
    {
        const auto outer = library->holdChanges();
        library->saveNote(makeNote(u"a"_qs, start), false);
        {
            const auto inner = library->holdChanges();
            library->saveNote(makeNote(u"b"_qs, start.addSecs(60)), false);
        }
        library->moveToTrash(library->notes().last().id, start);
        EXPECT_EQ(titles(library->notes()), (QStringList{u"b"_qs}));
        EXPECT_EQ(told.count(), 0);
    }
    EXPECT_EQ(told.count(), 1);
    library->saveNote(makeNote(u"c"_qs, start), false);
    EXPECT_EQ(told.count(), 2);
    drain();
}

TEST_F(LibraryTest, BlankTitlesGetTheFallbackTitle) {
    open();
    Note n = makeNote(u"  \n"_qs, start);
    n.body = u"Buy oat milk. Then call Sam."_qs;
    library->saveNote(n, false);
    EXPECT_EQ(library->lookupNote(n.id)->title, Note::fallbackTitle(n.fullText(), n.kind, n.createdAt));
    EXPECT_FALSE(library->lookupNote(n.id)->title.trimmed().isEmpty());
}

TEST_F(LibraryTest, TrashRestoreAndPermanentDeletion) {
    open();
    Space work = *library->createSpace(u"Work"_qs, std::nullopt, std::nullopt);
    Space gone = *library->createSpace(u"Gone"_qs, std::nullopt, std::nullopt);
    Note inWork = makeNote(u"in work"_qs, start);
    inWork.spaceID = work.id;
    Note inGone = makeNote(u"in gone"_qs, start.addSecs(1));
    inGone.spaceID = gone.id;
    inGone.captureState = CaptureState::archived;
    library->saveNote(inWork, false);
    library->saveNote(inGone, false);

    library->moveToTrash(inWork.id, clock.now());
    clock.advance(std::chrono::seconds(10));
    library->moveToTrash(inGone.id, clock.now());
    EXPECT_EQ(titles(library->trashed()), (QStringList{u"in gone"_qs, u"in work"_qs}));
    QSignalSpy trashSpy(library.get(), &NotesLibrary::trashedChanged);
    library->moveToTrash(inGone.id, clock.now());  // already in the Trash: nothing happens
    EXPECT_EQ(trashSpy.count(), 0);

    library->deleteSpace(gone.id);
    EXPECT_EQ(library->trashed()[0].spaceID, gone.id);  // trashed notes keep the id

    clock.advance(std::chrono::hours(1));
    library->restore(inGone.id);
    Note restored = *library->lookupNote(inGone.id);
    EXPECT_EQ(restored.deletedAt, std::nullopt);
    EXPECT_EQ(restored.archivedAt, clock.now());
    EXPECT_EQ(restored.spaceID, std::nullopt);
    library->restore(inWork.id);
    EXPECT_EQ(library->lookupNote(inWork.id)->spaceID, work.id);
    EXPECT_TRUE(library->trashed().isEmpty());

    library->deletePermanently(inWork.id);
    EXPECT_FALSE(library->lookupNote(inWork.id));
    library->emptyTrash();  // empty: nothing queued, nothing announced
    EXPECT_EQ(trashSpy.count(), 2);
    drain();
    EXPECT_FALSE(QFileInfo::exists(folderOf(inWork.id)));
    EXPECT_TRUE(QFileInfo::exists(folderOf(inGone.id)));

    library->moveToTrash(inGone.id, clock.now());
    library->emptyTrash();
    EXPECT_TRUE(library->trashed().isEmpty());
    drain();
    EXPECT_FALSE(QFileInfo::exists(folderOf(inGone.id)));
}

// A change made just before Quit (a rename, a note's text, an archive, a new Space) is in the files the
// next launch reads: the quit waits for the library's queued writes within its time.
TEST_F(LibraryTest, ChangesQueuedJustBeforeAQuitAreOnDiskAfterIt) {
    Note plan = makeNote(u"Plan"_qs, start);
    Note list = makeNote(u"List"_qs, start.addSecs(1));
    for (const Note& n : {plan, list}) put(n);
    open();
    drain();
    plan.title = u"Renamed"_qs;
    plan.body = u"typed just before the quit"_qs;
    library->saveNote(plan, true);
    library->setArchived(true, list.id);
    ASSERT_TRUE(library->createSpace(u"Work"_qs, std::nullopt, std::nullopt));
    testsupport::QuitAsTheApp()();

    library.reset();
    open();
    const auto renamed = library->lookupNote(plan.id);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->title, u"Renamed"_qs);
    EXPECT_EQ(renamed->body, u"typed just before the quit"_qs);
    const auto archived = library->lookupNote(list.id);
    ASSERT_TRUE(archived);
    EXPECT_EQ(archived->captureState, CaptureState::archived);
    ASSERT_EQ(spacesOnDisk().size(), 1);
    EXPECT_EQ(spacesOnDisk().front().name, u"Work"_qs);
}

TEST_F(LibraryTest, UndoPutsBackOnlyTheOrganisingFields) {
    open();
    Note n = makeNote(u"Plan"_qs, start);
    library->saveNote(n, false);
    Note before = *library->lookupNote(n.id);
    Note after = before;
    after.captureState = CaptureState::archived;
    library->saveNote(after, true);
    after = *library->lookupNote(n.id);

    Note edited = after;
    edited.body = u"edited since"_qs;
    library->saveNote(edited, true);
    library->undo({before, after});
    Note now = *library->lookupNote(n.id);
    EXPECT_EQ(now.captureState, CaptureState::filed);
    EXPECT_EQ(now.archivedAt, std::nullopt);
    EXPECT_EQ(now.body, u"edited since"_qs);

    library->moveToTrash(n.id, clock.now());
    library->undo({before, after});  // gone to the Trash: nothing restored
    EXPECT_FALSE(library->lookupNote(n.id));
}

TEST_F(LibraryTest, UndoOfAnArchiveLeavesFieldsChangedSinceAlone) {
    open();
    Space work = *library->createSpace(u"Work"_qs, std::nullopt, std::nullopt);
    Space home = *library->createSpace(u"Home"_qs, std::nullopt, std::nullopt);
    struct Case {
        const char* name;
        std::function<void(Note&)> later;  // what happens after archiving, before the undo
        QString title;
        std::optional<QUuid> space;
        CaptureState state;
    };
    const QList<Case> cases = {
        {"untouched", [](Note&) {}, u"Plan"_qs, work.id, CaptureState::filed},
        {"retitled", [](Note& n) { n.title = u"Better title"_qs; }, u"Better title"_qs, work.id, CaptureState::filed},
        {"refiled", [&](Note& n) { n.spaceID = home.id; }, u"Plan"_qs, home.id, CaptureState::filed},
        {"unarchived elsewhere then moved to the inbox", [](Note& n) { n.captureState = CaptureState::inbox; },
         u"Plan"_qs, work.id, CaptureState::inbox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Note n = makeNote(u"Plan"_qs, start);
        n.spaceID = work.id;
        library->saveNote(n, false);
        Note before = *library->lookupNote(n.id);
        Note after = before;
        after.captureState = CaptureState::archived;
        library->saveNote(after, true);
        after = *library->lookupNote(n.id);
        Note changed = after;
        c.later(changed);
        library->saveNote(changed, true);

        library->undo({before, after});
        const Note now = *library->lookupNote(n.id);
        EXPECT_EQ(now.title, c.title);
        EXPECT_EQ(now.spaceID, c.space);
        EXPECT_EQ(now.captureState, c.state);
        EXPECT_EQ(now.archivedAt, std::nullopt);
    }
}

TEST_F(LibraryTest, SpacesCreateUpdateMoveAndDelete) {
    open();
    EXPECT_FALSE(library->createSpace(u"  \n"_qs, std::nullopt, std::nullopt));
    Space work = *library->createSpace(u"  Work "_qs, u" desc "_qs, u"#FF0000"_qs);
    EXPECT_EQ(work.name, u"Work"_qs);
    EXPECT_EQ(work.description, u" desc "_qs);  // passed through as given
    EXPECT_FALSE(library->createSpace(u"WORK"_qs, std::nullopt, std::nullopt));
    Space longName = *library->createSpace(QString(100, u'x'), std::nullopt, std::nullopt);
    EXPECT_EQ(longName.name, QString(80, u'x'));
    Space third = *library->createSpace(u"Third"_qs, std::nullopt, std::nullopt);
    EXPECT_EQ(third.sortOrder, 2);

    // Deleting the middle Space leaves a gap; the next new Space repeats a sortOrder.
    library->deleteSpace(longName.id);
    Space fourth = *library->createSpace(u"Fourth"_qs, std::nullopt, std::nullopt);
    EXPECT_EQ(fourth.sortOrder, 2);

    clock.advance(std::chrono::seconds(30));
    library->moveSpace(fourth.id, -5);
    library->moveSpace(work.id, 99);
    QStringList order;
    for (const Space& s : library->spaces()) order << s.name;
    EXPECT_EQ(order, (QStringList{u"Fourth"_qs, u"Third"_qs, u"Work"_qs}));
    for (qsizetype i = 0; i < library->spaces().size(); ++i) {
        EXPECT_EQ(library->spaces()[i].sortOrder, i);
        EXPECT_NE(library->spaces()[i].updatedAt, clock.now());  // a move is not a change
    }

    Space renamed = work;
    renamed.name = u"Job"_qs;
    library->updateSpace(renamed);
    EXPECT_EQ(library->spaces().last().name, u"Job"_qs);
    EXPECT_EQ(library->spaces().last().updatedAt, clock.now());
    Space unknown = renamed;
    unknown.id = QUuid::createUuid();
    library->updateSpace(unknown);
    EXPECT_EQ(library->spaces().size(), 3);

    drain();
    EXPECT_EQ(spacesOnDisk(), library->spaces());
}

TEST_F(LibraryTest, DeletingASpaceSavesItsNotesBeforeTheSpacesFile) {
    open();
    Space work = *library->createSpace(u"Work"_qs, std::nullopt, std::nullopt);
    Note inside = makeNote(u"inside"_qs, start);
    inside.spaceID = work.id;
    Note outside = makeNote(u"outside"_qs, start);
    library->saveNote(inside, false);
    library->saveNote(outside, false);
    clock.advance(std::chrono::minutes(1));
    library->deleteSpace(work.id);
    EXPECT_EQ(library->lookupNote(inside.id)->spaceID, std::nullopt);
    EXPECT_EQ(library->lookupNote(inside.id)->updatedAt, clock.now());
    EXPECT_EQ(library->lookupNote(outside.id)->updatedAt, start);
    drain();
    EXPECT_EQ(onDisk(inside.id)->spaceID, std::nullopt);
    EXPECT_TRUE(spacesOnDisk().isEmpty());
}

TEST_F(LibraryTest, AFailedSpacesWriteShowsInLastError) {
    open();
    QDir().mkpath(spacesFile());  // a folder where the file should be
    library->createSpace(u"Work"_qs, std::nullopt, std::nullopt);
    drain();
    ASSERT_TRUE(testsupport::spinUntil([&] { return library->lastError().has_value(); }));
    EXPECT_EQ(library->spaces().size(), 1);  // the list keeps the change
}

TEST_F(LibraryTest, RolesVerdictsAndSuggestions) {
    open();
    Space work = *library->createSpace(u"Work"_qs, std::nullopt, std::nullopt);
    Space home_ = *library->createSpace(u"Home"_qs, std::nullopt, std::nullopt);
    Note free = makeNote(u"free"_qs, start);
    Note filed = makeNote(u"filed"_qs, start);
    filed.spaceID = home_.id;
    Note trashed = makeNote(u"trashed"_qs, start);
    for (const Note& n : {free, filed, trashed}) library->saveNote(n, false);
    library->moveToTrash(trashed.id, clock.now());
    drain();

    QSignalSpy spy(library.get(), &NotesLibrary::notesChanged);
    library->setRole(NoteRole::reference, free.id);
    library->setRole(NoteRole::reference, free.id);
    EXPECT_EQ(spy.count(), 1);
    library->setArchived(false, free.id);  // already not archived
    EXPECT_EQ(spy.count(), 1);
    library->setArchived(true, free.id);
    library->setArchived(false, free.id);
    EXPECT_EQ(library->lookupNote(free.id)->captureState, CaptureState::filed);

    library->applyVerdict({NoteRole::fleeting, work.id}, free.id, start);
    library->applyVerdict({NoteRole::taskOnly, home_.id}, free.id, start.addSecs(9));  // triaged once
    library->applyVerdict({NoteRole::fleeting, work.id}, filed.id, start);             // has a Space
    library->applyVerdict({NoteRole::fleeting, work.id}, trashed.id, start);           // not in notes
    Note judged = *library->lookupNote(free.id);
    EXPECT_EQ(judged.role, NoteRole::fleeting);
    EXPECT_EQ(judged.triagedAt, start);
    EXPECT_EQ(judged.suggestedSpaceID, work.id);
    EXPECT_EQ(judged.updatedAt, start);  // role and verdict changes do not touch
    EXPECT_EQ(library->suggestedSpace(judged)->id, work.id);
    EXPECT_EQ(library->lookupNote(filed.id)->suggestedSpaceID, std::nullopt);
    EXPECT_EQ(library->lookupNoteIncludingTrash(trashed.id)->role, std::nullopt);

    Note placed = judged;
    placed.spaceID = home_.id;
    EXPECT_FALSE(library->suggestedSpace(placed));

    library->deleteSpace(work.id);
    library->settleSpaceSuggestion(free.id, true);  // the suggested Space is gone: only cleared
    EXPECT_EQ(library->lookupNote(free.id)->suggestedSpaceID, std::nullopt);
    EXPECT_EQ(library->lookupNote(free.id)->spaceID, std::nullopt);
    EXPECT_FALSE(library->existingSpaceID(work.id));
    EXPECT_EQ(library->existingSpaceID(home_.id), home_.id);
}

TEST_F(LibraryTest, CountsAndSpaceOfNote) {
    open();
    Space work = *library->createSpace(u"Work"_qs, std::nullopt, std::nullopt);
    Note a = makeNote(u"a"_qs, start);
    a.spaceID = work.id;
    Note archived = a;
    archived.id = QUuid::createUuid();
    archived.captureState = CaptureState::archived;
    Note none = makeNote(u"none"_qs, start);
    for (const Note& n : {a, archived, none}) library->saveNote(n, false);
    EXPECT_EQ(library->countNotesInSpace(work.id), 1);
    EXPECT_EQ(library->countNotesInSpace(std::nullopt), 1);
    EXPECT_EQ(library->unarchivedNotes().size(), 2);
    EXPECT_EQ(library->spaceOfNote(a)->name, u"Work"_qs);
    EXPECT_FALSE(library->spaceOfNote(none));
}

// A save queued while a read of the note's file runs meets the version that read found, against the one the
// note was read as: both changes are in the note, on disk and on show.
TEST_F(LibraryTest, ASaveDuringAReloadMeetsTheVersionRead) {
    Note n = makeNote(u"note"_qs, start);
    n.body = u"one\n\ntwo"_qs;
    put(n);
    open();
    Note outside = n;
    outside.body = u"one\n\ntwo, written elsewhere"_qs;
    outside.updatedAt = start.addSecs(60);
    put(outside);

    // The read waits until the save is queued behind it: a read that ended first would be in the note.
    std::promise<void> release;
    library->folder().enqueue([held = release.get_future().share()] { held.wait(); });
    auto reload = library->reload(FolderChange::of({folderOf(n.id) + u"/note.json"_qs}));
    Note mine = n;
    mine.body = u"one, saved here\n\ntwo"_qs;
    library->saveNote(mine, false);  // after the read was queued
    release.set_value();
    testsupport::await(std::move(reload));
    drain();
    const QString both = u"one, saved here\n\ntwo, written elsewhere"_qs;
    EXPECT_EQ(onDisk(n.id)->body, both);
    EXPECT_TRUE(testsupport::spinUntil([&] { return library->lookupNote(n.id)->body == both; }));

    // The next report of the file is the library's own write: memory stays as it is.
    testsupport::await(library->reload(FolderChange::of({folderOf(n.id) + u"/note.json"_qs})));
    EXPECT_EQ(library->lookupNote(n.id)->body, both);
    EXPECT_EQ(library->notes().size(), 1);
}

// Two copies of the app over one notes folder put typing back into the same note at once. This copy's
// watch reads the other's write, and its own save is queued behind that read before the read lands: the
// version read is not the one this copy's note grew from, and the write meets it.
TEST_F(LibraryTest, TwoCopiesOverOneFolderWritingOneNoteAtOnceKeepBothTypings) {
    Note n = makeNote(u"Plan"_qs, start);
    n.body = u"one\n\ntwo"_qs;
    put(n);
    open();
    NotesLibrary other(store(), NotesLocation::local, NotesLibrary::Environment{&clock, &prefs, {}});
    Note theirs = *other.lookupNote(n.id);
    theirs.body = u"one\n\ntwo, typed in the other copy"_qs;
    other.saveNote(theirs, true);
    // Waited for without turning this thread's loop: this copy's watch must not read it first.
    other.folder().drain();

    std::promise<void> release;
    library->folder().enqueue([held = release.get_future().share()] { held.wait(); });
    auto reading = library->reload(FolderChange::of({folderOf(n.id) + u"/note.json"_qs}));
    Note mine = *library->lookupNote(n.id);
    mine.body = u"one, typed here\n\ntwo"_qs;
    library->saveNote(mine, true);
    release.set_value();
    testsupport::await(std::move(reading));
    drain();

    const QString both = u"one, typed here\n\ntwo, typed in the other copy"_qs;
    EXPECT_EQ(onDisk(n.id)->body, both);
    EXPECT_TRUE(testsupport::spinUntil([&] { return library->lookupNote(n.id)->body == both; }));
    testsupport::await(other.reload(FolderChange::of({folderOf(n.id) + u"/note.json"_qs})));
    EXPECT_EQ(other.lookupNote(n.id)->body, both);
    EXPECT_EQ(QDir(folderOf(n.id)).entryList({u"note (changed elsewhere*"_qs}), QStringList());
}

// A note whose save could not be written holds a change the file lacks. A change from elsewhere then read
// meets it against the version the note was read as: the note shows both, and its next write keeps both.
TEST_F(LibraryTest, ANoteWaitingToBeWrittenMeetsAChangeFromElsewhere) {
    Note n = makeNote(u"note"_qs, start);
    n.body = u"one\n\ntwo"_qs;
    put(n);
    open();
    Note mine = n;
    mine.body = u"one, saved here\n\ntwo"_qs;
    {
        // A file size limit makes the write fail, as a full disk would.
        struct rlimit before {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit tiny = before;
        tiny.rlim_cur = 16;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
        library->saveNote(mine, true);
        drain();
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);
    }
    ASSERT_TRUE(library->lastWriteFailed(n.id));
    Note outside = n;
    outside.body = u"one\n\ntwo, written elsewhere"_qs;
    outside.updatedAt = start.addSecs(3600);
    put(outside);
    testsupport::await(library->reload(FolderChange::of({folderOf(n.id) + u"/note.json"_qs})));

    const QString both = u"one, saved here\n\ntwo, written elsewhere"_qs;
    EXPECT_EQ(library->lookupNote(n.id)->body, both);
    library->retryFailedWrites();
    drain();
    EXPECT_FALSE(library->lastWriteFailed(n.id));
    EXPECT_EQ(onDisk(n.id)->body, both);
    EXPECT_EQ(library->notes().size(), 1);
}

TEST_F(LibraryTest, SpacesFileChangesFromOutside) {
    open();
    Space mine = *library->createSpace(u"Mine"_qs, std::nullopt, std::nullopt);
    drain();
    QSignalSpy spy(library.get(), &NotesLibrary::spacesChanged);
    testsupport::await(library->reload(FolderChange::all()));  // own write: nothing changes
    EXPECT_EQ(spy.count(), 0);

    // Another writer's older copy does not undo an edit made here later.
    Space older = mine;
    older.name = u"Older"_qs;
    older.updatedAt = start.addSecs(-60);
    Space added = mine;
    added.id = QUuid::createUuid();
    added.name = u"Added"_qs;
    added.sortOrder = 1;
    writeSpacesFile({older, added}, SpaceStore{spacesFile(), false});
    testsupport::await(library->reload(FolderChange::all()));
    ASSERT_EQ(library->spaces().size(), 2);
    EXPECT_EQ(library->spaces()[0].name, u"Mine"_qs);
    EXPECT_EQ(library->spaces()[1].name, u"Added"_qs);

    // Deleted elsewhere: the list empties, notes keep their Space ids.
    Note n = makeNote(u"n"_qs, start);
    n.spaceID = mine.id;
    library->saveNote(n, false);
    drain();
    QFile::remove(spacesFile());
    testsupport::await(library->reload(FolderChange::all()));
    EXPECT_TRUE(library->spaces().isEmpty());
    EXPECT_EQ(library->lookupNote(n.id)->spaceID, mine.id);

    // An unreadable file leaves the list as it is.
    library->createSpace(u"Again"_qs, std::nullopt, std::nullopt);
    drain();
    QFile broken(spacesFile());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("[{\"id\": 1}]");
    broken.close();
    testsupport::await(library->reload(FolderChange::all()));
    EXPECT_EQ(library->spaces().size(), 1);
}

TEST_F(LibraryTest, AnUnreadableSpacesFileIsCopiedAsideBeforeASpaceChangeReplacesIt) {
    // A newer build's file: an object instead of a list. The library opens with no Spaces.
    const QByteArray newer = R"({"version": 2, "spaces": [{"name": "Work"}, {"name": "Home"}]})";
    QDir().mkpath(root);
    QFile file(spacesFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(newer);
    file.close();
    open();
    EXPECT_TRUE(library->spaces().isEmpty());

    testsupport::ToldUnreadable told;
    library->createSpace(u"Mine"_qs, std::nullopt, std::nullopt);
    drain();
    ASSERT_TRUE(testsupport::spinUntil([&] { return library->lastError().has_value(); }));
    // Shown in Settings → Notes and told once through the menu.
    EXPECT_EQ(told.take(), QStringList{library->lastErrorText()});

    const QStringList aside = QDir(root).entryList({u"spaces (unreadable *).json"_qs}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(root + u'/' + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), newer);
    EXPECT_TRUE(library->lastErrorText().contains(aside.first())) << library->lastErrorText().toStdString();
    ASSERT_EQ(spacesOnDisk().size(), 1);
    EXPECT_EQ(spacesOnDisk().first().name, u"Mine"_qs);

    // The new file is readable, so the next change replaces it without another copy.
    library->createSpace(u"Other"_qs, std::nullopt, std::nullopt);
    drain();
    EXPECT_EQ(spacesOnDisk().size(), 2);
    EXPECT_EQ(QDir(root).entryList({u"spaces (unreadable *).json"_qs}, QDir::Files).size(), 1);
    EXPECT_TRUE(told.take().isEmpty());
}

TEST_F(LibraryTest, ARecordFileHoldingAnotherNotesIdCannotOverwriteThatNote) {
    Note a = makeNote(u"A"_qs, start);
    put(a);
    // A's record inside the folder of another id, as a copied folder leaves it.
    Note copy = a;
    copy.title = u"copy"_qs;
    copy.createdAt = copy.updatedAt = start.addSecs(60);
    const QString other = folderOf(QUuid::createUuid());
    QDir().mkpath(other);
    QFile file(other + u"/note.json"_qs);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(RecordCoders::encode(toJson(copy)));
    file.close();

    open();
    EXPECT_EQ(
        std::count_if(library->notes().cbegin(), library->notes().cend(), [&](const Note& n) { return n.id == a.id; }),
        1);
    const QList<Note> shown = library->notes();
    for (Note n : shown) {
        if (n.title != u"copy"_qs) continue;
        n.body = u"edited"_qs;
        library->saveNote(n, true);
    }
    drain();
    ASSERT_TRUE(onDisk(a.id));
    EXPECT_EQ(onDisk(a.id)->title, u"A"_qs);
}

// Values a newer build wrote (a capture state, pieces of kinds this build does not know, a link card it
// cannot read) survive a save of the note by this build; a state stays only until the note is filed here.
TEST_F(LibraryTest, ValuesANewerBuildWroteSurviveASave) {
    const QString id = u"5F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0"_qs;
    const QJsonObject known{{"target", "thread"}, {"text", "t"}, {"createdAt", "2026-03-01T09:00:00Z"}};
    const QJsonObject future{{"kind", "futureCreation"}, {"text", "x"}, {"extra", QJsonArray{1, 2}}};
    const QJsonObject card{{"kind", "article"},
                           {"url", "https://example.org/a"},
                           {"title", "Kept title"},
                           {"futureMember", QJsonObject{{"a", 1}}},
                           {"fetchedAt", "2026-03-01T09:00:00Z"}};  // no "transcriptUnavailable"
    const QJsonObject source{{"kind", "browser"},
                             {"url", "https://example.org/a"},
                             {"capturedAt", "2026-03-01T09:00:00Z"},
                             {"attachmentNames", QJsonArray{}},
                             {"link", card}};
    const QJsonObject base{{"id", id},
                           {"kind", "memo"},
                           {"title", "Written elsewhere"},
                           {"createdAt", "2026-03-01T09:00:00Z"},
                           {"updatedAt", "2026-03-01T09:00:00Z"}};
    struct Case {
        const char* name;
        QString key;
        QJsonValue written;
        QJsonValue expected;  // after the save
    } cases[] = {
        {"unknown capture state", u"captureState"_qs, "futureState", "futureState"},
        {"unknown piece alone", u"creations"_qs, QJsonArray{future}, QJsonArray{future}},
        {"unknown piece beside a known one", u"creations"_qs, QJsonArray{future, known}, QJsonArray{known, future}},
        {"entry that is not an object", u"creations"_qs, QJsonArray{7, known}, QJsonArray{known, 7}},
        {"link card missing a member", u"source"_qs, source, source},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject file = base;
        file.insert(c.key, c.written);
        const QString folder = root + u"/Notes/"_qs + id;
        QDir().mkpath(folder);
        QFile out(folder + u"/note.json"_qs);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(RecordCoders::encode(file));
        out.close();
        open();
        std::optional<Note> note = library->lookupNote(*RecordCoders::decodeUuid(id));
        ASSERT_TRUE(note);
        note->title = u"Renamed here"_qs;
        library->saveNote(*note, true);
        drain();
        QFile in(folder + u"/note.json"_qs);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QJsonObject saved = RecordCoders::decodeObject(in.readAll());
        EXPECT_EQ(saved.value("title"), QJsonValue("Renamed here"));
        EXPECT_EQ(saved.value(c.key), c.expected);
    }

    // Archived and brought back here, the note is filed as this build files it.
    std::optional<Note> note = library->lookupNote(*RecordCoders::decodeUuid(id));
    note->captureState = CaptureState::filed;
    note->keptParts.insert(u"captureState"_qs, u"futureState"_qs);
    library->saveNote(*note, true);
    library->setArchived(true, note->id);
    library->setArchived(false, note->id);
    drain();
    EXPECT_EQ(onDisk(note->id)->captureState, CaptureState::filed);
    EXPECT_FALSE(onDisk(note->id)->keptParts.contains(u"captureState"_qs));
}

// A save killed half-way leaves its temporary file beside the note; the next launch removes it before a sync
// tool carries it to every other computer.
TEST_F(LibraryTest, LaunchRemovesTemporaryFilesOfSavesKilledHalfWay) {
    const Note note = makeNote(u"Kept"_qs, start);
    put(note);
    const QStringList leftovers{folderOf(note.id) + u"/note.json.3w5e11264sgsf"_qs, root + u"/spaces.json.kz8v1qhm0a1"_qs};
    const QString attachment = folderOf(note.id) + u"/report.json.bak"_qs;
    for (const QString& path : leftovers + QStringList{attachment}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"half\": ");
        file.flush();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-600), QFileDevice::FileModificationTime));
    }
    open();
    drain();
    for (const QString& path : leftovers) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(attachment));
    EXPECT_EQ(library->notes().size(), 1);
}

// A sync tool's conflict version that cannot be merged stands beside its note as a note of its own, and the
// library tells it, at the launch's read and at a reload alike: once per note beside, until the user has seen
// it. A later launch, the conflict long set aside, tells nothing again.
TEST_F(LibraryTest, AVersionKeptBesideItsNoteIsToldOnceUntilSeen) {
    const NoteStore synced{root + u"/Notes"_qs, true};
    Note note = makeNote(u"Plan"_qs, start);
    note.body = u"one"_qs;
    put(note);
    const auto arrives = [&](const QString& body, const QString& name) {
        Note other = note;
        other.body = body;
        other.updatedAt = start.addSecs(60);
        QFile file(folderOf(note.id) + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(RecordCoders::encode(toJson(other)));
        return file.fileName();
    };
    const auto besideHolding = [&](const QString& body) {
        const auto found = std::ranges::find_if(library->notes(), [&](const Note& n) { return n.body == body; });
        return found == library->notes().end() ? std::optional<Note>() : std::optional(*found);
    };
    const auto launch = [&] {
        library.reset();
        library = std::make_unique<NotesLibrary>(synced, NotesLocation::local,
                                                 NotesLibrary::Environment{&clock, &prefs, {}});
    };
    arrives(u"one, from the laptop"_qs, u"note.sync-conflict-20260301-091000-LAPTOP7.json"_qs);
    launch();
    const std::optional<Note> laptop = besideHolding(u"one, from the laptop"_qs);
    ASSERT_TRUE(laptop);
    EXPECT_EQ(laptop->title, u"Plan (other version)"_qs);
    EXPECT_EQ(library->lookupNote(note.id)->body, u"one"_qs);
    EXPECT_EQ(library->keptBeside(), (QList<NotesLibrary::KeptBeside>{{note.id, laptop->id}}));

    QSignalSpy told(library.get(), &NotesLibrary::keptBesideChanged);
    const QString copy = arrives(u"one, from the tablet"_qs, u"note.sync-conflict-20260301-091500-TABLET1.json"_qs);
    testsupport::await(library->reload(FolderChange::of({copy})));
    const std::optional<Note> tablet = besideHolding(u"one, from the tablet"_qs);
    ASSERT_TRUE(tablet);
    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(library->keptBeside(), (QList<NotesLibrary::KeptBeside>{{note.id, laptop->id}, {note.id, tablet->id}}));
    testsupport::await(library->reload(FolderChange::all()));
    library->tellKeptBeside(note.id, tablet->id);
    EXPECT_EQ(told.count(), 1) << "told again";

    library->forgetKeptBeside(laptop->id);
    EXPECT_EQ(told.count(), 2);
    EXPECT_EQ(library->keptBeside(), (QList<NotesLibrary::KeptBeside>{{note.id, tablet->id}}));
    launch();
    EXPECT_EQ(library->notes().size(), 3);
    EXPECT_TRUE(library->keptBeside().isEmpty());
}
