#include "TessalineUtils/SafeFiles.h"
#include "TessalineUtils/Paths.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <chrono>
#include <ctime>
#include <functional>
#include <future>

using namespace tessaline;

namespace {

// A folder the files belong in ("root"), and a file and folder outside it that a hostile link points at.
struct Layout {
    QTemporaryDir dir;
    QString root = dir.path() + "/root";
    QString record = root + "/in/record.json";
    QString outsideFolder = dir.path() + "/outside";
    QString outsideFile = outsideFolder + "/record.json";
    QByteArray outsideBytes = "{\"precious\": true}";

    Layout() {
        QDir().mkpath(root + "/in");
        QDir().mkpath(outsideFolder);
        QFile f(outsideFile);
        f.open(QIODevice::WriteOnly);
        f.write(outsideBytes);
        f.close();
        ::chmod(QFile::encodeName(outsideFile).constData(), 0644);
    }
    static void fifo(const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }
    static void link(const QString& target, const QString& path) { ASSERT_TRUE(QFile::link(target, path)); }
    static void put(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void outsideUnchanged() const {
        QFile f(outsideFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), outsideBytes);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(outsideFile).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(QDir(outsideFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                  QStringList{"record.json"});
    }
};

// Runs `body` with a deadline. A call stuck in opening a FIFO is let go by opening the FIFOs under `dir`
// for writing, so that a regression fails instead of hanging the test program.
template <typename T>
std::optional<T> withinSeconds(const QString& dir, std::function<T()> body) {
    auto running = std::async(std::launch::async, std::move(body));
    if (running.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return running.get();
    QDirIterator it(dir, QDir::System | QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const int fd = ::open(QFile::encodeName(it.next()).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    running.wait();
    return std::nullopt;
}

}  // namespace

TEST(SafeFiles, ReadsOnlyRegularFilesInsideTheirFolderWithinTheLimit) {
    using Kind = FileReadError::Kind;
    struct Case {
        const char* name;
        std::function<void(Layout&)> setUp;
        std::optional<Kind> failure;  // none: read
        qint64 limit = recordSizeLimit;
        bool bound = true;  // read with the root as the bound, else unbounded
    } cases[] = {
        {"a regular file", [](Layout& l) { l.put(l.record, "{}"); }, std::nullopt},
        {"nothing there", [](Layout&) {}, Kind::missing},
        {"no folder either", [](Layout& l) { QDir(l.root + "/in").removeRecursively(); }, Kind::missing},
        {"a link to a file outside", [](Layout& l) { l.link(l.outsideFile, l.record); }, Kind::damaged},
        {"a relative link out", [](Layout& l) { l.link("../../outside/record.json", l.record); }, Kind::damaged},
        {"a link within the folder",
         [](Layout& l) {
             l.put(l.root + "/other.json", "{}");
             l.link("../other.json", l.record);
         },
         std::nullopt},
        {"a link that leads nowhere", [](Layout& l) { l.link(l.dir.path() + "/gone", l.record); }, Kind::damaged},
        {"its folder a link outside",
         [](Layout& l) {
             QDir(l.root + "/in").removeRecursively();
             l.link(l.outsideFolder, l.root + "/in");
         },
         Kind::damaged},
        {"a FIFO", [](Layout& l) { l.fifo(l.record); }, Kind::damaged},
        {"a link to a FIFO inside",
         [](Layout& l) {
             l.fifo(l.root + "/pipe");
             l.link("../pipe", l.record);
         },
         Kind::damaged},
        {"a link to a FIFO outside",
         [](Layout& l) {
             l.fifo(l.outsideFolder + "/pipe");
             l.link(l.outsideFolder + "/pipe", l.record);
         },
         Kind::damaged},
        {"a folder", [](Layout& l) { QDir().mkpath(l.record); }, Kind::damaged},
        {"a link to /dev/zero", [](Layout& l) { l.link("/dev/zero", l.record); }, Kind::damaged},
        {"/dev/zero with no bound", [](Layout& l) { l.link("/dev/zero", l.record); }, Kind::damaged, recordSizeLimit,
         false},
        {"/dev/urandom with no bound", [](Layout& l) { l.link("/dev/urandom", l.record); }, Kind::damaged,
         recordSizeLimit, false},
        {"exactly at the limit", [](Layout& l) { l.put(l.record, QByteArray(64, 'x')); }, std::nullopt, 64},
        {"a byte above the limit", [](Layout& l) { l.put(l.record, QByteArray(65, 'x')); }, Kind::damaged, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l;
        c.setUp(l);
        const auto read = withinSeconds<std::expected<QByteArray, FileReadError>>(
            l.dir.path(), [&] { return readFileInside(c.bound ? l.root : QString(), l.record, c.limit); });
        ASSERT_TRUE(read.has_value()) << "the read blocked";
        if (c.failure) {
            ASSERT_FALSE(read->has_value());
            EXPECT_EQ(read->error().kind, *c.failure) << read->error().message.toStdString();
        } else {
            ASSERT_TRUE(read->has_value()) << read->error().message.toStdString();
        }
        QFile::remove(l.outsideFolder + "/pipe");
        l.outsideUnchanged();
    }
}

TEST(SafeFiles, ReadingAFileThatIsItsOwnFolderBoundsAtThatFolder) {
    Layout l;
    Layout::link(l.outsideFile, l.record);
    const auto read = readRecordFile(l.record);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, FileReadError::Kind::damaged);
    Layout::put(l.root + "/in/plain.json", "[]");
    EXPECT_EQ(readRecordFile(l.root + "/in/plain.json").value_or(QByteArray()), QByteArray("[]"));
}

TEST(SafeFiles, WritesReplaceWhatIsInPlaceAndNeverLeaveTheFolder) {
    struct Case {
        const char* name;
        std::function<void(Layout&)> setUp;
        bool written;
    } cases[] = {
        {"nothing there", [](Layout&) {}, true},
        {"a regular file", [](Layout& l) { l.put(l.record, "old"); }, true},
        {"a link to a file outside", [](Layout& l) { l.link(l.outsideFile, l.record); }, true},
        {"a link out to where nothing is yet", [](Layout& l) { l.link(l.outsideFolder + "/new.json", l.record); },
         true},
        {"a FIFO", [](Layout& l) { l.fifo(l.record); }, true},
        {"a link to a FIFO outside",
         [](Layout& l) {
             l.fifo(l.outsideFolder + "/pipe");
             l.link(l.outsideFolder + "/pipe", l.record);
         },
         true},
        {"its folder a link outside",
         [](Layout& l) {
             QDir(l.root + "/in").removeRecursively();
             l.link(l.outsideFolder, l.root + "/in");
         },
         false},
        {"its folder a link within the folder",
         [](Layout& l) {
             QDir(l.root + "/in").removeRecursively();
             QDir().mkpath(l.root + "/real");
             l.link("real", l.root + "/in");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l;
        c.setUp(l);
        const auto error = withinSeconds<std::optional<QString>>(
            l.dir.path(), [&] { return writeFileAtomicallyInside(l.root, l.record, "new record", 0600); });
        ASSERT_TRUE(error.has_value()) << "the write blocked";
        QFile::remove(l.outsideFolder + "/pipe");
        EXPECT_EQ(!error->has_value(), c.written) << error->value_or(QString()).toStdString();
        l.outsideUnchanged();
        if (!c.written) continue;
        const QFileInfo info(l.record);
        EXPECT_FALSE(info.isSymLink());
        EXPECT_TRUE(info.isFile());
        EXPECT_EQ(readFileInside(l.root, l.record).value_or(QByteArray()), QByteArray("new record"));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(l.record).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // No temporary file is left beside it.
        EXPECT_EQ(QDir(info.absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"record.json"});
    }
}

// What a save killed half-way leaves ("note.json.<random>") goes at the next launch; nothing else does, and
// a temporary file another process may still be writing stays.
TEST(SafeFiles, LeftoverTemporaryFilesOfKilledWritesAreRemovedAndNothingElse) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
    struct Case {
        const char* name;
        bool fresh = false;     // written just now
        int mode = 0600;
        bool link = false;      // a link of that name, to a file outside
        bool removed;
    } cases[] = {
        {"note.json.3w5e11264sgsf", false, 0600, false, true},
        {"note.json.1y2p0ij32e8e7", false, 0400, false, true},
        {"0D5E6F7A-1B2C-4D3E-8F90-A1B2C3D4E5F6.json.kz8v1qhm0a", false, 0600, false, true},
        {"spaces.json.abcdefghij", false, 0600, false, true},
        {"note.json.3w5e11264sgsg", true, 0600, false, false},  // maybe still being written
        {"note.json", false, 0600, false, false},
        {"note.json.bak", false, 0600, false, false},
        {"note.json.orig", false, 0600, false, false},
        {"note.json.ABCDEFGHIJK", false, 0600, false, false},
        {"note.json.3w5e11264sgsh", false, 0644, false, false},  // not as this app makes them
        {"audio.m4a.3w5e11264sgsf", false, 0600, false, false},
        {"note.json.3w5e11264sgsi", false, 0600, true, false},
    };
    const QString outside = dir.path() + "-outside";
    QFile(outside).open(QIODevice::WriteOnly);
    for (const Case& c : cases) {
        const QString path = folder + u'/' + QString::fromLatin1(c.name);
        if (c.link) {
            ASSERT_TRUE(QFile::link(outside, path));
            continue;
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{");
        file.close();
        ::chmod(QFile::encodeName(path).constData(), mode_t(c.mode));
        if (!c.fresh) {
            QFile touched(path);
            ASSERT_TRUE(touched.open(QIODevice::ReadOnly));
            ASSERT_TRUE(touched.setFileTime(old, QFileDevice::FileModificationTime));
        }
    }
    EXPECT_EQ(removeLeftoverWrites(folder, ".json"), 4);
    for (const Case& c : cases) {
        const QFileInfo info(folder + u'/' + QString::fromLatin1(c.name));
        EXPECT_EQ(info.exists() || info.isSymLink(), !c.removed) << c.name;
    }
    EXPECT_TRUE(QFileInfo::exists(outside));
    QFile::remove(outside);
}

namespace {

// Makes `path` a folder as mkdtemp does (mode 0700) or with `mode`, last changed `age` seconds ago.
void makeFolder(const QString& path, qint64 age, int mode = 0700) {
    ASSERT_TRUE(QDir().mkpath(path));
    ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
    const timeval then[2] = {{::time(nullptr) - age, 0}, {::time(nullptr) - age, 0}};
    ::utimes(QFile::encodeName(path).constData(), then);
}

}  // namespace

// Killed runs leave their private folders behind; only those are removed, never what a link points to.
TEST(SafeFiles, StaleTempFoldersOfKilledRunsAreRemoved) {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    QTemporaryDir outside;
    QFile(outside.path() + "/kept.txt").open(QIODevice::WriteOnly);
    const qint64 old = 2 * 3600;

    makeFolder(root + "/corvella-Ab3dE9", old);  // empty, of a killed run
    // Holding files, a folder and links to elsewhere (set old last: adding entries touches the folder).
    QDir().mkpath(root + "/corvella-full01/thumb-x");
    QFile(root + "/corvella-full01/thumb-x/page.png").open(QIODevice::WriteOnly);
    QFile::link(outside.path(), root + "/corvella-full01/out");
    QFile::link(outside.path() + "/kept.txt", root + "/corvella-full01/thumb-x/file");
    makeFolder(root + "/corvella-full01", old);

    makeFolder(root + "/corvella-fresh1", 60);        // too young: a run that is starting
    makeFolder(root + "/corvella-open01", old, 0755);  // not made by mkdtemp
    makeFolder(root + "/corvella-held01", old);       // a running process's, locked
    makeFolder(root + "/corvella-other", old);        // not our pattern
    makeFolder(root + "/something-else", old);
    QFile::link(outside.path(), root + "/corvella-link01");
    QFile(root + "/corvella-file01").open(QIODevice::WriteOnly);

    const int held = ::open(QFile::encodeName(root + "/corvella-held01").constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_SH), 0);

    EXPECT_EQ(removeStaleTempFolders(3600, root), 2);
    ::close(held);
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name),
              QStringList({"corvella-file01", "corvella-fresh1", "corvella-held01", "corvella-link01", "corvella-open01",
                           "corvella-other", "something-else"}));
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/kept.txt"));

    // The process's own folder is locked while it runs.
    const int own = ::open(QFile::encodeName(Paths::privateTempFolder()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(own, 0);
    EXPECT_NE(::flock(own, LOCK_EX | LOCK_NB), 0);
    ::close(own);
}
