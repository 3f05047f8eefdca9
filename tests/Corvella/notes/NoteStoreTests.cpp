#include "Corvella/notes/NoteStore.h"
#include "Corvella/notes/RecordCoders.h"
#include "tests/support/HostileEntries.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <future>

#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvella;

namespace {

void writeFile(const QString& path, const QByteArray& data = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

}  // namespace

TEST(NoteStore, UniqueAttachmentNames) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QStringList existing;
        const char* expected;
    };
    const Case cases[] = {
        {"scan.pdf", {}, "scan.pdf"},
        {"scan.pdf", {"scan.pdf"}, "scan-2.pdf"},
        {"photo.jpg", {"photo.jpg", "photo-2.jpg"}, "photo-3.jpg"},
        {"", {}, "attachment"},
        {"", {"attachment"}, "attachment-2"},
        {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar-2.gz"},
        {"README", {"README"}, "README-2"},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        for (const QString& e : c.existing) writeFile(folder.path() + "/" + e);
        EXPECT_EQ(NoteStore::uniqueAttachmentName(QString::fromUtf8(c.name), folder.path()), QString(c.expected))
            << c.name;
    }
}

TEST(NoteStore, FileNamesFromRecordsStayInsideTheNoteFolder) {
    QTemporaryDir dir;
    NoteStore store{dir.path() + "/Notes", false};
    Note n;
    writeFile(dir.path() + "/secret.txt");
    writeFile(store.noteFolder(n.id) + "/scan.pdf");
    QFile::link(dir.path() + "/secret.txt", store.noteFolder(n.id) + "/escape.txt");
    NoteSource source;
    source.attachmentNames = {"../../secret.txt", "scan.pdf", "missing.pdf", ".", "..", "escape.txt", "a/b"};
    n.source = source;
    EXPECT_EQ(store.attachmentURLs(n), QStringList{store.noteFolder(n.id) + "/scan.pdf"});
    n.audioFileName = QStringLiteral("../secret.txt");
    EXPECT_FALSE(store.audioURL(n));
    n.audioFileName = QStringLiteral("audio.m4a");
    EXPECT_EQ(*store.audioURL(n), store.noteFolder(n.id) + "/audio.m4a");

    for (const char* refused : {"", ".", "..", "note.json", "sub/file.txt", "../secret.txt", "escape.txt"})
        store.removeAttachment(QString::fromLatin1(refused), n.id);
    EXPECT_TRUE(QFile::exists(dir.path() + "/secret.txt"));
    EXPECT_TRUE(QDir(store.noteFolder(n.id)).exists());
    store.removeAttachment("scan.pdf", n.id);
    EXPECT_FALSE(QFile::exists(store.noteFolder(n.id) + "/scan.pdf"));
}

TEST(NoteStore, KeepAttachmentSizeLimit) {
    QTemporaryDir dir;
    NoteStore store{dir.path() + "/Notes", false};
    const QUuid id = QUuid::createUuid();
    for (qint64 size : {NoteStore::attachmentSizeLimit, NoteStore::attachmentSizeLimit + 1}) {
        const QString path = dir.path() + QStringLiteral("/big-%1.bin").arg(size);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));  // sparse
        f.close();
        const auto kept = store.keepAttachment(path, id);
        EXPECT_EQ(kept.has_value(), size == NoteStore::attachmentSizeLimit) << size;
    }
    writeFile(dir.path() + "/photo.jpg");
    writeFile(store.noteFolder(id) + "/photo.jpg");
    writeFile(store.noteFolder(id) + "/photo-2.jpg");
    EXPECT_EQ(store.keepAttachment(dir.path() + "/photo.jpg", id), QString("photo-3.jpg"));
    EXPECT_TRUE(QFile::exists(dir.path() + "/photo.jpg"));
}

TEST(NoteStore, KeepAttachmentRefusesWhatIsNoRegularFile) {
    QTemporaryDir dir;
    NoteStore store{dir.path() + "/Notes", false};
    const QUuid id = QUuid::createUuid();
    const QString fifo = dir.path() + "/pipe";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = dir.path() + "/zero";
    ASSERT_TRUE(QFile::link("/dev/zero", device));
    // Copied, either would hold the main thread for good or never end.
    for (const QString& path : {fifo, device}) EXPECT_FALSE(store.keepAttachment(path, id)) << path.toStdString();
    writeFile(dir.path() + "/real.txt");
    ASSERT_TRUE(QFile::link(dir.path() + "/real.txt", dir.path() + "/link.txt"));
    EXPECT_EQ(store.keepAttachment(dir.path() + "/link.txt", id), QString("link.txt"));
}

// Across file systems the move copies: a FIFO or a link to a device in a note's folder stays behind
// instead of holding the move for good or filling the disk.
TEST(NoteStore, AMoveAcrossFileSystemsCopiesOnlyRegularFiles) {
    QTemporaryDir disk;
    QTemporaryDir memory(QStringLiteral("/dev/shm/corvella-notes-XXXXXX"));
    struct stat a {
    }, b{};
    if (!memory.isValid() || ::stat(QFile::encodeName(disk.path()).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(memory.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    const QString from = memory.path() + "/Notes", to = disk.path() + "/Notes";
    const QString id = RecordCoders::encodeUuid(QUuid::createUuid());
    writeFile(from + "/" + id + "/note.json", "note");
    ASSERT_EQ(::mkfifo(QFile::encodeName(from + "/" + id + "/pipe").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", from + "/" + id + "/zero"));
    NoteStore::moveNotes(from, to);
    EXPECT_TRUE(QFileInfo(to + "/" + id + "/note.json").isFile());
    EXPECT_FALSE(QFileInfo::exists(to + "/" + id + "/pipe"));
    EXPECT_FALSE(QFileInfo(to + "/" + id + "/zero").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(to + "/" + id + "/zero"));
}

TEST(NoteStore, MoveNotesMergesFoldersSavedMeanwhile) {
    QTemporaryDir dir;
    const QString from = dir.path() + "/old", to = dir.path() + "/new";
    const QString a = RecordCoders::encodeUuid(QUuid::createUuid()), b = RecordCoders::encodeUuid(QUuid::createUuid());
    writeFile(from + "/" + a + "/note.json", "old a");
    writeFile(from + "/" + a + "/audio.m4a", "audio");
    writeFile(from + "/" + a + "/scan.pdf", "pdf");
    writeFile(from + "/" + b + "/note.json", "b");
    writeFile(from + "/.hidden", "h");
    // Saved into the new place while the move ran.
    writeFile(to + "/" + a + "/note.json", "new a");
    EXPECT_EQ(NoteStore::moveNotes(from, to), 1) << "the merged folder keeps its older note file, so it stays";
    QFile f(to + "/" + a + "/note.json");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("new a"));
    EXPECT_TRUE(QFile::exists(to + "/" + a + "/audio.m4a"));
    EXPECT_TRUE(QFile::exists(to + "/" + a + "/scan.pdf"));
    EXPECT_TRUE(QFile::exists(to + "/" + b + "/note.json"));
    // The older copy of the note file stays behind, not lost.
    EXPECT_TRUE(QFile::exists(from + "/" + a + "/note.json"));
    EXPECT_TRUE(QFile::exists(from + "/.hidden"));
    EXPECT_EQ(NoteStore::moveNotes(dir.path() + "/nope", to), 0);
    EXPECT_THROW(NoteStore::moveNotes(from, "/proc/forbidden/notes"), NoteStoreMoveError);
}

TEST(NoteStore, LeftoverRecordingsSkipLockedFiles) {
    testsupport::IsolatedHome home;
    const QUuid live = QUuid::createUuid(), left = QUuid::createUuid();
    const QString livePath = NoteStore::newWorkingRecordingURL(live);
    const QString leftPath = NoteStore::newWorkingRecordingURL(left);
    writeFile(livePath);
    writeFile(leftPath);
    writeFile(NoteStore::recordingsInProgressFolder() + "/not-a-uuid.caf");
    writeFile(NoteStore::recordingsInProgressFolder() + "/" + RecordCoders::encodeUuid(left) + ".checkpoint");
    const int fd = ::open(QFile::encodeName(livePath).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(NoteStore::leftoverRecordingIDs(), QList<QUuid>{left});
    ::close(fd);
    EXPECT_EQ(NoteStore::leftoverRecordingIDs().size(), 2);
}

TEST(NoteStore, LeftoverRecordingsPassOverWhatIsNoRecordingWithoutWaiting) {
    testsupport::IsolatedHome home;
    const QString folder = NoteStore::recordingsInProgressFolder();
    const QString outside = home.path() + "/outside.caf";
    writeFile(outside);
    const QUuid left = QUuid::createUuid();
    writeFile(NoteStore::newWorkingRecordingURL(left));
    QStringList placed;
    for (const testsupport::HostileEntry& entry : testsupport::hostileEntries()) {
        const QString path = folder + "/" + RecordCoders::encodeUuid(QUuid::createUuid()) + ".caf";
        ASSERT_TRUE(entry.place(path, outside)) << entry.name;
        placed << path;
    }
    const QString fifo = home.path() + "/fifo";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, folder + "/" + RecordCoders::encodeUuid(QUuid::createUuid()) + ".caf"));
    placed << fifo;

    auto listing = std::async(std::launch::async, [] { return NoteStore::leftoverRecordingIDs(); });
    if (listing.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "listing the leftover recordings waited on a FIFO";
        // A writer lets each blocked open go on.
        while (listing.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            for (const QString& path : placed)
                if (const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
                    ::close(fd);
    }
    EXPECT_EQ(listing.get(), QList<QUuid>{left});
}

TEST(NoteStore, DeleteMovesTheFolderToTheTrash) {
    testsupport::IsolatedHome home;
    NoteStore store{home.path() + "/Library/Notes", false};
    const QUuid id = QUuid::createUuid();
    writeFile(store.recordFile(id), "{}");
    store.deleteNoteFolder(id);
    EXPECT_FALSE(QFileInfo::exists(store.noteFolder(id)));
    const QString trash = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Trash";

    EXPECT_TRUE(QFileInfo::exists(trash + "/files/" + RecordCoders::encodeUuid(id) + "/note.json"));
    EXPECT_TRUE(QFileInfo::exists(trash + "/info/" + RecordCoders::encodeUuid(id) + ".trashinfo"));
    store.deleteNoteFolder(QUuid::createUuid());  // nothing there: nothing happens
}

TEST(NoteStore, AttachmentMetadataAndDateStamp) {
    QTemporaryDir dir;
    writeFile(dir.path() + "/doc.pdf", "%PDF-1.4");
    const auto meta = NoteStore::attachmentMetadata(dir.path() + "/doc.pdf");
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->format, QString("application/pdf"));
    EXPECT_EQ(meta->sizeInBytes, 8);
    EXPECT_FALSE(meta->pixelWidth);
    EXPECT_FALSE(NoteStore::attachmentMetadata(dir.path() + "/none"));

    const QDateTime now = QDateTime::currentDateTime();
    const QString thisYear = noteDateStamp(now, now), lastYear = noteDateStamp(now.addYears(-1), now);
    EXPECT_TRUE(thisYear.contains(QStringLiteral(" \u00B7 ")));
    EXPECT_FALSE(thisYear.contains(QString::number(now.date().year())));
    EXPECT_TRUE(lastYear.contains(QString::number(now.date().year() - 1)));
}
