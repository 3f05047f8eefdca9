#include "platform/fswatch/FolderEventStream.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <mutex>

using namespace platform;
using namespace std::chrono_literals;

namespace {

struct Collector {
    std::mutex lock;
    QList<FolderEventBatch> batches;
    void add(const FolderEventBatch& b) {
        std::lock_guard g(lock);
        batches.append(b);
    }
    bool sawPath(const QString& path) {
        std::lock_guard g(lock);
        for (const auto& b : batches)
            if (b.paths.contains(path)) return true;
        return false;
    }
    bool sawRescan() {
        std::lock_guard g(lock);
        for (const auto& b : batches)
            if (b.rescan) return true;
        return false;
    }
};

void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

}  // namespace

TEST(InotifyFolderEventStream, ReportsFilesInFoldersMadeAfterStart) {
    QTemporaryDir root;
    Collector seen;
    auto stream = FolderEventStream::makeInotify();
    ASSERT_TRUE(stream->start(root.path(), 0ms, [&](const FolderEventBatch& b) { seen.add(b); }));
    writeFile(root.path() + "/top.json", "1");
    ASSERT_TRUE(QDir(root.path()).mkpath("A/B"));
    EXPECT_TRUE(testsupport::spinUntil([&] { return seen.sawPath(root.path() + "/A"); }));
    // A watch now covers the new nested folder.
    EXPECT_TRUE(testsupport::spinUntil([&] { return seen.sawPath(root.path() + "/A/B"); }));
    writeFile(root.path() + "/A/B/note.json", "2");
    EXPECT_TRUE(testsupport::spinUntil([&] { return seen.sawPath(root.path() + "/A/B/note.json"); }));
    EXPECT_TRUE(seen.sawPath(root.path() + "/top.json"));
    EXPECT_FALSE(seen.sawRescan());
    stream->stop();
}

TEST(InotifyFolderEventStream, RootRemovedAsksForRescan) {
    QTemporaryDir parent;
    const QString root = parent.path() + "/Notes";
    ASSERT_TRUE(QDir().mkpath(root + "/X"));
    Collector seen;
    auto stream = FolderEventStream::makeInotify();
    ASSERT_TRUE(stream->start(root, 0ms, [&](const FolderEventBatch& b) { seen.add(b); }));
    ASSERT_TRUE(QDir().rename(root, parent.path() + "/Moved"));
    EXPECT_TRUE(testsupport::spinUntil([&] { return seen.sawRescan(); }));
}

TEST(InotifyFolderEventStream, CoalescesWithinLatencyAndStopsFromHandler) {
    QTemporaryDir root;
    Collector seen;
    auto stream = FolderEventStream::makeInotify();
    std::atomic<int> calls{0};
    ASSERT_TRUE(stream->start(root.path(), 300ms, [&](const FolderEventBatch& b) {
        seen.add(b);
        ++calls;
        stream->stop();  // must not deadlock
    }));
    writeFile(root.path() + "/a", "1");
    writeFile(root.path() + "/b", "2");
    EXPECT_TRUE(testsupport::spinUntil([&] { return calls.load() == 1; }));
    EXPECT_TRUE(seen.sawPath(root.path() + "/a") && seen.sawPath(root.path() + "/b"));
    writeFile(root.path() + "/c", "3");
    // Stopped: nothing more arrives. (The delivery thread has ended; no sleeping needed to know.)
    EXPECT_EQ(calls.load(), 1);
}

TEST(InotifyFolderEventStream, MissingRootFailsToStart) {
    auto stream = FolderEventStream::makeInotify();
    EXPECT_FALSE(stream->start(QStringLiteral("/nonexistent/folder/for/test"), 0ms, [](const FolderEventBatch&) {}));
}

TEST(InotifyFolderEventStream, ARootMadeAgainIsWatchedAgain) {
    QTemporaryDir parent;
    const QString root = parent.path() + "/Notes";
    ASSERT_TRUE(QDir().mkpath(root));
    std::atomic<int> rescans{0};
    Collector seen;
    auto stream = FolderEventStream::makeInotify();
    ASSERT_TRUE(stream->start(root, 0ms, [&](const FolderEventBatch& b) {
        if (b.rescan) ++rescans;
        seen.add(b);
    }));
    ASSERT_TRUE(QDir(root).removeRecursively());
    ASSERT_TRUE(testsupport::spinUntil([&] { return rescans.load() >= 1; }));
    const int beforeReturn = rescans.load();

    ASSERT_TRUE(QDir().mkpath(root));
    // Once the folder is back, everything is read again and later changes are reported.
    EXPECT_TRUE(testsupport::spinUntil([&] { return rescans.load() > beforeReturn; }, 10s));
    writeFile(root + "/later.json", "1");
    EXPECT_TRUE(testsupport::spinUntil([&] { return seen.sawPath(root + "/later.json"); }, 5s));
    stream->stop();
}
