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
