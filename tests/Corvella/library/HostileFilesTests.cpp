// Files other programs put in the notes folder: links leading out of it, FIFOs, endless devices.
#include "LibraryFixture.h"

#include "TessalineUtils/SafeFiles.h"

#include <QDirIterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace corvella;
using namespace corvella::testing;

namespace {

// Lets go of anything stuck opening a FIFO under `folder` after a few seconds, so that a regression
// fails the test instead of hanging it; `fired()` tells whether it had to.
class FifoWatchdog {
public:
    explicit FifoWatchdog(QString folder) : folder_(std::move(folder)), thread_([this] { run(); }) {}
    ~FifoWatchdog() { stop(); }
    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    bool fired() const { return fired_; }

private:
    void run() {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(5), [this] { return stopped_; })) return;
        fired_ = true;
        while (!stopped_) {
            QDirIterator it(folder_, QDir::System | QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const int fd = ::open(QFile::encodeName(it.next()).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            }
            wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopped_; });
        }
    }
    QString folder_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::atomic<bool> fired_ = false;
    std::thread thread_;
};

class HostileFilesTest : public LibraryTest {
protected:
    QString outsideFolder = home.path() + u"/elsewhere"_qs;
    QString outsideFile = outsideFolder + u"/note.json"_qs;
    QByteArray outsideBytes;

    // A file outside the library that holds a valid note: followed, it would load and be saved over.
    void makeOutsideNote(const Note& note) {
        QDir().mkpath(outsideFolder);
        outsideBytes = RecordCoders::encode(toJson(note));
        QFile f(outsideFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(outsideBytes);
        f.close();
    }
    // Every entry of the outside folder with its bytes and mode, to compare before and after.
    QMap<QString, QPair<QByteArray, unsigned>> outsideSnapshot() const {
        QMap<QString, QPair<QByteArray, unsigned>> out;
        for (const QString& name :
             QDir(outsideFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            const QString path = outsideFolder + u'/' + name;
            struct stat st {};
            ::lstat(QFile::encodeName(path).constData(), &st);
            QFile f(path);
            const bool regular = S_ISREG(st.st_mode) && f.open(QIODevice::ReadOnly);
            out.insert(name, {regular ? f.readAll() : QByteArray(), unsigned(st.st_mode)});
        }
        return out;
    }
    void makeFifo(const QString& path) const {
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
};

}  // namespace

TEST_F(HostileFilesTest, AHostileRecordAtLaunchIsPassedOverAndNothingOutsideIsWritten) {
    struct Case {
        const char* name;
        std::function<void(const Note&)> place;
        // Whether a save of that note's id replaces the entry (a link or FIFO in place of the file) or
        // is refused (its folder leads out of the library).
        bool saveOfThatNoteWrites;
    } cases[] = {
        {"note.json a link to a note outside",
         [this](const Note& n) {
             QDir().mkpath(folderOf(n.id));
             ASSERT_TRUE(QFile::link(outsideFile, folderOf(n.id) + u"/note.json"_qs));
         },
         true},
        {"the note's folder a link to a folder outside",
         [this](const Note& n) {
             QDir().mkpath(store().directory);
             ASSERT_TRUE(QFile::link(outsideFolder, folderOf(n.id)));
         },
         false},
        {"note.json a FIFO", [this](const Note& n) { makeFifo(folderOf(n.id) + u"/note.json"_qs); }, true},
        {"note.json a link to a FIFO outside",
         [this](const Note& n) {
             makeFifo(outsideFolder + u"/pipe"_qs);
             QDir().mkpath(folderOf(n.id));
             ASSERT_TRUE(QFile::link(outsideFolder + u"/pipe"_qs, folderOf(n.id) + u"/note.json"_qs));
         },
         true},
        {"note.json a link to /dev/zero",
         [this](const Note& n) {
             QDir().mkpath(folderOf(n.id));
             ASSERT_TRUE(QFile::link(u"/dev/zero"_qs, folderOf(n.id) + u"/note.json"_qs));
         },
         true},
        {"note.json a link to /dev/urandom",
         [this](const Note& n) {
             QDir().mkpath(folderOf(n.id));
             ASSERT_TRUE(QFile::link(u"/dev/urandom"_qs, folderOf(n.id) + u"/note.json"_qs));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root).removeRecursively();
        QDir(outsideFolder).removeRecursively();
        const Note kept = makeNote(u"kept"_qs, start);
        put(kept);
        Note hostile = makeNote(u"https://example.com/page"_qs, start.addSecs(60));
        makeOutsideNote(hostile);
        c.place(hostile);
        const auto outsideBefore = outsideSnapshot();
        ASSERT_EQ(outsideBefore.value(u"note.json"_qs).first, outsideBytes);

        FifoWatchdog watchdog(home.path());
        open();
        EXPECT_EQ(corvella::testing::titles(library->notes()), QStringList{u"kept"_qs});
        // The library's own saves go on: an edit and a new note reach the disk.
        Note edited = kept;
        edited.title = u"edited"_qs;
        library->saveNote(edited, true);
        const Note added = makeNote(u"added"_qs, start.addSecs(120));
        library->saveNote(added, false);
        // A save under the hostile note's id, as link enrichment made with an empty card.
        hostile.title = u"saved over"_qs;
        library->saveNote(hostile, false);
        drain();
        watchdog.stop();
        EXPECT_FALSE(watchdog.fired()) << "a FIFO held the library";
        EXPECT_EQ(onDisk(kept.id).value_or(Note()).title, u"edited"_qs);
        EXPECT_EQ(onDisk(added.id).value_or(Note()).title, u"added"_qs);
        EXPECT_EQ(library->lastWriteFailed(hostile.id), !c.saveOfThatNoteWrites);
        if (c.saveOfThatNoteWrites) {
            EXPECT_FALSE(QFileInfo(folderOf(hostile.id) + u"/note.json"_qs).isSymLink());
            EXPECT_EQ(onDisk(hostile.id).value_or(Note()).title, u"saved over"_qs);
        }
        EXPECT_EQ(outsideSnapshot(), outsideBefore);
        library.reset();
    }
}

// A FIFO that appears while the library runs is read on the folder's worker, the thread every write
// waits on: the notes saved after it still reach the disk.
TEST_F(HostileFilesTest, AFifoAppearingWhileRunningHoldsBackNoWrite) {
    const Note first = makeNote(u"first"_qs, start);
    put(first);
    open();
    ASSERT_EQ(library->notes().size(), 1);

    FifoWatchdog watchdog(home.path());
    const QUuid appearing = QUuid::createUuid();
    makeFifo(folderOf(appearing) + u"/note.json"_qs);
    auto reading = library->reload(FolderChange::of({folderOf(appearing) + u"/note.json"_qs}));
    QList<Note> later;
    for (int i = 0; i < 3; ++i) {
        later.append(makeNote(u"later %1"_qs.arg(i), start.addSecs(60 * (i + 1))));
        library->saveNote(later.last(), false);
    }
    drain();
    testsupport::await(std::move(reading));
    watchdog.stop();
    EXPECT_FALSE(watchdog.fired()) << "the FIFO held the folder's worker";
    for (const Note& n : later) EXPECT_EQ(onDisk(n.id).value_or(Note()).title, n.title);
    EXPECT_FALSE(library->lookupNote(appearing).has_value());
}

// A record one byte above the size limit is passed over whole, valid as it is.
TEST_F(HostileFilesTest, ARecordAboveTheSizeLimitIsPassedOver) {
    const Note padded = makeNote(u"padded"_qs, start);
    put(padded);
    const Note small = makeNote(u"small"_qs, start.addSecs(60));
    put(small);
    // Spaces after the object: still valid JSON.
    QFile file(folderOf(padded.id) + u"/note.json"_qs);
    ASSERT_TRUE(file.open(QIODevice::Append));
    const QByteArray block(1 << 20, ' ');
    while (file.size() + block.size() <= tessaline::recordSizeLimit) file.write(block);
    file.write(QByteArray(int(tessaline::recordSizeLimit - file.size() + 1), ' '));
    file.close();
    ASSERT_EQ(file.size(), tessaline::recordSizeLimit + 1);
    open();
    EXPECT_EQ(corvella::testing::titles(library->notes()), QStringList{u"small"_qs});
}
