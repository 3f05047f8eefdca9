#include "Corvella/notes/LibraryDirectoryWatcher.h"
#include "Corvella/notes/NoteStore.h"
#include "Corvella/notes/NotesLocation.h"
#include "Corvella/notes/RecordFiles.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvella;

namespace {

const QString writerTool = QStringLiteral(NOTE_WRITER_TOOL);

// The way a library stands on the folder layer: saves recorded in the save log and queued, watcher
// reports read on the folder's worker and applied on the main thread.
class MiniLibrary {
public:
    explicit MiniLibrary(const QString& notesDir)
        : store{notesDir, false}, watcher(notesDir, 0.2, [this](const FolderChange& change) {
              QMetaObject::invokeMethod(
                  &context, [this, change] { reload(change); }, Qt::QueuedConnection);
          }) {
        QDir().mkpath(notesDir);
        notes = RecordFiles::applyChanges(RecordFiles::readChanges<Note>(store, std::nullopt, {}, folder), {}, {});
        watcher.start();
    }

    void save(const Note& n) {
        log.recordSave(n.id);
        for (Note& held : notes)
            if (held.id == n.id) held = n;
        folder.enqueue([this, n] { RecordFiles::write(n, store, folder); });
    }

    std::optional<Note> note(const QUuid& id) const {
        for (const Note& n : notes)
            if (n.id == id) return n;
        return std::nullopt;
    }

    QObject context;
    NoteStore store;
    LibraryFolder folder{false};
    SaveLog log;
    QList<Note> notes;
    int reloads = 0;
    int decodedNotes = 0;

private:
    void reload(const FolderChange& change) {
        std::optional<QSet<QUuid>> changed;
        if (!change.everything) {
            QSet<QUuid> ids;
            for (const QString& path : change.files)
                if (auto id = store.recordID(path)) ids.insert(*id);
            if (ids.isEmpty()) return;
            changed = ids;
        }
        QSet<QUuid> known;
        for (const Note& n : notes) known.insert(n.id);
        const qint64 mark = log.mark();
        folder.enqueue([this, changed, known, mark] {
            auto changes = RecordFiles::readChanges<Note>(store, changed, known, folder);
            QMetaObject::invokeMethod(
                &context,
                [this, changes, mark] {
                    ++reloads;
                    for (const auto& c : changes)
                        if (!c.isGone()) ++decodedNotes;
                    notes = RecordFiles::applyChanges(changes, notes, log.savedSince(mark));
                },
                Qt::QueuedConnection);
        });
    }

    LibraryDirectoryWatcher watcher;
};

Note makeNote(const QString& title) {
    Note n;
    n.title = title;
    n.createdAt = n.updatedAt = RecordCoders::wholeSeconds(QDateTime::currentDateTimeUtc());
    return n;
}

QMap<QString, QByteArray> fileDigests(const QString& root) {
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        out.insert(path.mid(root.size()), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
    }
    return out;
}

}  // namespace

TEST(NotesFolderEndToEnd, SecondProcessWriteShowsUpWithoutRereadingOwnWrites) {
    QTemporaryDir root;
    MiniLibrary library(root.path() + "/Notes");
    Note mine = makeNote("first title");
    library.notes.prepend(mine);
    library.save(mine);
    ASSERT_TRUE(testsupport::spinUntil([&] { return library.reloads >= 1; }));
    EXPECT_EQ(library.decodedNotes, 0) << "the library read its own write back";

    const int before = library.reloads;
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(QProcess::execute(writerTool, {"edit-title", library.store.directory, RecordCoders::encodeUuid(mine.id),
                                             "edited elsewhere"}),
              0);
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return library.note(mine.id) && library.note(mine.id)->title == u"edited elsewhere"; },
        std::chrono::milliseconds(1000)))
        << "not shown within a second";
    std::printf("outside edit shown after %lld ms\n", static_cast<long long>(clock.elapsed()));
    EXPECT_GT(library.reloads, before);
    EXPECT_EQ(library.decodedNotes, 1);
}

TEST(NotesFolderEndToEnd, AKilledSaveLeavesTheOldOrTheNewFile) {
    QTemporaryDir root;
    const QString notes = root.path() + "/Notes";
    const QString id = RecordCoders::encodeUuid(QUuid::createUuid());
    for (int round = 0; round < 12; ++round) {
        QProcess writer;
        writer.start(writerTool, {"save-loop", notes, id});
        ASSERT_TRUE(writer.waitForStarted());
        const int saves = 3 + round % 5;
        ASSERT_TRUE(testsupport::spinUntil([&] {
            writer.waitForReadyRead(50);
            return writer.peek(1 << 20).count('\n') >= saves;
        }));
        writer.kill();  // SIGKILL, wherever the writer is
        writer.waitForFinished();
        QFile f(notes + "/" + id + "/note.json");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const Note n = Note::fromJson(RecordCoders::decodeObject(f.readAll()));
        EXPECT_TRUE(n.title.startsWith("version ")) << round;
        EXPECT_EQ(n.body.size(), (n.title.mid(8).toInt() % 7 + 1) * 300000) << "torn note in round " << round;
    }
}

TEST(NotesFolderEndToEnd, MovingTheLibraryBetweenFoldersLosesNothing) {
    QTemporaryDir a, b;
    NoteStore from{a.path() + "/Notes", false};
    LibraryFolder folder(false);
    QList<Note> written;
    for (int i = 0; i < 40; ++i) {
        Note n = makeNote(QStringLiteral("note %1").arg(i));
        NoteSource s;
        s.capturedAt = n.createdAt;
        RecordFiles::write(n, from, folder);
        QFile audio(from.noteFolder(n.id) + "/audio.m4a");
        audio.open(QIODevice::WriteOnly);
        audio.write(QByteArray(1000 + i, char(i)));
        audio.close();
        n.audioFileName = QStringLiteral("audio.m4a");
        s.attachmentNames = {QStringLiteral("scan %1.pdf").arg(i)};
        QFile att(from.noteFolder(n.id) + "/" + s.attachmentNames[0]);
        att.open(QIODevice::WriteOnly);
        att.write("pdf");
        att.close();
        n.source = s;
        RecordFiles::write(n, from, folder);
        written.append(n);
    }
    const auto before = fileDigests(from.directory);
    // A note saved into the new place while the move runs.
    NoteStore to{b.path() + "/Notes", false};
    Note during = written[7];
    during.title = QStringLiteral("saved during the move");
    during.updatedAt = during.updatedAt.addSecs(5);
    RecordFiles::write(during, to, folder);

    NoteStore::moveNotes(from.directory, to.directory);
    auto after = fileDigests(to.directory);
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (it.key().endsWith(RecordCoders::encodeUuid(during.id) + "/note.json")) continue;
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    }
    LibraryFolder reader(false);
    const auto loaded = RecordFiles::applyChanges(RecordFiles::readChanges<Note>(to, std::nullopt, {}, reader), {}, {});
    EXPECT_EQ(loaded.size(), written.size());
    for (const Note& n : loaded) {
        EXPECT_TRUE(to.audioURL(n) || n.id == during.id);
        EXPECT_TRUE(QFileInfo::exists(*to.fileInNote(n.id, "audio.m4a")));
        if (n.id == during.id) {
            EXPECT_EQ(n.title, QString("saved during the move"));
        }
    }
}

TEST(NotesFolderEndToEnd, BackupZipListsEveryNote) {
    QTemporaryDir dir;
    const QString rootPath = dir.path() + "/Corvella";
    NoteStore store{rootPath + "/Notes", false};
    LibraryFolder folder(false);
    QList<QUuid> ids;
    for (int i = 0; i < 25; ++i) {
        Note n = makeNote(QStringLiteral("note %1").arg(i));
        RecordFiles::write(n, store, folder);
        ids.append(n.id);
    }
    tessaline::writeFileAtomically(rootPath + "/spaces.json", "[]");
    const QString zip = dir.path() + "/" + backupFileName(QDate(2025, 3, 7));
    EXPECT_TRUE(zip.endsWith("/Corvella Backup 2025-03-07.zip"));
    zipLibraryFolder(rootPath, zip);

    QProcess unzip;
    unzip.start("unzip", {"-l", zip});
    ASSERT_TRUE(unzip.waitForFinished());
    ASSERT_EQ(unzip.exitCode(), 0);
    const QString listing = QString::fromUtf8(unzip.readAllStandardOutput());
    EXPECT_TRUE(listing.contains(" Corvella/\n"));
    EXPECT_TRUE(listing.contains(" Corvella/spaces.json\n"));
    for (const QUuid& id : ids)
        EXPECT_TRUE(listing.contains(" Corvella/Notes/" + RecordCoders::encodeUuid(id) + "/note.json\n"))
            << RecordCoders::encodeUuid(id).toStdString();

    // Cancelled: nothing written; failure: false.
    EXPECT_FALSE(backUpLibrary(rootPath, [](const QString&) { return std::nullopt; }));
    EXPECT_EQ(backUpLibrary(rootPath, [](const QString&) { return QStringLiteral("/proc/none/x.zip"); }), false);
}
