#include "TessalineUtils/SafeFiles.h"
#include "TessalineUtils/Paths.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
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
    // A fresh temporary may be a write under way, by a writer that takes no lock.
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

// Run as a child of the test below: makes this process's private folder under $TMPDIR as every run does, says
// where, and is killed before it can remove it.
TEST(SafeFilesChild, MakesItsPrivateFolderAndIsKilled) {
    if (qEnvironmentVariableIsEmpty("CORVELLA_TEST_KILLED_RUN")) GTEST_SKIP() << "only as the child of a test";
    std::printf("FOLDER %s\n", QFile::encodeName(Paths::privateTempFolder()).constData());
    std::fflush(stdout);
    ::raise(SIGKILL);
}

// Killed runs leave their private folders behind; only those are removed: never a person's folder that merely
// looks like one (name, owner, mode and age), an older build's unmarked one, nor what a link points to.
TEST(SafeFiles, StaleTempFoldersOfKilledRunsAreRemoved) {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    QTemporaryDir outside;
    QFile(outside.path() + "/kept.txt").open(QIODevice::WriteOnly);
    const qint64 old = 2 * 3600;

    // Folders of killed runs, made and marked by the runs themselves.
    const auto killedRun = [&] {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CORVELLA_TEST_KILLED_RUN", "1");
        env.insert("TMPDIR", root);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=SafeFilesChild.MakesItsPrivateFolderAndIsKilled"});
        EXPECT_TRUE(child.waitForFinished(30'000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        const QByteArray said = child.readAllStandardOutput();
        const qsizetype at = said.indexOf("FOLDER ");
        const QString folder =
            at < 0 ? QString() : QFile::decodeName(said.mid(at + 7, said.indexOf('\n', at) - at - 7));
        EXPECT_EQ(QFileInfo(folder).absolutePath(), root) << said.constData();
        return QFileInfo(folder).fileName();
    };
    const QString empty = killedRun(), full = killedRun(), fresh = killedRun(), held = killedRun();
    ASSERT_FALSE(empty.isEmpty() || full.isEmpty() || fresh.isEmpty() || held.isEmpty());
    makeFolder(root + '/' + empty, old);
    // Holding files, a folder and links to elsewhere (set old last: adding entries touches the folder).
    QDir().mkpath(root + '/' + full + "/thumb-x");
    QFile(root + '/' + full + "/thumb-x/page.png").open(QIODevice::WriteOnly);
    QFile::link(outside.path(), root + '/' + full + "/out");
    QFile::link(outside.path() + "/kept.txt", root + '/' + full + "/thumb-x/file");
    makeFolder(root + '/' + full, old);
    makeFolder(root + '/' + fresh, 60);  // too young: a run that is starting
    makeFolder(root + '/' + held, old);  // a running process's, locked

    // A person's folders of the very pattern, with their files: all this user's, 0700 and old.
    const QStringList personal = {"corvella-drafts", "corvella-backup", "corvella-export", "corvella-2025ab"};
    QStringList kept = personal;
    for (const QString& name : personal) {
        QDir().mkpath(root + '/' + name);
        QFile(root + '/' + name + "/chapter1.txt").open(QIODevice::WriteOnly);
        makeFolder(root + '/' + name, old);
    }
    // A copy of a run's folder, its mark included, that a person kept under another name.
    const QString copied = "corvella-copy01";
    ASSERT_TRUE(QDir().mkpath(root + '/' + copied));
    ASSERT_TRUE(QFile::copy(root + '/' + empty + "/.corvella-made-here", root + '/' + copied + "/.corvella-made-here"));
    makeFolder(root + '/' + copied, old);
    // A mark that is a link to a real one.
    ASSERT_TRUE(QDir().mkpath(root + "/corvella-link02"));
    QFile::link(root + '/' + empty + "/.corvella-made-here", root + "/corvella-link02/.corvella-made-here");
    makeFolder(root + "/corvella-link02", old);
    kept << copied << "corvella-link02";
    makeFolder(root + "/corvella-open01", old, 0755);
    makeFolder(root + "/corvella-other", old);  // not our pattern
    makeFolder(root + "/something-else", old);
    QFile::link(outside.path(), root + "/corvella-link01");
    QFile(root + "/corvella-file01").open(QIODevice::WriteOnly);
    kept << fresh << held << "corvella-open01"
         << "corvella-other"
         << "something-else"
         << "corvella-link01"
         << "corvella-file01";

    const int heldFd = ::open(QFile::encodeName(root + '/' + held).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(heldFd, 0);
    ASSERT_EQ(::flock(heldFd, LOCK_SH), 0);

    EXPECT_EQ(removeStaleTempFolders(3600, root), 2);
    ::close(heldFd);
    kept.sort();
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name), kept);
    for (const QString& name : personal)
        EXPECT_TRUE(QFileInfo::exists(root + '/' + name + "/chapter1.txt")) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/kept.txt"));

    // The process's own folder is locked while it runs.
    const int own = ::open(QFile::encodeName(Paths::privateTempFolder()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(own, 0);
    EXPECT_NE(::flock(own, LOCK_EX | LOCK_NB), 0);
    ::close(own);
}
