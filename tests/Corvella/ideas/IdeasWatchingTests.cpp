#include "IdeasFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryFile>

using namespace corvella;
using namespace corvella::testing;

namespace {

// Writes `idea` where another process can copy it from.
std::unique_ptr<QTemporaryFile> preparedIdea(const QString& folder, const Idea& idea) {
    auto file = std::make_unique<QTemporaryFile>(folder + u"/prepared-XXXXXX"_qs);
    if (!file->open()) return nullptr;
    file->write(RecordCoders::encode(toJson(idea)));
    file->close();
    return file;
}

}  // namespace

// The gateway and the browser bridge write idea files while the app runs.
TEST_F(IdeasTest, AnIdeaWrittenByAnotherProcessAppearsChangesAndGoes) {
    open();
    ASSERT_TRUE(library->watcher() && library->watcher()->isWatching());
    Idea arriving = makeIdea(u"From the gateway"_qs);
    auto first = preparedIdea(home.path(), arriving);
    ASSERT_TRUE(first);
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_EQ(QProcess::execute(u"/bin/cp"_qs, {first->fileName(), ideaFile(localRoot(), arriving.id)}), 0);
    ASSERT_TRUE(
        testsupport::spinUntil([&] { return library->idea(arriving.id).has_value(); }, std::chrono::seconds(5)));
    EXPECT_LT(elapsed.elapsed(), 2000);

    arriving.sentence = u"Edited by the gateway"_qs;
    arriving.updatedAt = ideasStart.addSecs(60);
    auto edited = preparedIdea(home.path(), arriving);
    ASSERT_TRUE(edited);
    ASSERT_EQ(QProcess::execute(u"/bin/cp"_qs, {edited->fileName(), ideaFile(localRoot(), arriving.id)}), 0);
    EXPECT_TRUE(testsupport::spinUntil([&] { return library->idea(arriving.id)->sentence == arriving.sentence; },
                                       std::chrono::seconds(5)));

    ASSERT_EQ(QProcess::execute(u"/bin/rm"_qs, {ideaFile(localRoot(), arriving.id)}), 0);
    EXPECT_TRUE(
        testsupport::spinUntil([&] { return !library->idea(arriving.id).has_value(); }, std::chrono::seconds(5)));
}

TEST_F(IdeasTest, OwnWritesDoNotComeBackThroughTheWatcher) {
    open();
    const Idea saved = makeIdea(u"As written"_qs);
    library->saveIdea(saved, false);
    drain();
    // Held in memory only: a re-read of the file just written would put the written sentence back.
    Idea held = saved;
    held.sentence = u"Held in memory"_qs;
    library->setIdeas({held});
    QSignalSpy changes(library.get(), &IdeasLibrary::ideasChanged);
    // The watcher reports within 0.2 s; give it three times that.
    QElapsedTimer wait;
    wait.start();
    testsupport::spinUntil([&] { return wait.elapsed() > 600; }, std::chrono::seconds(2));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(library->idea(saved.id)->sentence, u"Held in memory"_qs);
}

TEST_F(IdeasTest, TheWatcherFollowsTheFolderWhenTheLocationChanges) {
    prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesLocation), u"iCloud"_qs);
    QDir().mkpath(syncedRoot());
    open(NotesLocation::local);
    library->reload();
    EXPECT_EQ(library->location(), NotesLocation::iCloud);
    EXPECT_EQ(library->watcher()->directory(), syncedRoot() + u"/Ideas"_qs);
    drain();  // the reload's own read is over: what follows is the watcher's
    const Idea there = makeIdea(u"Synced from another machine"_qs);
    put(syncedRoot(), there);
    EXPECT_TRUE(testsupport::spinUntil([&] { return library->idea(there.id).has_value(); }, std::chrono::seconds(5)));
}

// In a synced folder, a sync tool's conflict copy of an idea file is folded in, at launch and while the app runs.
TEST_F(IdeasTest, ConflictCopiesOfIdeaFilesAreFoldedInWhileRunning) {
    const Idea idea = makeIdea(u"Walking clears the head"_qs);
    put(syncedRoot(), idea);
    open(NotesLocation::iCloud);
    ASSERT_TRUE(library->idea(idea.id));

    Idea fromLaptop = idea;
    fromLaptop.title = u"Walks"_qs;
    fromLaptop.updatedAt = ideasStart.addSecs(60);
    const QString copy = syncedRoot() + u"/Ideas/"_qs + RecordCoders::encodeUuid(idea.id) +
                         u".sync-conflict-20260310-120000-ABCDEFG.json"_qs;
    putFile(copy, RecordCoders::encode(toJson(fromLaptop)));
    ASSERT_TRUE(testsupport::spinUntil([&] { return library->idea(idea.id)->title == u"Walks"_qs; },
                                       std::chrono::seconds(10)));
    drain();
    EXPECT_EQ(onDisk(syncedRoot(), idea.id)->title, u"Walks"_qs);
    EXPECT_FALSE(QFileInfo::exists(copy));
}
