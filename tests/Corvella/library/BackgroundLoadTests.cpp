// The library as the application opens it: its notes read on the folder's worker while the launch goes on.

#include "LibraryFixture.h"
#include "support/FileReads.h"

#include <qcoro/qcorotask.h>

#include <QScopeGuard>
#include <cstdio>
#include <future>

using namespace corvella;
using namespace corvella::testing;

namespace {

class BackgroundLoadTest : public LibraryTest {
protected:
    NotesLibrary& openInBackground() {
        library.reset();
        NotesLibrary::Environment environment{&clock, &prefs, {}};
        environment.loadsInBackground = true;
        library = std::make_unique<NotesLibrary>(store(), NotesLocation::local, environment);
        return *library;
    }
    // The read starts from the event loop: only that call is delivered here, not the read's answer.
    void startReading() { QCoreApplication::sendPostedEvents(library.get(), QEvent::MetaCall); }
    void waitForLoad() {
        ASSERT_TRUE(testsupport::spinUntil([this] { return !library->isLoading(); }));
    }
};

struct Lists {
    QStringList notes, trashed, spaces;
    bool hasLoaded = false;
    bool operator==(const Lists&) const = default;
};

Lists listsOf(const NotesLibrary& library) {
    QStringList spaces;
    for (const Space& s : library.spaces()) spaces << s.name;
    return {corvella::testing::titles(library.notes()), corvella::testing::titles(library.trashed()), spaces, library.hasLoaded()};
}

}  // namespace

// Read in the background or before the constructor returns, a library shows the same lists: live notes
// in order, the Trash with the expired notes purged, files that cannot be read passed over, the Spaces.
TEST_F(BackgroundLoadTest, ShowsWhatASynchronousLoadShows) {
    constexpr qint64 day = 86'400;
    clock.setNow(start.addDays(60));
    Note older = makeNote(u"older"_qs, start);
    Note newer = makeNote(u"newer"_qs, start.addSecs(60));
    Note kept = makeNote(u"kept"_qs, start.addSecs(10));
    kept.deletedAt = clock.now().addSecs(-30 * day);
    Note expired = makeNote(u"expired"_qs, start.addSecs(20));
    expired.deletedAt = clock.now().addSecs(-30 * day - 1);
    for (const Note& n : {older, newer, kept, expired}) put(n);
    const QString damaged = folderOf(QUuid::createUuid());
    QDir().mkpath(damaged);
    QFile file(damaged + u"/note.json"_qs);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    Space space;
    space.id = QUuid::createUuid();
    space.name = u"Work"_qs;
    space.createdAt = space.updatedAt = start;
    QFile spaces(spacesFile());
    ASSERT_TRUE(spaces.open(QIODevice::WriteOnly));
    spaces.write(encodeSpaceList({space}));
    spaces.close();

    open();
    const Lists synchronous = listsOf(*library);
    EXPECT_EQ(synchronous, (Lists{{u"newer"_qs, u"older"_qs}, {u"kept"_qs}, {u"Work"_qs}, true}));
    library.reset();
    put(expired);  // purged by the first load: back for the second

    openInBackground();
    EXPECT_TRUE(library->isLoading());
    EXPECT_TRUE(library->notes().isEmpty());
    EXPECT_FALSE(library->hasLoaded());
    // The Spaces, one small file, are there at once.
    EXPECT_EQ(listsOf(*library).spaces, QStringList{u"Work"_qs});
    QSignalSpy loading(library.get(), &NotesLibrary::loadingChanged);
    waitForLoad();
    EXPECT_EQ(loading.count(), 1);
    EXPECT_EQ(listsOf(*library), synchronous);
    drain();
    EXPECT_FALSE(QFileInfo::exists(folderOf(expired.id)));
}

// Whatever the library saves or deletes while it reads stays as done: the read, which began before, never
// puts an older version back, even one whose file looks newer. (A leftover recording's note is read from
// its file and saved during the launch; a dictation left over becomes a new note, or is deleted.)
TEST_F(BackgroundLoadTest, ChangesMadeWhileTheNotesLoadAreKept) {
    Note edited = makeNote(u"edited"_qs, start);
    edited.updatedAt = start.addSecs(600);
    Note deleted = makeNote(u"deleted"_qs, start.addSecs(2));
    Note untouched = makeNote(u"untouched"_qs, start.addSecs(3));
    for (const Note& n : {edited, deleted, untouched}) put(n);

    openInBackground();
    // The read waits behind this until the changes are made: a read that ended first (a busy machine
    // runs the worker before this thread) would leave nothing to make them during.
    std::promise<void> release;
    library->folder().enqueue([held = release.get_future().share()] { held.wait(); });
    auto released = qScopeGuard([&] { release.set_value(); });
    startReading();
    ASSERT_TRUE(library->isLoading());
    Note mine = edited;
    mine.body = u"saved while loading"_qs;
    mine.updatedAt = start.addSecs(60);  // older than the file's
    library->saveNote(mine, false);
    Note fresh = makeNote(u"fresh"_qs, start.addSecs(4));
    library->saveNote(fresh, false);
    library->deletePermanently(deleted.id);
    released.dismiss();
    release.set_value();  // the read goes on now
    waitForLoad();

    const QStringList kept{u"fresh"_qs, u"untouched"_qs, u"edited"_qs};
    EXPECT_EQ(corvella::testing::titles(library->notes()), kept);
    EXPECT_EQ(library->lookupNote(edited.id)->body, u"saved while loading"_qs);
    EXPECT_FALSE(library->lookupNoteIncludingTrash(deleted.id));
    drain();
    EXPECT_EQ(onDisk(edited.id)->body, u"saved while loading"_qs);
    EXPECT_TRUE(onDisk(fresh.id));
    EXPECT_FALSE(QFileInfo::exists(folderOf(deleted.id)));

    // The next read agrees with what was kept.
    testsupport::await(library->reload(FolderChange::all()));
    EXPECT_EQ(corvella::testing::titles(library->notes()), kept);
    EXPECT_EQ(library->lookupNote(edited.id)->body, u"saved while loading"_qs);
}

// What waits for the first read finds the lists in place; once they are, it runs at once. An empty
// library is read too, and counts as not yet loaded, as a synchronous load has it.
TEST_F(BackgroundLoadTest, WorkWaitingForTheNotesRunsOnceTheyAreIn) {
    put(makeNote(u"one"_qs, start));
    openInBackground();
    QStringList seen;
    QObject context;
    library->afterLoading(&context, [&] { seen << corvella::testing::titles(library->notes()).join(u',') + u" waited"_qs; });
    {
        QObject gone;
        library->afterLoading(&gone, [&] { seen << u"after its context went"_qs; });
    }
    EXPECT_TRUE(seen.isEmpty());
    waitForLoad();
    EXPECT_EQ(seen, QStringList{u"one waited"_qs});
    library->afterLoading(&context, [&] { seen << u"at once"_qs; });
    EXPECT_EQ(seen, (QStringList{u"one waited"_qs, u"at once"_qs}));
    EXPECT_TRUE(library->hasLoaded());

    QDir(root).removeRecursively();
    openInBackground();
    waitForLoad();
    EXPECT_TRUE(library->notes().isEmpty());
    EXPECT_FALSE(library->hasLoaded());
}

// A link captured while the notes are still being read (a capture handed over as the app starts) waits
// for them, and joins the note that already keeps the page instead of making a second one.
TEST_F(BackgroundLoadTest, ALinkCapturedWhileTheNotesLoadJoinsTheNoteThatKeepsThePage) {
    Note page = makeNote(u"page"_qs, start);
    NoteSource source;
    source.kind = NoteSourceKind::browser;
    source.url = u"https://example.com/a"_qs;
    source.capturedAt = start;
    page.source = source;
    put(page);
    openInBackground();
    ASSERT_TRUE(library->isLoading());
    auto capture = [&]() -> QCoro::Task<QUuid> {
        auto loading = library->untilLoaded();
        co_await std::move(loading);
        co_return library->createCaptureNote(QString(), u"https://example.com/a"_qs, source, std::nullopt, {}).id;
    };
    const QUuid captured = QCoro::waitFor(capture());
    EXPECT_EQ(captured, page.id);
    EXPECT_EQ(corvella::testing::titles(library->notes()), QStringList{u"page"_qs});
}

// Captures that came while the notes were read (a flood handed over as the app starts) are filed when the
// read lands: the open lists hear of them once, not once per capture, each telling a rebuild of them all.
TEST_F(BackgroundLoadTest, WhatWaitedForTheReadIsToldAsOneChange) {
    constexpr int count = 200;
    put(makeNote(u"older"_qs, start));
    openInBackground();
    ASSERT_TRUE(library->isLoading());
    int told = 0;
    QObject::connect(library.get(), &NotesLibrary::notesChanged, [&] { ++told; });
    int filed = 0;
    auto capture = [&](int n) -> QCoro::Task<> {
        auto loading = library->untilLoaded();
        co_await std::move(loading);
        NoteSource source;
        source.kind = NoteSourceKind::memo;
        source.capturedAt = start;
        library->createCaptureNote(QString(), u"capture %1"_qs.arg(n), source, std::nullopt, {});
        ++filed;
    };
    std::vector<QCoro::Task<>> captures;
    for (int n = 0; n < count; ++n) captures.push_back(capture(n));
    ASSERT_TRUE(testsupport::spinUntil([&] { return filed == count && told > 0; }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(library->notes().size(), count + 1);
    EXPECT_LE(told, 3) << "the captures were told one by one";
}

// A launch reads each note file once, also when the window shown meanwhile asks for the folder again
// (enough notes that they are read on several threads); a file changed afterwards is the one read again.
TEST_F(BackgroundLoadTest, ReadsEachFileOnceAndAgainOnlyTheOneThatChanged) {
    constexpr int count = 80;
    QStringList folders;
    QList<Note> notes;
    for (int n = 0; n < count; ++n) {
        notes << makeNote(u"note %1"_qs.arg(n), start.addSecs(n));
        put(notes.back());
        folders << folderOf(notes.back().id);
    }
    const auto file = [&](const Note& note) { return folderOf(note.id) + u"/note.json"_qs; };
    testsupport::FileReads reads(folders);
    ASSERT_TRUE(reads.watching(folders.size()));
    const auto readsOf = [&](const Note& changed) {
        QStringList wrong;
        const QHash<QString, int> counts = reads.counts();
        for (const Note& note : notes)
            if (const int got = counts.value(file(note)); got != (note.id == changed.id ? 2 : 1))
                wrong << u"%1 read %2 times"_qs.arg(note.title).arg(got);
        return wrong;
    };

    openInBackground();
    library->followChosenLocation();
    waitForLoad();
    drain();
    QCoreApplication::sendPostedEvents();
    drain();
    ASSERT_EQ(library->notes().size(), count);
    EXPECT_EQ(readsOf(Note()), QStringList());

    // Replaced whole, as a sync tool or another process writes it.
    Note changed = notes[7];
    changed.title = u"changed elsewhere"_qs;
    changed.updatedAt = start.addSecs(3600);
    const QString prepared = makeFile(u"prepared.json"_qs, RecordCoders::encode(toJson(changed)));
    ASSERT_EQ(::rename(QFile::encodeName(prepared).constData(), QFile::encodeName(file(changed)).constData()), 0);
    testsupport::await(library->reload(FolderChange::of({file(changed)})));
    EXPECT_EQ(library->lookupNote(changed.id)->title, u"changed elsewhere"_qs);
    drain();
    EXPECT_EQ(readsOf(changed), QStringList());
}

// A read is merged on the worker against the lists as they were when it began; what changed in them
// meanwhile (another read landing first) is not undone by that merge.
TEST_F(BackgroundLoadTest, ReadsThatOverlapEachKeepWhatTheOtherBrought) {
    const Note first = makeNote(u"first"_qs, start);
    const Note second = makeNote(u"second"_qs, start.addSecs(1));
    for (const Note& n : {first, second}) put(n);
    openInBackground();
    waitForLoad();
    drain();
    ASSERT_EQ(library->notes().size(), 2);

    std::vector<QCoro::Task<>> reading;
    for (Note note : {first, second}) {
        note.title += u" changed elsewhere"_qs;
        note.updatedAt = start.addSecs(3600);
        put(note);
        reading.push_back(library->reload(FolderChange::of({folderOf(note.id) + u"/note.json"_qs})));
    }
    for (QCoro::Task<>& task : reading) testsupport::await(std::move(task));

    EXPECT_EQ(corvella::testing::titles(library->notes()),
              (QStringList{u"second changed elsewhere"_qs, u"first changed elsewhere"_qs}));
}
