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
    // Nothing tells which version the laptop's grew from: the note keeps its file's text, and the laptop's is
    // in a note beside it.
    EXPECT_TRUE(testsupport::spinUntil(
        [&] {
            return std::ranges::any_of(library->notes(),
                                       [](const Note& n) { return n.body == u"written on the laptop"_qs; });
        },
        std::chrono::seconds(10)));
    EXPECT_TRUE(testsupport::spinUntil([&] { return library->spaces().size() == 2; }, std::chrono::seconds(10)));
    drain();
    EXPECT_EQ(onDisk(note.id)->body, note.body);
    EXPECT_EQ(spacesOnDisk().size(), 2);
    EXPECT_FALSE(QFileInfo::exists(noteCopy));
    EXPECT_FALSE(QFileInfo::exists(spacesCopy));
}

// Syncthing between computers, each with the library over its own synced folder: the note edited on two of
// them within one second. Syncthing keeps one version (here the desk's) as "note.json" everywhere: where the
// other was, that one is renamed beside the note as a conflict copy and the winner written to a temporary
// and renamed over the file; the copy is carried to every computer. A third computer held the version both
// edits grew from. Each computer ends with one note holding both edits or the note and the other edit in a
// note beside it: no edit leaves the view, the laptop shows the file's text and never saves its own back.
TEST_F(LibraryTest, TwoEditsWithinOneSecondThroughASyncToolBothStayInView) {
    struct Computer {
        QString name;
        QString notes;
        std::unique_ptr<NotesLibrary> library;
    };
    std::vector<Computer> computers;
    for (const QString name : {u"desk"_qs, u"laptop"_qs, u"tablet"_qs})
        computers.push_back({name, home.path() + u'/' + name + u"/Notes"_qs, nullptr});
    Note original = makeNote(u"Plan"_qs, start);
    original.body = u"one\n\ntwo\n\nthree"_qs;
    const QString noteName = original.id.toString(QUuid::WithoutBraces).toUpper();
    const auto fileOf = [&](const Computer& c) { return c.notes + u'/' + noteName + u"/note.json"_qs; };
    const auto bytes = [](const Note& n) { return RecordCoders::encode(toJson(n)); };
    const auto writeThroughTemporary = [](const QString& path, const QByteArray& data) {
        const QString temporary = QFileInfo(path).path() + u"/.syncthing."_qs + QFileInfo(path).fileName() + u".tmp"_qs;
        QFile file(temporary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.close();
        ASSERT_EQ(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()), 0);
    };
    for (Computer& c : computers) {
        QDir().mkpath(QFileInfo(fileOf(c)).path());
        writeThroughTemporary(fileOf(c), bytes(original));
        c.library = std::make_unique<NotesLibrary>(NoteStore{c.notes, true}, NotesLocation::local,
                                                   NotesLibrary::Environment{&clock, &prefs, {}});
        ASSERT_TRUE(testsupport::spinUntil([&] { return c.library->lookupNote(original.id).has_value(); },
                                           std::chrono::seconds(10)));
    }
    Computer& desk = computers[0];
    Computer& laptop = computers[1];

    Note onDesk = original;
    onDesk.body = u"one, edited on the desk\n\ntwo\n\nthree"_qs;
    onDesk.updatedAt = start.addMSecs(10'100);
    Note onLaptop = original;
    onLaptop.body = u"one\n\ntwo\n\nthree\n\nfour, from the laptop"_qs;
    onLaptop.updatedAt = start.addMSecs(10'700);
    desk.library->saveNote(onDesk, false);
    laptop.library->saveNote(onLaptop, false);
    for (Computer& c : computers) testsupport::await(c.library->drain());
    testsupport::spinUntil([] { return false; }, std::chrono::milliseconds(400));  // the watchers' own reports

    // What syncthing then does to the files.
    const QString copyName = u"note.sync-conflict-20260301-090010-LAPTOP7.json"_qs;
    const QByteArray laptopVersion = [&] {
        QFile file(fileOf(laptop));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(laptopVersion.isEmpty());
    ASSERT_TRUE(QFile::rename(fileOf(laptop), QFileInfo(fileOf(laptop)).path() + u'/' + copyName));
    writeThroughTemporary(fileOf(laptop), bytes(onDesk));
    writeThroughTemporary(QFileInfo(fileOf(desk)).path() + u'/' + copyName, laptopVersion);
    writeThroughTemporary(fileOf(computers[2]), bytes(onDesk));
    writeThroughTemporary(QFileInfo(fileOf(computers[2])).path() + u'/' + copyName, laptopVersion);

    const auto holding = [](const NotesLibrary& library, const QString& words) {
        return std::ranges::any_of(library.notes(), [&](const Note& n) { return n.body.contains(words); });
    };
    for (Computer& c : computers) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_TRUE(testsupport::spinUntil(
            [&] {
                return !QFileInfo::exists(QFileInfo(fileOf(c)).path() + u'/' + copyName) &&
                       holding(*c.library, u"edited on the desk"_qs) && holding(*c.library, u"from the laptop"_qs);
            },
            std::chrono::seconds(10)))
            << "an edit is in no note the library shows";
        const std::optional<Note> note = c.library->lookupNote(original.id);
        ASSERT_TRUE(note);
        EXPECT_TRUE(note->body.contains(u"edited on the desk"_qs)) << qPrintable(note->body);
        if (!note->body.contains(u"from the laptop"_qs)) {
            EXPECT_EQ(c.library->notes().size(), 2) << "the laptop's edit is in the one note beside it";
        }
    }
    EXPECT_EQ(computers[2].library->lookupNote(original.id)->body,
              u"one, edited on the desk\n\ntwo\n\nthree\n\nfour, from the laptop"_qs)
        << "where the version both grew from is known, the two edits merge";

    // The laptop's next save keeps the file's text.
    Note starred = *laptop.library->lookupNote(original.id);
    starred.starred = true;
    laptop.library->saveNote(starred, false);
    testsupport::await(laptop.library->drain());
    QFile file(fileOf(laptop));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Note saved = Note::fromJson(RecordCoders::decodeObject(file.readAll()));
    EXPECT_TRUE(saved.body.contains(u"edited on the desk"_qs)) << qPrintable(saved.body);
    EXPECT_TRUE(saved.starred);
}
