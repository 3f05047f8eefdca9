#include "Corvella/notes/LibraryDirectoryWatcher.h"
#include "Corvella/notes/NoteStore.h"
#include "Corvella/notes/RecordFiles.h"
#include "TessalineUtils/QuitSequence.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ToldUnreadable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <future>

#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvella;

namespace {

Note makeNote(const QString& title, qint64 createdSecs, qint64 updatedSecs) {
    Note n;
    n.title = title;
    n.createdAt = QDateTime::fromSecsSinceEpoch(createdSecs, Qt::UTC);
    n.updatedAt = QDateTime::fromSecsSinceEpoch(updatedSecs, Qt::UTC);
    return n;
}

class RecordFilesTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    NoteStore store{root.path() + "/Notes", false};
    LibraryFolder folder{false};

    void writeOutside(const Note& n) {
        QDir().mkpath(store.noteFolder(n.id));
        ASSERT_FALSE(tessaline::writeFileAtomically(store.recordFile(n.id), RecordCoders::encode(toJson(n))));
    }
    RecordChanges<Note> read(std::optional<QSet<QUuid>> changed, QSet<QUuid> known) {
        return RecordFiles::readChanges<Note>(store, changed, known, folder);
    }
};

}  // namespace

TEST_F(RecordFilesTest, OwnWritesArePassedOverAndOutsideWritesRead) {
    Note n = makeNote("mine", 100, 100);
    EXPECT_FALSE(RecordFiles::write(n, store, folder));
    const QSet<QUuid> ids{n.id};
    EXPECT_TRUE(read(ids, ids).isEmpty()) << "own write was read again";
    // Not in memory: read even though it is our own file.
    EXPECT_EQ(read(ids, {}).value(n.id).found->title, QString("mine"));

    // Another writer, same size and possibly the same second: still seen (new inode).
    n.title = QStringLiteral("them");
    writeOutside(n);
    auto changes = read(ids, ids);
    ASSERT_TRUE(changes.contains(n.id));
    EXPECT_EQ(changes[n.id].found->title, QString("them"));
    // Read once, it is now the version the library holds.
    EXPECT_TRUE(read(ids, ids).isEmpty());
}

namespace {
// A note whose decoding lets another process replace the file, between the read and anything after it.
struct ReplacedWhileRead : Note {
    static inline std::function<void()> duringDecode;
    static ReplacedWhileRead fromJson(const QJsonObject& o) {
        ReplacedWhileRead r;
        static_cast<Note&>(r) = Note::fromJson(o);
        if (auto replace = std::exchange(duringDecode, nullptr)) replace();
        return r;
    }
};
}  // namespace

TEST_F(RecordFilesTest, AFileReplacedWhileItIsReadIsReadAgain) {
    Note n = makeNote("first", 100, 100);
    writeOutside(n);
    const QSet<QUuid> ids{n.id};
    Note second = n;
    second.title = QStringLiteral("second");
    ReplacedWhileRead::duringDecode = [&] { writeOutside(second); };
    auto first = RecordFiles::readChanges<ReplacedWhileRead>(store, ids, {}, folder);
    ASSERT_TRUE(first.contains(n.id));
    EXPECT_EQ(first[n.id].found->title, QString("first"));
    // The replacement is not the version read: the next pass must read it.
    auto changes = read(ids, ids);
    ASSERT_TRUE(changes.contains(n.id));
    EXPECT_EQ(changes[n.id].found->title, QString("second"));
}

TEST_F(RecordFilesTest, UnreadableFileChangesNothingUntilRepaired) {
    Note n = makeNote("ok", 100, 100);
    writeOutside(n);
    QFile f(store.recordFile(n.id));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{\"id\": 3");
    f.close();
    EXPECT_TRUE(read(QSet<QUuid>{n.id}, QSet<QUuid>{n.id}).isEmpty());
    EXPECT_TRUE(QFile::exists(store.recordFile(n.id))) << "a damaged file is never removed";
    writeOutside(n);
    EXPECT_TRUE(read(QSet<QUuid>{n.id}, QSet<QUuid>{n.id}).value(n.id).found.has_value());
}

TEST_F(RecordFilesTest, MissingFilesAreGoneAndFullPassesFindStrays) {
    Note a = makeNote("a", 100, 100), b = makeNote("b", 200, 200);
    RecordFiles::write(a, store, folder);
    RecordFiles::write(b, store, folder);
    // At load nothing is gone.
    auto first = read(std::nullopt, {});
    EXPECT_EQ(first.size(), 2);
    QDir(store.noteFolder(a.id)).removeRecursively();
    const QUuid stray = QUuid::createUuid();
    auto changes = read(std::nullopt, {a.id, b.id, stray});
    EXPECT_TRUE(changes.value(a.id).isGone());
    EXPECT_TRUE(changes.value(stray).isGone());
    EXPECT_FALSE(changes.contains(b.id));
    EXPECT_FALSE(folder.isOwnWrite(store.recordFile(a.id)));
}

TEST_F(RecordFilesTest, OnlyExactUpperCaseFolderNamesAreNotes) {
    Note n = makeNote("x", 1, 1);
    RecordFiles::write(n, store, folder);
    const QString lower = RecordCoders::encodeUuid(QUuid::createUuid()).toLower();
    QDir(store.directory).mkpath(lower);
    QDir(store.directory).mkpath(".hidden");
    QDir(store.directory).mkpath("not-a-uuid");
    EXPECT_EQ(store.recordIDs(), QList<QUuid>{n.id});
    EXPECT_EQ(store.recordID(store.recordFile(n.id)), n.id);
    EXPECT_EQ(store.recordID(store.noteFolder(n.id)), n.id);
    EXPECT_FALSE(store.recordID(store.directory));
    EXPECT_FALSE(store.recordID(store.directory + "/" + lower + "/note.json"));
    EXPECT_FALSE(store.recordID(root.path() + "/Elsewhere/" + RecordCoders::encodeUuid(n.id)));
    EXPECT_EQ(store.recordID(store.directory + "/./" + RecordCoders::encodeUuid(n.id) + "/../" +
                             RecordCoders::encodeUuid(n.id) + "/note.json"),
              n.id);
}

TEST(ApplyChanges, Table) {
    const Note inMemory = makeNote("memory", 100, 500);
    Note older = inMemory, same = inMemory, newer = inMemory;
    older.title = "older file";
    older.updatedAt = older.updatedAt.addSecs(-1);
    same.title = "same-date file";
    newer.title = "newer file";
    newer.updatedAt = newer.updatedAt.addSecs(1);
    struct Case {
        const char* name;
        RecordChange<Note> change;
        QSet<QUuid> skipping;
        QString expected;  // empty: removed
    };
    const Case cases[] = {
        {"older file keeps memory", RecordChange<Note>::of(older), {}, "memory"},
        {"equal dates let the file win", RecordChange<Note>::of(same), {}, "same-date file"},
        {"newer file wins", RecordChange<Note>::of(newer), {}, "newer file"},
        {"gone removes", RecordChange<Note>::gone(), {}, ""},
        {"saved meanwhile survives gone", RecordChange<Note>::gone(), {inMemory.id}, "memory"},
        {"saved meanwhile survives newer", RecordChange<Note>::of(newer), {inMemory.id}, "memory"},
    };
    for (const Case& c : cases) {
        RecordChanges<Note> changes;
        changes.insert(inMemory.id, c.change);
        const QList<Note> out = RecordFiles::applyChanges(changes, {inMemory}, c.skipping);
        if (c.expected.isEmpty())
            EXPECT_TRUE(out.isEmpty()) << c.name;
        else
            EXPECT_EQ(out.value(0).title, c.expected) << c.name;
    }
}

TEST(ApplyChanges, OrdersNewestFirstAndDropsRepeatedIds) {
    const Note a = makeNote("a", 100, 100), b = makeNote("b", 300, 300), c = makeNote("c", 200, 200);
    Note aAgain = a;
    aAgain.title = "second a";
    RecordChanges<Note> changes;
    changes.insert(c.id, RecordChange<Note>::of(c));
    const QList<Note> out = RecordFiles::applyChanges(changes, {a, b, aAgain}, {});
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0].title, QString("b"));
    EXPECT_EQ(out[1].title, QString("c"));
    EXPECT_EQ(out[2].title, QString("a"));
}

TEST(SaveLog, SavedSince) {
    SaveLog log;
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    log.recordSave(a);
    const qint64 afterA = log.mark();
    log.recordSave(b);
    log.recordSave(c);
    EXPECT_EQ(log.savedSince(0), (QSet<QUuid>{a, b, c}));
    EXPECT_EQ(log.savedSince(afterA), (QSet<QUuid>{b, c}));
    log.recordSave(a);
    EXPECT_EQ(log.savedSince(log.mark() - 1), QSet<QUuid>{a});
    EXPECT_TRUE(log.savedSince(log.mark()).isEmpty());
}

TEST(LibraryFolder, RunIsABarrierAfterQueuedWork) {
    LibraryFolder folder(false);
    std::atomic<int> done{0};
    for (int i = 0; i < 5; ++i) folder.enqueue([&] { ++done; });
    auto barrier = [&]() -> QCoro::Task<int> { co_return co_await folder.run([&] { return done.load(); }); };
    EXPECT_EQ(testsupport::await(barrier()), 5);
}

TEST(LibraryFolder, WorkQueuedAsTheProcessEndsIsFinishedFirst) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A library kept for the process's life is never destroyed; what a window saves while the
    // application tears itself down must still reach the disk. The child shares this process's home.
    const QString path = qEnvironmentVariable("HOME") + QStringLiteral("/saved-while-quitting");
    QFile::remove(path);
    EXPECT_EXIT(
        {
            auto* kept = new LibraryFolder(false);
            kept->enqueue([path] {
                QThread::msleep(300);
                (void)tessaline::writeFileAtomically(path, "draft");
            });
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "the queued write was lost at exit";
    EXPECT_EQ(saved.readAll(), QByteArray("draft"));
    saved.remove();
}

// At the quit the queued writes are waited for as far as the quit's time goes: with time, every one is done;
// a quit asked long before (the main thread was busy) leaves those not started, ends the one under way, and
// returns before the alarm that would end the process mid-write.
TEST(LibraryFolder, AQuitWaitsForQueuedWritesAsLongAsItsTimeGoes) {
    using namespace std::chrono_literals;
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "asked 8 s before" : "asked now");
        LibraryFolder folder(false);
        constexpr int queued = 40;
        std::atomic<int> done{0};
        for (int i = 0; i < queued; ++i)
            folder.enqueue([&] {
                QThread::msleep(100);
                ++done;
            });
        const auto askedAt = std::chrono::steady_clock::now() - (late ? 8s : 0s);
        QElapsedTimer took;
        took.start();
        {
            QTimer::singleShot(0, [askedAt] { tessaline::QuitSequence::quit(u"asked by the test"_qs, askedAt); });
            QCoreApplication::exec();
            tessaline::QuitSequence::closeEventLoop();
            tessaline::QuitSequence::resetForTests();
        }
        if (late) {
            EXPECT_LT(done.load(), queued);
            EXPECT_LT(took.elapsed(), 3000) << "the late quit waited for every write";
        } else {
            EXPECT_EQ(done.load(), queued);
        }
        folder.drain();
    }
}

TEST(LibraryFolder, OwnWriteTracksTheVersion) {
    QTemporaryDir dir;
    LibraryFolder folder(false);
    const QString path = dir.path() + "/f.json";
    folder.rememberWrite(path);
    EXPECT_FALSE(folder.isOwnWrite(path));
    ASSERT_FALSE(tessaline::writeFileAtomically(path, "one"));
    EXPECT_FALSE(folder.isOwnWrite(path));
    folder.rememberWrite(path);
    EXPECT_TRUE(folder.isOwnWrite(path));
    ASSERT_FALSE(tessaline::writeFileAtomically(path, "two"));  // same size, new inode
    EXPECT_FALSE(folder.isOwnWrite(path));
    QFile::remove(path);
    folder.rememberWrite(path);
    ASSERT_FALSE(tessaline::writeFileAtomically(path, "two"));
    EXPECT_FALSE(folder.isOwnWrite(path));
}

TEST(LibraryDirectoryWatcher, MapsEventsUnderTheGivenFolder) {
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/real/Notes");
    QFile::link(dir.path() + "/real", dir.path() + "/link");
    auto fake = std::make_unique<platform::FakeFolderEventStream>();
    auto* stream = fake.get();
    QList<FolderChange> seen;
    LibraryDirectoryWatcher watcher(
        dir.path() + "/link/Notes", 0.2, [&](const FolderChange& c) { seen.append(c); }, std::move(fake));
    watcher.start();
    const QString real = QFileInfo(dir.path() + "/real/Notes").canonicalFilePath();
    EXPECT_EQ(stream->root, real);
    stream->deliver({{real, real + "/A/note.json", real + "/A/note.json", "/elsewhere/x"}, false});
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].files,
              (QStringList{dir.path() + "/link/Notes/A/note.json", dir.path() + "/link/Notes/A/note.json"}));
    stream->deliver({{real}, false});
    EXPECT_EQ(seen.size(), 1) << "the root itself is no report";
    stream->deliver({{real + "/B"}, true});
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[1].everything);
    watcher.stop();
    watcher.stop();
    EXPECT_FALSE(stream->running());
}

namespace {

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void putBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

TEST_F(RecordFilesTest, MembersAnotherProgramWroteSurviveALoadAndASave) {
    const Note n = makeNote("mine", 100, 100);
    QByteArray text = RecordCoders::encode(toJson(n));
    // Values whose exact text a parse and a print would change: a 64-bit id, a decimal written with a zero,
    // an escaped character; a role this build has no name for; and a byte order mark in front.
    const QByteArray tags = R"(["work", "caf\u00e9"])";
    const QByteArray other = R"({"id": 12345678901234567891, "weight": 1.10, "nested": {"deep": [1e2, null]}})";
    text.insert(text.indexOf('{') + 1, "\n  \"tags\" : " + tags + ",\n  \"x-other\" : " + other +
                                           ",\n  \"role\" : \"project\",");
    const QByteArray withMark = "\xEF\xBB\xBF" + text;
    putBytes(store.recordFile(n.id), withMark);

    auto found = read(std::nullopt, {});
    ASSERT_TRUE(found.value(n.id).found) << "a note starting with a byte order mark reads";
    Note loaded = *found[n.id].found;
    loaded.title = QStringLiteral("edited");
    ASSERT_FALSE(RecordFiles::write(loaded, store, folder));

    const QByteArray written = fileBytes(store.recordFile(n.id));
    const auto members = RecordCoders::memberTexts(written, [](QStringView) { return true; });
    ASSERT_TRUE(members);
    EXPECT_EQ(members->value("tags"), tags);
    EXPECT_EQ(members->value("x-other"), other);
    EXPECT_EQ(members->value("role"), "\"project\"");
    EXPECT_EQ(RecordCoders::decodeObject(written).value("title"), QJsonValue("edited"));
    // Read again, the note is what was saved, its other members included.
    EXPECT_EQ(*read(std::nullopt, {}).value(n.id).found, loaded);
}

namespace {

// The exact text at `path` in the JSON `text`: member names, and element indexes inside arrays.
std::optional<QByteArray> textAt(const QByteArray& text, const QStringList& path) {
    QByteArray at = text;
    for (const QString& step : path) {
        bool isIndex = false;
        const int index = step.toInt(&isIndex);
        if (isIndex) {
            const auto elements = RecordCoders::elementTexts(at);
            if (!elements || index >= elements->size()) return std::nullopt;
            at = elements->at(index).toByteArray();
            continue;
        }
        const auto members = RecordCoders::memberTexts(at, [&](QStringView key) { return key == step; });
        if (!members || !members->contains(step)) return std::nullopt;
        at = members->value(step);
    }
    return at;
}

// `value` with `member` put into the object at `path`.
QJsonValue withMemberAt(const QJsonValue& value, QStringList path, const QString& member, const QJsonValue& put) {
    if (path.isEmpty()) {
        QJsonObject o = value.toObject();
        o.insert(member, put);
        return o;
    }
    const QString step = path.takeFirst();
    bool isIndex = false;
    const int index = step.toInt(&isIndex);
    if (isIndex) {
        QJsonArray a = value.toArray();
        a[index] = withMemberAt(a.at(index), path, member, put);
        return a;
    }
    QJsonObject o = value.toObject();
    o.insert(step, withMemberAt(o.value(step), path, member, put));
    return o;
}

// A note with one of each object a note holds.
Note noteWithEveryPart() {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(100, Qt::UTC);
    Note n = makeNote("mine", 100, 100);
    NoteSegment segment;
    segment.text = QStringLiteral("Hello there");
    segment.end = 1.5;
    n.transcript = {segment};
    NoteSummary summary;
    summary.overview = QStringLiteral("A greeting");
    summary.generatedAt = at;
    n.summary = summary;
    NoteExchange exchange;
    exchange.question = QStringLiteral("Who?");
    exchange.answer = QStringLiteral("Someone");
    exchange.askedAt = at;
    n.exchanges = {exchange};
    NoteSource source;
    source.kind = NoteSourceKind::browser;
    source.url = QStringLiteral("https://example.com/a");
    source.capturedAt = at;
    LinkCard link;
    link.kind = QStringLiteral("article");
    link.url = QStringLiteral("https://example.com/a");
    link.fetchedAt = at;
    source.link = link;
    n.source = source;
    n.addHighlight(QStringLiteral("Hello"), 0);
    n.creations = {{RepurposeTarget::summaryEmail, QStringLiteral("Hi all"), at}};
    return n;
}

}  // namespace

TEST_F(RecordFilesTest, MembersAnotherProgramWroteInsideTheNotesObjectsSurviveALoadAndASave) {
    // Values whose exact text a parse and a print would change.
    const QByteArray other = R"({"id": 12345678901234567891, "weight": 1.10, "s": "caf\u00e9\/", "list": [1e2, null]})";
    struct Case {
        const char* what;
        QStringList path;
        // Large enough to be read a transcript segment at a time.
        bool large = false;
    };
    const Case cases[] = {
        {"the source", {"source"}},
        {"the source's link card", {"source", "link"}},
        {"the summary", {"summary"}},
        {"a transcript segment", {"transcript", "0"}},
        {"a transcript segment of a large note", {"transcript", "0"}, true},
        {"a question asked", {"exchanges", "0"}},
        {"a highlight", {"highlights", "0"}},
        {"a piece made from the note", {"creations", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Note n = noteWithEveryPart();
        if (c.large) n.body = QString(Note::largeJsonBytes, u'x');
        QByteArray text =
            RecordCoders::encode(withMemberAt(toJson(n), c.path, "x-other", QStringLiteral("@other@")).toObject());
        text.replace("\"@other@\"", other);
        putBytes(store.recordFile(n.id), text);

        auto found = read(std::nullopt, {});
        ASSERT_TRUE(found.value(n.id).found);
        Note loaded = *found[n.id].found;
        loaded.title = QStringLiteral("edited");
        ASSERT_FALSE(RecordFiles::write(loaded, store, folder));

        const QByteArray written = fileBytes(store.recordFile(n.id));
        EXPECT_EQ(textAt(written, c.path + QStringList{"x-other"}).value_or("(none)"), other);
        EXPECT_EQ(textAt(written, {"title"}), "\"edited\"");
        EXPECT_EQ(*read(std::nullopt, {}).value(n.id).found, loaded);
        QFile::remove(store.recordFile(n.id));
    }
}

namespace {
Note noteIn(const QString& path) {
    return Note::fromJson(RecordCoders::decodeObject(fileBytes(path)));
}
QStringList keptAside(const QString& folder) {
    return QDir(folder).entryList({"note (changed elsewhere *).json"});
}
}  // namespace

// A write looks at the file under the folder's lock: a version from elsewhere meets the library's own three
// ways against the version both grew from, whatever their times say; where both changed the same words, the
// note keeps the file's text and the library's goes into a note beside it. Only a file that cannot be read
// is kept aside.
TEST_F(RecordFilesTest, AWriteMeetsAVersionFromElsewhereAgainstTheOneBothGrewFrom) {
    testsupport::ToldUnreadable told;
    struct Case {
        const char* name;
        // Whether the library read the outside version (and left it, as its own write waits) before saving.
        bool readFirst;
        QString theirBody;
        QString myBody;
        QString bodyAfter;
        QString besideBody;  // empty: none
    };
    const Case cases[] = {
        {"an edit of another paragraph, not read yet", false, "one\n\ntwo, theirs", "one, mine\n\ntwo",
         "one, mine\n\ntwo, theirs", ""},
        {"read and passed over while the save waited, older than ours", true, "one\n\ntwo, theirs",
         "one, mine\n\ntwo", "one, mine\n\ntwo, theirs", ""},
        {"the same change made on both sides", false, "one\n\ntwo, both", "one\n\ntwo, both", "one\n\ntwo, both",
         ""},
        {"the same words changed differently", false, "one\n\ntwo, theirs", "one\n\ntwo, mine",
         "one\n\ntwo, theirs", "one\n\ntwo, mine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Note ancestor = makeNote("Plan", 100, 200);
        ancestor.body = "one\n\ntwo";
        ASSERT_FALSE(RecordFiles::write(ancestor, store, folder));
        Note theirs = ancestor;
        theirs.body = c.theirBody;
        theirs.updatedAt = QDateTime::fromSecsSinceEpoch(150, Qt::UTC);
        writeOutside(theirs);
        Note mine = ancestor;
        mine.body = c.myBody;
        mine.updatedAt = QDateTime::fromSecsSinceEpoch(300, Qt::UTC);
        if (c.readFirst) {
            const QSet<QUuid> writing{mine.id};
            const QList<Note> held =
                RecordFiles::applyChanges(read(QSet<QUuid>{mine.id}, {mine.id}), {mine}, {}, &folder, nullptr, &writing);
            EXPECT_EQ(held.value(0).body, mine.body) << "the note's own write waits, and meets it";
        }
        ASSERT_FALSE(RecordFiles::write(mine, store, folder));
        const QString path = store.recordFile(mine.id);
        EXPECT_EQ(noteIn(path).body, c.bodyAfter);
        EXPECT_TRUE(keptAside(store.noteFolder(mine.id)).isEmpty());
        QList<QUuid> others = store.recordIDs();
        others.removeAll(mine.id);
        if (c.besideBody.isEmpty()) {
            EXPECT_TRUE(others.isEmpty());
        } else {
            ASSERT_EQ(others.size(), 1);
            const Note beside = noteIn(store.recordFile(others[0]));
            EXPECT_EQ(beside.body, c.besideBody);
            EXPECT_EQ(beside.title, u"Plan (your typing)"_qs);
        }
        // The file holds the version written: the next write of the note goes in as it is.
        Note again = noteIn(path);
        again.title = "Plan, again";
        ASSERT_FALSE(RecordFiles::write(again, store, folder));
        EXPECT_EQ(noteIn(path), again);
        for (const QUuid& id : store.recordIDs()) QDir(store.noteFolder(id)).removeRecursively();
    }
    EXPECT_TRUE(told.take().isEmpty());

    // A file that cannot be read has nothing to merge with: it is kept aside, and the user told where.
    Note mine = makeNote("mine", 100, 200);
    ASSERT_FALSE(RecordFiles::write(mine, store, folder));
    putBytes(store.recordFile(mine.id), "{\"id\": ");
    mine.title = "mine, edited";
    ASSERT_FALSE(RecordFiles::write(mine, store, folder));
    ASSERT_EQ(keptAside(store.noteFolder(mine.id)).size(), 1);
    EXPECT_EQ(fileBytes(store.noteFolder(mine.id) + '/' + keptAside(store.noteFolder(mine.id))[0]), "{\"id\": ");
    EXPECT_EQ(noteIn(store.recordFile(mine.id)).title, u"mine, edited"_qs);
    EXPECT_EQ(told.take().size(), 1);
}

namespace {
// A note whose merge lets a writer that takes no lock (a sync tool) replace the file meanwhile.
struct ReplacedWhileMerged;
struct MetWhileReplaced;
struct ReplacedWhileMerged : Note {
    static inline std::function<void()> duringMerge;
    using Met = MetWhileReplaced;
    static ReplacedWhileMerged of(Note n) {
        ReplacedWhileMerged r;
        static_cast<Note&>(r) = std::move(n);
        return r;
    }
    static ReplacedWhileMerged fromJson(const QJsonObject& o) { return of(Note::fromJson(o)); }
    static Met meet(const std::optional<ReplacedWhileMerged>& ancestor, const ReplacedWhileMerged& mine,
                    const ReplacedWhileMerged& theirs);
};
struct MetWhileReplaced {
    ReplacedWhileMerged note;
    std::optional<ReplacedWhileMerged> beside;
};
MetWhileReplaced ReplacedWhileMerged::meet(const std::optional<ReplacedWhileMerged>& ancestor,
                                           const ReplacedWhileMerged& mine, const ReplacedWhileMerged& theirs) {
    if (auto replace = std::exchange(duringMerge, nullptr)) replace();
    Note::ConflictMet met = Note::meet(ancestor ? std::optional<Note>(*ancestor) : std::nullopt, mine, theirs);
    return {of(met.note), met.beside ? std::optional(of(*met.beside)) : std::nullopt};
}
}  // namespace

// Between the write's look at the file and its rename, another writer replaces the file: the new file does
// not go over it; the write meets that version too, and every edit is in the note.
TEST_F(RecordFilesTest, AFileReplacedWhileAWriteMergesIsMetAgain) {
    ReplacedWhileMerged ancestor = ReplacedWhileMerged::of(makeNote("Plan", 100, 200));
    ancestor.body = "one\n\ntwo\n\nthree";
    writeOutside(ancestor);
    // Read: the version the library holds.
    ASSERT_TRUE(RecordFiles::readChanges<ReplacedWhileMerged>(store, std::nullopt, {}, folder).contains(ancestor.id));
    ReplacedWhileMerged first = ancestor, second = ancestor, mine = ancestor;
    first.body = "one\n\ntwo, from a sync\n\nthree";
    second.body = "one\n\ntwo, from a sync\n\nthree, and more";
    mine.body = "one, mine\n\ntwo\n\nthree";
    writeOutside(first);
    ReplacedWhileMerged::duringMerge = [&] { writeOutside(second); };
    ASSERT_FALSE(RecordFiles::write(mine, store, folder));
    EXPECT_EQ(noteIn(store.recordFile(mine.id)).body, u"one, mine\n\ntwo, from a sync\n\nthree, and more"_qs);
    EXPECT_TRUE(keptAside(store.noteFolder(mine.id)).isEmpty());
}

// Another copy frozen inside its write (stopped, a hung disk) holds the note's folder past the bound: the
// write fails rather than go on, so that the other's rename cannot land over it unseen; once the folder is
// free it goes on.
TEST_F(RecordFilesTest, AWriteNeverGoesOnPastAnotherCopyHoldingTheFolder) {
    Note note = makeNote("first", 100, 200);
    ASSERT_FALSE(RecordFiles::write(note, store, folder));
    note.body = QStringLiteral("second");
    {
        const tessaline::FolderWriteLock other(store.noteFolder(note.id));
        ASSERT_TRUE(other.held());
        const std::optional<QString> error = RecordFiles::write(note, store, folder);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->contains(u"another copy"_qs)) << error->toStdString();
        EXPECT_EQ(Note::fromJson(RecordCoders::decodeObject(fileBytes(store.recordFile(note.id)))).body, QString());
    }
    ASSERT_FALSE(RecordFiles::write(note, store, folder));
    EXPECT_EQ(Note::fromJson(RecordCoders::decodeObject(fileBytes(store.recordFile(note.id)))).body, note.body);
}

// A change from elsewhere is told by its content: a version of the file this library neither wrote nor read
// is applied whatever its time says, unless a write of the note's own waits (which meets it); a version the
// library holds already, read again, leaves the note as held.
TEST_F(RecordFilesTest, AChangeFromElsewhereIsToldByItsContentNotItsTime) {
    struct Case {
        const char* name;
        qint64 theirsAtMs;  // the file's updatedAt; the held note's is 200,500 ms
        bool writing;
        bool applied;
    };
    const Case cases[] = {
        {"written to the second within the held note's second", 200'000, false, true},
        {"from a computer whose clock is behind", 150'000, false, true},
        {"a newer one", 300'000, false, true},
        {"one the note's own waiting write meets", 150'000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Note mine = makeNote("mine", 100, 200);
        ASSERT_FALSE(RecordFiles::write(mine, store, folder));
        mine.updatedAt = QDateTime::fromMSecsSinceEpoch(200'500, Qt::UTC);
        Note theirs = mine;
        theirs.body = QStringLiteral("their words");
        theirs.updatedAt = QDateTime::fromMSecsSinceEpoch(c.theirsAtMs, Qt::UTC);
        writeOutside(theirs);
        const QSet<QUuid> writing = c.writing ? QSet<QUuid>{mine.id} : QSet<QUuid>{};
        const QList<Note> held =
            RecordFiles::applyChanges(read(QSet<QUuid>{mine.id}, {mine.id}), {mine}, {}, &folder, nullptr, &writing);
        EXPECT_EQ(held.value(0).body, c.applied ? theirs.body : mine.body);
    }
    // The library's own version read again, older than the note as held now: the note stays as held.
    Note own = makeNote("own", 100, 200);
    ASSERT_FALSE(RecordFiles::write(own, store, folder));
    Note later = own;
    later.body = QStringLiteral("held, not written yet");
    later.updatedAt = QDateTime::fromSecsSinceEpoch(300, Qt::UTC);
    const QSet<QUuid> none;
    const QList<Note> held =
        RecordFiles::applyChanges(read(QSet<QUuid>{own.id}, {own.id}), {later}, {}, &folder, nullptr, &none);
    EXPECT_EQ(held.value(0).body, later.body);
}

// A file another program wrote, read once, then read again while the library saves its own change of the
// note: that version is the one the library already took in, so the save replaces it without a "changed
// elsewhere" copy (nothing changed elsewhere).
TEST_F(RecordFilesTest, AVersionAlreadyHeldIsNotTakenForAChangeElsewhere) {
    testsupport::ToldUnreadable told;
    Note theirs = makeNote("theirs", 100, 200);
    writeOutside(theirs);
    QList<Note> held = RecordFiles::applyChanges(read(std::nullopt, {}), {}, {}, &folder);
    ASSERT_EQ(held.value(0), theirs);
    Note mine = theirs;
    mine.body = QStringLiteral("typing put back");
    held[0] = mine;
    // A second full read lands while the save is queued: it is left unapplied.
    held = RecordFiles::applyChanges(read(std::nullopt, {}), held, {mine.id}, &folder);
    EXPECT_EQ(held.value(0).body, mine.body);
    ASSERT_FALSE(RecordFiles::write(mine, store, folder));
    EXPECT_TRUE(QDir(store.noteFolder(mine.id)).entryList({"note (changed elsewhere *).json"}).isEmpty());
    EXPECT_TRUE(told.take().isEmpty());
}

TEST_F(RecordFilesTest, SyncConflictCopiesAreFoldedInAndSetAside) {
    // A library in a synced folder.
    store.resolvesConflicts = true;
    Note held = makeNote("held", 100, 200);
    held.body = QStringLiteral("held words");
    writeOutside(held);
    const QString dir = store.noteFolder(held.id);
    // This computer's copy, newer and with a highlight; another computer's, starred.
    Note newer = held;
    newer.body = QStringLiteral("newer words");
    newer.updatedAt = QDateTime::fromSecsSinceEpoch(300, Qt::UTC);
    newer.addHighlight(QStringLiteral("newer"), 0);
    Note starred = held;
    starred.starred = true;
    const QString syncthing = "note.sync-conflict-20261215-101010-ABCDEFG.json";
    const QString nextcloud = "note (conflicted copy 2026-12-15 101010).json";
    const QString damaged = "note (Ann's conflicted copy 2026-12-15).json";
    putBytes(dir + '/' + syncthing, RecordCoders::encode(toJson(newer)));
    putBytes(dir + '/' + nextcloud, RecordCoders::encode(toJson(starred)));
    putBytes(dir + '/' + damaged, "{\"id\": ");
    // Names that only look alike are left alone.
    putBytes(dir + '/' + "notes (conflicted copy).json", "{}");

    const auto changes = read(std::nullopt, {});
    const auto found = changes.value(held.id).found;
    ASSERT_TRUE(found);
    // Newer or not, a text that changed on both sides with no version known that both grew from stays the
    // file's, and the copy's is a note beside it.
    EXPECT_EQ(found->body, QString("held words"));
    ASSERT_EQ(changes.size(), 2);
    const auto beside =
        std::ranges::find_if(changes, [&](const auto& change) { return change.found && change.found->id != held.id; });
    ASSERT_NE(beside, changes.end());
    EXPECT_EQ(beside->found->body, QString("newer words"));
    EXPECT_EQ(beside->found->title, QString("held (other version)"));
    EXPECT_EQ(beside->besideOf, held.id);
    EXPECT_FALSE(changes.value(held.id).besideOf);
    EXPECT_TRUE(found->starred);
    EXPECT_EQ(found->highlights.size(), 1);
    EXPECT_EQ(entries(dir), QStringList({"Merged conflict copies", damaged, "note.json",
                                         "notes (conflicted copy).json"}));
    EXPECT_EQ(entries(dir + "/Merged conflict copies"), QStringList({nextcloud, syncthing}));
    EXPECT_EQ(fileBytes(dir + '/' + damaged), "{\"id\": ") << "a copy that does not read stays as it is";
    // The merged version is on disk: read again it is the same, and it is the version the library holds,
    // so a save replaces it without keeping it aside. (While a copy still lies beside it, it is looked at again.)
    EXPECT_EQ(*read(QSet<QUuid>{held.id}, {held.id}).value(held.id).found, *found);
    ASSERT_TRUE(QFile::remove(dir + '/' + damaged));
    EXPECT_TRUE(read(QSet<QUuid>{held.id}, {held.id}).isEmpty());
    EXPECT_EQ(*read(std::nullopt, {}).value(held.id).found, *found);
    ASSERT_FALSE(RecordFiles::write(*found, store, folder));
    EXPECT_TRUE(QDir(dir).entryList({"note (changed elsewhere *).json"}).isEmpty());
}

// A fold replaces the file as a write does: never while another copy of the app is inside its write in the
// note's folder (its rename would come after and undo the fold unseen). The copy waits beside the file and
// is folded in at the next read.
TEST_F(RecordFilesTest, AConflictCopyIsNotFoldedInPastAnotherCopyWritingTheNote) {
    store.resolvesConflicts = true;
    Note held = makeNote("held", 100, 200);
    held.body = QStringLiteral("held words");
    writeOutside(held);
    const QString dir = store.noteFolder(held.id);
    Note starred = held;
    starred.starred = true;
    const QString copy = "note.sync-conflict-20261215-101010-ABCDEFG.json";
    putBytes(dir + '/' + copy, RecordCoders::encode(toJson(starred)));
    const QByteArray before = fileBytes(store.recordFile(held.id));
    {
        const tessaline::FolderWriteLock other(dir);
        ASSERT_TRUE(other.held());
        read(std::nullopt, {});
        EXPECT_EQ(fileBytes(store.recordFile(held.id)), before);
        EXPECT_TRUE(entries(dir).contains(copy));
    }
    const auto found = read(std::nullopt, {}).value(held.id).found;
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->starred);
    EXPECT_FALSE(entries(dir).contains(copy));
}

// A FIFO in the place of a note's file, with a conflict copy beside it: the fold reads the file as every read
// does, and the launch passes the note over instead of waiting for a writer that never comes.
TEST_F(RecordFilesTest, AConflictCopyBesideAFifoDoesNotHoldTheReadUp) {
    store.resolvesConflicts = true;
    Note held = makeNote("held", 100, 200);
    writeOutside(held);
    const QString dir = store.noteFolder(held.id);
    putBytes(dir + "/note.sync-conflict-20261215-101010-ABCDEFG.json", RecordCoders::encode(toJson(held)));
    const QByteArray fifo = QFile::encodeName(store.recordFile(held.id));
    ASSERT_TRUE(QFile::remove(store.recordFile(held.id)));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

    auto reading = std::async(std::launch::async, [&] { return read(std::nullopt, {}); });
    if (reading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the read waits on the FIFO";
        // A writer that opens and closes lets the blocked read see the end.
        if (const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
    }
    EXPECT_FALSE(reading.get().value(held.id).found);
}

// Two computers each change a note from the version they last shared; the sync tool keeps one as the file
// and drops the other beside it. Where either is this library's own last write, both grew from what the file
// held before that write: the edits meet in one note. An edit that grew from an older version would read as
// taking words out, so it stands beside.
TEST_F(RecordFilesTest, TwoComputersEditsOfOneVersionMeetInOneNote) {
    struct Case {
        const char* name;
        bool oursIsTheFile;
        bool otherSawOurFirstEdit;
        QString body;  // "" : the file keeps our text and the other's is a note beside it
    };
    const std::vector<Case> cases{
        {"the file is ours", true, true, "blueberry shared words apricot"},
        {"the copy is ours", false, true, "blueberry shared words apricot"},
        {"the other grew from an older version", true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir here;
        store = NoteStore{here.path() + "/Notes", false};
        store.resolvesConflicts = true;
        Note v0 = makeNote("plan", 100, 100);
        v0.body = QStringLiteral("shared words");
        ASSERT_FALSE(RecordFiles::write(v0, store, folder));
        Note mine = v0;
        // A version the other computer did not see comes between, when asked.
        if (!c.otherSawOurFirstEdit) {
            mine.body = QStringLiteral("shared words cherry");
            mine.updatedAt = QDateTime::fromSecsSinceEpoch(150, Qt::UTC);
            ASSERT_FALSE(RecordFiles::write(mine, store, folder));
        }
        const Note grewFrom = mine;
        mine.body = QStringLiteral("blueberry ") + grewFrom.body;
        mine.updatedAt = QDateTime::fromSecsSinceEpoch(200, Qt::UTC);
        ASSERT_FALSE(RecordFiles::write(mine, store, folder));
        Note other = v0;
        other.body = v0.body + QStringLiteral(" apricot");
        other.updatedAt = QDateTime::fromSecsSinceEpoch(180, Qt::UTC);

        const QString dir = store.noteFolder(v0.id);
        const QString copy = dir + "/note.sync-conflict-20261215-101010-ABCDEFG.json";
        const QByteArray ours = fileBytes(store.recordFile(v0.id));
        const QByteArray theirs = RecordCoders::encode(toJson(other));
        putBytes(copy, c.oursIsTheFile ? theirs : ours);
        if (!c.oursIsTheFile) putBytes(store.recordFile(v0.id), theirs);

        const auto changes = read(QSet<QUuid>{v0.id}, {v0.id});
        const auto found = changes.value(v0.id).found;
        ASSERT_TRUE(found);
        EXPECT_FALSE(QFileInfo::exists(copy));
        if (!c.body.isEmpty()) {
            EXPECT_EQ(found->body, c.body);
            EXPECT_EQ(changes.size(), 1) << "a note beside for two edits that merge";
        } else {
            EXPECT_EQ(found->body, mine.body);
            ASSERT_EQ(changes.size(), 2);
            const auto beside = std::ranges::find_if(
                changes, [&](const auto& change) { return change.found && change.found->id != v0.id; });
            ASSERT_NE(beside, changes.end());
            EXPECT_EQ(beside->found->body, other.body);
        }
    }
}

// A conflict copy that cannot be set aside (the folder for merged copies cannot be made) is folded in once.
// Each write of the merged file is a change the library's watcher reports, and each read folds the copy
// again: were the file written again with nothing new, the two would go on without end.
TEST_F(RecordFilesTest, ACopyThatCannotBeSetAsideIsNotWrittenInAgainAndAgain) {
    store.resolvesConflicts = true;
    Note held = makeNote("held", 100, 200);
    writeOutside(held);
    const QString dir = store.noteFolder(held.id);
    Note starred = held;
    starred.starred = true;
    putBytes(dir + "/note.sync-conflict-20261215-101010-ABCDEFG.json", RecordCoders::encode(toJson(starred)));
    putBytes(dir + "/Merged conflict copies", "not a folder");
    const auto identity = [&] {
        struct stat st {};
        ::stat(QFile::encodeName(store.recordFile(held.id)).constData(), &st);
        return std::pair{st.st_ino, st.st_mtim.tv_nsec};
    };

    const auto first = read(std::nullopt, {}).value(held.id).found;
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->starred);
    const auto folded = identity();
    for (int i = 0; i < 3; ++i) {
        const auto again = read(QSet<QUuid>{held.id}, {held.id}).value(held.id).found;
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *first);
    }
    EXPECT_EQ(identity(), folded) << "the merged file was written again with nothing new";
}

TEST_F(RecordFilesTest, AFailedWriteLeavesNoEmptyNoteFolder) {
    // A file size limit makes the write fail after the folder was made (as a full disk would).
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = before;
    tiny.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const Note n = makeNote("too big", 100, 100);
    const std::optional<QString> failure = RecordFiles::write(n, store, folder);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(failure);
    EXPECT_FALSE(QFileInfo::exists(store.noteFolder(n.id)));
}
