#include "LibraryFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>

using namespace corvella;
using namespace corvella::testing;

// Another process (the browser bridge, the gateway) writes into the library folder while it runs.
TEST_F(LibraryTest, ANoteWrittenByAnotherProcessShowsWithinASecond) {
    Note first = makeNote(u"first"_qs, start);
    put(first);
    open();
    ASSERT_EQ(library->notes().size(), 1);

    Note arriving = makeNote(u"from the bridge"_qs, start.addSecs(60));
    QTemporaryFile prepared(home.path() + u"/prepared-XXXXXX"_qs);
    ASSERT_TRUE(prepared.open());
    prepared.write(RecordCoders::encode(toJson(arriving)));
    prepared.close();

    QElapsedTimer elapsed;
    elapsed.start();
    // mkdir and cp run as their own processes, as a second writer would.
    ASSERT_EQ(QProcess::execute(u"/bin/mkdir"_qs, {u"-p"_qs, folderOf(arriving.id)}), 0);
    ASSERT_EQ(QProcess::execute(u"/bin/cp"_qs, {prepared.fileName(), folderOf(arriving.id) + u"/note.json"_qs}), 0);
    ASSERT_TRUE(
        testsupport::spinUntil([&] { return library->lookupNote(arriving.id).has_value(); }, std::chrono::seconds(3)));
    EXPECT_LT(elapsed.elapsed(), 1000);
    EXPECT_EQ(titles(library->notes()), (QStringList{u"from the bridge"_qs, u"first"_qs}));

    // An edit in place, as the gateway makes it, replaces the note in memory.
    Note edited = arriving;
    edited.title = u"edited by the gateway"_qs;
    edited.updatedAt = start.addSecs(120);
    QTemporaryFile next(home.path() + u"/prepared-XXXXXX"_qs);
    ASSERT_TRUE(next.open());
    next.write(RecordCoders::encode(toJson(edited)));
    next.close();
    ASSERT_EQ(QProcess::execute(u"/bin/cp"_qs, {next.fileName(), folderOf(arriving.id) + u"/note.json"_qs}), 0);
    EXPECT_TRUE(
        testsupport::spinUntil([&] { return library->lookupNote(arriving.id)->title == u"edited by the gateway"_qs; },
                               std::chrono::seconds(3)));

    // Removed by another process: gone from the library.
    ASSERT_EQ(QProcess::execute(u"/bin/rm"_qs, {u"-r"_qs, folderOf(first.id)}), 0);
    EXPECT_TRUE(
        testsupport::spinUntil([&] { return !library->lookupNote(first.id).has_value(); }, std::chrono::seconds(3)));
}

TEST_F(LibraryTest, OwnSavesDoNotComeBackThroughTheWatcher) {
    open();
    Note n = makeNote(u"mine"_qs, start);
    library->saveNote(n, false);
    QSignalSpy spy(library.get(), &NotesLibrary::notesChanged);
    drain();
    // Give the watcher time to report the write (its latency is 0.2 s), then check nothing moved.
    QElapsedTimer wait;
    wait.start();
    testsupport::spinUntil([&] { return wait.elapsed() > 600; }, std::chrono::seconds(2));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(library->hasLoaded());  // the reload ran and found nothing to apply
}

// In a synced folder, a sync tool's conflict copy that arrives while the app runs, beside a note file or the
// Spaces file that does not change, is folded in at once, not at the next launch.
TEST_F(LibraryTest, ConflictCopiesArrivingWhileRunningAreFoldedIn) {
    library = std::make_unique<NotesLibrary>(NoteStore{root + u"/Notes"_qs, true}, NotesLocation::local,
                                             NotesLibrary::Environment{&clock, &prefs, {}});
    Note note = makeNote(u"held"_qs, start);
    library->saveNote(note, false);
    const std::optional<Space> kept = library->createSpace(u"Work"_qs, std::nullopt, std::nullopt);
    ASSERT_TRUE(kept);
    drain();
    testsupport::spinUntil([] { return false; }, std::chrono::milliseconds(400));  // the watcher's own reports

    Note fromLaptop = note;
    fromLaptop.body = u"written on the laptop"_qs;
    fromLaptop.updatedAt = start.addSecs(60);
    const QString noteCopy = folderOf(note.id) + u"/note.sync-conflict-20260301-091000-ABCDEFG.json"_qs;
    Space other;
    other.id = QUuid::createUuid();
    other.name = u"Home"_qs;
    other.createdAt = other.updatedAt = start;
    const QString spacesCopy = root + u"/spaces (conflicted copy 2026-03-01 091000).json"_qs;
    for (const auto& [path, bytes] : {std::pair{noteCopy, RecordCoders::encode(toJson(fromLaptop))},
                                      std::pair{spacesCopy, encodeSpaceList({*kept, other})}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    EXPECT_TRUE(testsupport::spinUntil(
        [&] { return library->lookupNote(note.id)->body == u"written on the laptop"_qs; }, std::chrono::seconds(10)));
    EXPECT_TRUE(testsupport::spinUntil([&] { return library->spaces().size() == 2; }, std::chrono::seconds(10)));
    drain();
    EXPECT_EQ(onDisk(note.id)->body, u"written on the laptop"_qs);
    EXPECT_EQ(spacesOnDisk().size(), 2);
    EXPECT_FALSE(QFileInfo::exists(noteCopy));
    EXPECT_FALSE(QFileInfo::exists(spacesCopy));
}
