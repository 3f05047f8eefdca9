#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/cloud/FolderCloudKeyValueStore.h"
#include "support/QuitAsTheApp.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

using platform::FolderCloudKeyValueStore;

TEST(FolderCloudKeyValueStore, TwoMachinesMergeTheirWritesAndHearEachOther) {
    QTemporaryDir shared;
    FolderCloudKeyValueStore a(shared.path());
    FolderCloudKeyValueStore b(shared.path());
    QSignalSpy heardByB(&b, &platform::CloudKeyValueStore::changedExternally);

    a.setValue("flag", true);
    a.setValue("blob", QByteArray("\x00\x01{", 3));
    a.setValue("list", QVariantList{"en", "de"});
    ASSERT_TRUE(a.synchronize());
    b.setValue("text", QStringLiteral("light"));
    ASSERT_TRUE(b.synchronize());  // merges over a's file instead of replacing it

    ASSERT_TRUE(testsupport::spinUntil([&] { return !heardByB.isEmpty(); }));
    EXPECT_EQ(b.value("flag"), QVariant(true));
    EXPECT_EQ(b.value("blob"), QVariant(QByteArray("\x00\x01{", 3))) << "bytes stay bytes, not text";
    EXPECT_EQ(b.value("list"), QVariant(QVariantList{"en", "de"}));

    a.reload();
    EXPECT_EQ(a.value("text"), QVariant(QStringLiteral("light")));
    a.remove("flag");
    ASSERT_TRUE(a.synchronize());
    b.reload();
    EXPECT_FALSE(b.value("flag").has_value());
}

TEST(FolderCloudKeyValueStore, MissingFolderIsUnavailableAndADamagedFileIsNotReadAsEmpty) {
    QTemporaryDir dir;
    FolderCloudKeyValueStore missing(dir.path() + "/not-there");
    missing.setValue("k", 1);
    EXPECT_FALSE(missing.synchronize());

    FolderCloudKeyValueStore store(dir.path());
    store.setValue("k", 1);
    ASSERT_TRUE(store.synchronize());
    QFile file(store.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{\"k\": ");  // half-synced
    file.close();
    store.reload();
    EXPECT_TRUE(store.value("k").has_value());
    EXPECT_FALSE(store.synchronize()) << "never overwrite a file that could not be read";
}

// Any process that can open the synced folder (another user of a shared folder) can lock it for as long as
// it likes: a write is never held up by it; it changes nothing while the lock is held and lands once it is let go.
TEST(FolderCloudKeyValueStore, AFolderLockedByAnotherIsNotWaitedFor) {
    QTemporaryDir shared;
    FolderCloudKeyValueStore store(shared.path());
    store.setValue("before", 1);
    ASSERT_TRUE(store.synchronize());
    // Another machine's write, which this store has not heard of yet.
    FolderCloudKeyValueStore other(shared.path());
    other.setValue("theirs", 1);
    ASSERT_TRUE(other.synchronize());
    ASSERT_FALSE(store.value("theirs"));
    const QByteArray fileBefore = [&] {
        QFile file(store.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    const int holder = ::open(QFile::encodeName(shared.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // Let go after a while, so that a write that waits for the lock ends too.
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        ::close(holder);
    });
    store.setValue("after", 2);
    const auto start = std::chrono::steady_clock::now();
    const bool synced = store.synchronize();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(1)) << "the write waited for the lock";
    // Their values are taken in, so that a caller pushes nothing stale over them; ours wait for the lock,
    // and the store does not say it is in step meanwhile.
    EXPECT_FALSE(synced);
    EXPECT_TRUE(store.waitsForAnotherWriter());
    EXPECT_EQ(store.value("theirs"), QVariant(qint64(1)));
    QFile file(store.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), fileBefore) << "nothing is written without the lock";
    file.close();
    release.join();

    // Tried again by itself once the lock is free.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        FolderCloudKeyValueStore reader(shared.path());
        return reader.value("after") == QVariant(qint64(2));
    }));
}

// A change waiting for another writer's lock when the application quits is written before it ends, once the
// lock is let go; the loop ending would drop the retry's timer.
TEST(FolderCloudKeyValueStore, AChangeWaitingForTheLockIsWrittenAtQuit) {
    QTemporaryDir shared;
    FolderCloudKeyValueStore store(shared.path());
    const int holder = ::open(QFile::encodeName(shared.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    store.setValue("typed", 5);
    EXPECT_FALSE(store.synchronize());
    {
        const testsupport::QuitAsTheApp quit;
        // Let go while the quit runs.
        QTimer::singleShot(300, [holder] { ::close(holder); });
        quit();
    }
    FolderCloudKeyValueStore reader(shared.path());
    EXPECT_EQ(reader.value("typed"), QVariant(qint64(5)));
}

// Only another holder makes the folder busy: a file system without locks is written without one, as before
// there was a lock, instead of never.
TEST(FolderCloudKeyValueStore, AFolderThatTakesNoLocksIsWrittenWithoutOne) {
    static int failure = 0;
    const struct {
        int error;
        bool written;
    } cases[] = {{ENOLCK, true}, {EOPNOTSUPP, true}, {EWOULDBLOCK, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        QTemporaryDir shared;
        FolderCloudKeyValueStore store(shared.path());
        failure = c.error;
        FolderCloudKeyValueStore::lockCall = [](int, int) {
            errno = failure;
            return -1;
        };
        store.setValue("k", 1);
        EXPECT_EQ(store.synchronize(), c.written);
        FolderCloudKeyValueStore::lockCall = nullptr;
        EXPECT_EQ(QFileInfo::exists(store.filePath()), c.written);
    }
}

// A shared file far larger than any settings is not taken in (nor written back whole at the next change).
TEST(FolderCloudKeyValueStore, AnOversizedSharedFileIsNotRead) {
    QTemporaryDir shared;
    FolderCloudKeyValueStore writer(shared.path());
    writer.setValue("k", 1);
    ASSERT_TRUE(writer.synchronize());
    QFile file(writer.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray padding(FolderCloudKeyValueStore::fileSizeLimit, 'x');
    file.write("{\"k\": 1, \"big\": \"" + padding + "\"}");
    file.close();
    const qint64 size = QFileInfo(writer.filePath()).size();

    FolderCloudKeyValueStore reader(shared.path());
    EXPECT_FALSE(reader.value("big").has_value());
    reader.setValue("other", 2);
    EXPECT_FALSE(reader.synchronize());
    EXPECT_EQ(QFileInfo(writer.filePath()).size(), size);
}

TEST(NullCloudKeyValueStore, IsNotAvailable) {
    testsupport::IsolatedHome home;
    qunsetenv("CORVELLA_CloudSyncFolder");
    auto store = platform::makeDefaultCloudKeyValueStore();
    store->setValue("k", 1);
    EXPECT_FALSE(store->synchronize());
    EXPECT_FALSE(store->value("k").has_value());
}

TEST(FolderCloudKeyValueStore, TheDefaultStoreFollowsTheChosenFolder) {
    testsupport::IsolatedHome home;
    qunsetenv("CORVELLA_CloudSyncFolder");
    tessaline::Preferences prefs(home.path() + "/prefs.ini");
    tessaline::Preferences::setStandardForTesting(&prefs);
    auto store = platform::makeDefaultCloudKeyValueStore();
    EXPECT_FALSE(store->isConfigured());

    // Another computer already shares a value through the folder chosen now.
    const QString folder = home.path() + "/Nextcloud";
    QDir().mkpath(folder);
    {
        FolderCloudKeyValueStore other(folder);
        other.setValue("k", 7);
        ASSERT_TRUE(other.synchronize());
    }
    int reconfigured = 0;
    QStringList arrived;
    QObject::connect(store.get(), &platform::CloudKeyValueStore::configurationChanged, [&] { ++reconfigured; });
    QObject::connect(store.get(), &platform::CloudKeyValueStore::changedExternally,
                     [&](const QStringList& keys, bool) { arrived << keys; });
    prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesCloudContainer), folder);
    EXPECT_TRUE(store->isConfigured());
    EXPECT_EQ(reconfigured, 1);
    EXPECT_EQ(arrived, QStringList{"k"});
    EXPECT_EQ(store->value("k"), QVariant(7));
    store->setValue("mine", 1);
    EXPECT_TRUE(store->synchronize());
    EXPECT_TRUE(FolderCloudKeyValueStore(folder).value("mine").has_value());
    tessaline::Preferences::setStandardForTesting(nullptr);
}

// Two writers of the same shared file at once (two instances, or the app and a second user of the folder)
// lose none of each other's writes: each write reads, merges key by key and writes back with no one between.
TEST(FolderCloudKeyValueStore, WritersAtTheSameTimeLoseNoWrite) {
    QTemporaryDir shared;
    constexpr int writes = 300;
    // At first someone else holds the folder for a long while, as a writer kept off the processor while it
    // holds it does on a busy machine: both writers are refused many times before their first write.
    static std::atomic<int> refused{0};
    refused = 0;
    FolderCloudKeyValueStore::lockCall = [](int fd, int operation) {
        const int result = ::flock(fd, operation);
        if (result != 0 && errno == EWOULDBLOCK) ++refused;
        return result;
    };
    const int holder = ::open(QFile::encodeName(shared.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    auto writer = [&](const QString& name) {
        FolderCloudKeyValueStore store(shared.path());
        for (int i = 0; i < writes; ++i) {
            store.setValue(name + QString::number(i), i);
            // The other writer holding the folder is not waited for; this thread has no event loop to
            // try again later, so it tries again itself. The other may be off the processor for long on a
            // busy machine: only a lock that is never let go runs out the deadline.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            bool written = false;
            while (!(written = store.synchronize()) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            EXPECT_TRUE(written) << "write " << i << " of " << name.toStdString() << " never got the folder";
        }
    };
    std::thread first(writer, QStringLiteral("a")), second(writer, QStringLiteral("b"));
    EXPECT_TRUE(testsupport::spinUntil([] { return refused >= 250'000; }, std::chrono::seconds(60)));
    ::close(holder);
    first.join();
    second.join();
    FolderCloudKeyValueStore::lockCall = nullptr;
    FolderCloudKeyValueStore reader(shared.path());
    int missing = 0;
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b")})
        for (int i = 0; i < writes; ++i)
            if (reader.value(name + QString::number(i)) != QVariant(qint64(i))) ++missing;
    EXPECT_EQ(missing, 0);
}

// A sync tool's conflict copy of the shared file (two computers wrote it at once) is folded in key by key,
// the later change of each key winning, when it arrives and at the next write; then it is set aside.
TEST(FolderCloudKeyValueStore, ConflictCopiesAreFoldedInKeyByKey) {
    QTemporaryDir shared;
    FolderCloudKeyValueStore store(shared.path());
    QSignalSpy heard(&store, &platform::CloudKeyValueStore::changedExternally);
    const auto write = [](const QString& path, const QByteArray& json) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
    };
    write(store.filePath(), R"({"theme": "light", "language": "en", "gone": 1,
                               "~changedAt": {"theme": 100, "language": 300, "gone": 100}})");
    store.reload();
    ASSERT_EQ(store.value("theme"), QVariant(QStringLiteral("light")));
    heard.clear();

    // The other computer changed the theme later, the language earlier, removed "gone" later and added a key.
    const QString copy = shared.path() + "/com.corvella.app.kvstore.sync-conflict-20261216-030000-ABCDEFG.json";
    write(copy, R"({"theme": "dark", "language": "de", "added": true,
                   "~changedAt": {"theme": 200, "language": 200, "gone": 200, "added": 200}})");
    ASSERT_TRUE(testsupport::spinUntil([&] { return !heard.isEmpty(); }, std::chrono::seconds(10)))
        << "a copy arriving beside the file is noticed";
    EXPECT_EQ(store.value("theme"), QVariant(QStringLiteral("dark")));
    EXPECT_EQ(store.value("language"), QVariant(QStringLiteral("en")));
    EXPECT_FALSE(store.value("gone").has_value());
    EXPECT_EQ(store.value("added"), QVariant(true));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(QFileInfo::exists(shared.path() + "/Merged conflict copies/" + QFileInfo(copy).fileName()));

    // What the file now holds is the merge, and another machine reading it sees the same.
    FolderCloudKeyValueStore other(shared.path());
    EXPECT_EQ(other.dictionary(), store.dictionary());
    EXPECT_FALSE(other.dictionary().contains(FolderCloudKeyValueStore::changeTimesMember()));
}

// A conflict copy that cannot be set aside (the folder for merged copies cannot be made) is folded in once;
// the file is not written again and again, each write waking the watcher that folds the copy once more.
TEST(FolderCloudKeyValueStore, ACopyThatCannotBeSetAsideIsNotFoldedOverAndOver) {
    QTemporaryDir shared;
    FolderCloudKeyValueStore store(shared.path());
    const auto write = [](const QString& path, const QByteArray& json) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
    };
    write(store.filePath(), R"({"theme": "light", "~changedAt": {"theme": 100}})");
    write(shared.path() + "/Merged conflict copies", "not a folder");
    const QString copy = shared.path() + "/com.corvella.app.kvstore.sync-conflict-20261216-030000-ABCDEFG.json";
    write(copy, R"({"theme": "dark", "~changedAt": {"theme": 200}})");
    store.reload();
    ASSERT_EQ(store.value("theme"), QVariant(QStringLiteral("dark")));
    ASSERT_TRUE(QFileInfo::exists(copy));

    const auto identity = [&] {
        struct stat st {};
        ::stat(QFile::encodeName(store.filePath()).constData(), &st);
        return std::pair{st.st_ino, st.st_mtim.tv_nsec};
    };
    const auto folded = identity();
    int rewrites = 0;
    auto last = folded;
    testsupport::spinUntil(
        [&] {
            if (const auto now = identity(); now != last) {
                ++rewrites;
                last = now;
            }
            return false;
        },
        std::chrono::milliseconds(1500));
    EXPECT_EQ(rewrites, 0) << "the file was written again with nothing new";
    EXPECT_EQ(FolderCloudKeyValueStore(shared.path()).value("theme"), QVariant(QStringLiteral("dark")));
}
