#include "Corvella/search/PassageIndex.h"
#include "Corvella/search/PostingRows.h"
#include "Corvella/search/SharedPassageIndex.h"
#include "IndexFixture.h"
#include "support/QuitAsTheApp.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <optional>

using namespace corvella;
using namespace indextest;

namespace {

// `count` notes of `sentences` alike sentences each.
QList<Note> manyNotes(int count, int sentences) {
    QList<Note> notes;
    for (int i = 0; i < count; ++i)
        notes.append(
            note(QStringLiteral("Note %1").arg(i), QStringLiteral("Words of note %1. ").arg(i).repeated(sentences)));
    return notes;
}

class PassageIndexTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("Index/passages.sqlite"));

    // Runs fixed test SQL on the index's own connection.
    static void sql(PassageIndex& index, const char* text) {
        ASSERT_EQ(sqlite3_exec(index.connection()->handle(), text, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(index.connection()->handle());
    }
    static qint64 count(PassageIndex& index, const char* text) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(index.connection()->handle(), text, -1, &s, nullptr);
        qint64 value = -1;
        if (sqlite3_step(s) == SQLITE_ROW) value = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return value;
    }
    // Postings rows stored for chunks that are no longer in the chunks table.
    static qint64 orphanedPostings(PassageIndex& index) {
        sqlite3* db = index.connection()->handle();
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT first, rows FROM postings", -1, &s, nullptr);
        std::vector<qint64> chunks;
        while (sqlite3_step(s) == SQLITE_ROW) {
            qint64 chunk = sqlite3_column_int64(s, 0);
            const auto* at = static_cast<const quint8*>(sqlite3_column_blob(s, 1));
            const quint8* end = at + sqlite3_column_bytes(s, 1);
            while (at < end) {
                chunk += qint64(PostingRows::nextChecked(at, end).value_or(0));
                PostingRows::nextChecked(at, end);
                chunks.push_back(chunk);
            }
        }
        sqlite3_finalize(s);
        qint64 orphans = 0;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM chunks WHERE id = ?", -1, &s, nullptr);
        for (const qint64 chunk : chunks) {
            sqlite3_bind_int64(s, 1, chunk);
            if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int64(s, 0) == 0) ++orphans;
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        return orphans;
    }
    static QList<Note> singleChunkNotes(int n) {
        QList<Note> notes;
        for (int i = 0; i < n; ++i)
            notes.append(note(QStringLiteral("Note %1").arg(i), QStringLiteral("Word%1 shared.").arg(i)));
        return notes;
    }
};

int mode(const QString& path) {
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return int(info.st_mode & 0777);
}

}  // namespace

TEST_F(PassageIndexTest, OpensPrivatelyAndReloadsWhatItWrote) {
    QList<Note> notes = {note(QStringLiteral("Plan"), QStringLiteral("Budget for the launch.")),
                         note(QStringLiteral("Empty"), QString())};
    notes[0].summary = NoteSummary{std::nullopt, QStringLiteral("Overview."), {}, {}, day(1), std::nullopt};
    {
        PassageIndex index(file, QStringLiteral("A"));
        index.sync(notes);
        EXPECT_EQ(index.indexedNotes(), 2);  // the empty note still gets its row
        EXPECT_EQ(index.liveChunks(), 2);
        EXPECT_EQ(mode(QFileInfo(file).absolutePath()), 0700);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const QString path = file + QLatin1StringView(suffix);
            if (QFileInfo::exists(path)) {
                EXPECT_EQ(mode(path), 0600) << suffix;
            }
        }
        const qint64 total = index.totalLength();
        PassageIndex again(file, QStringLiteral("A"));
        again.open();
        EXPECT_EQ(again.indexedNotes(), 2);
        EXPECT_EQ(again.liveChunks(), 2);
        EXPECT_EQ(again.totalLength(), total);
        // Nothing changed since: the second sync writes nothing at all.
        const qint64 before = again.totalChanges();
        again.sync(notes);
        EXPECT_EQ(again.totalChanges(), before);
        // Opening again does not reload.
        again.open();
        EXPECT_EQ(again.liveChunks(), 2);
    }
}

TEST_F(PassageIndexTest, AnotherSystemVersionRebuildsFromNothing) {
    PassageIndex index(file, QStringLiteral("A"));
    // 1 dead over 7 live stays below the purge.
    const QList<Note> notes = singleChunkNotes(8);
    index.sync(notes);
    index.sync(notes.mid(1));
    EXPECT_EQ(index.deadChunks(), 1);

    PassageIndex updated(file, QStringLiteral("B"));
    updated.open();
    EXPECT_EQ(updated.indexedNotes(), 0);
    EXPECT_EQ(updated.liveChunks(), 0);
    EXPECT_EQ(updated.deadChunks(), 0);
    EXPECT_EQ(count(updated, "SELECT count(*) FROM postings"), 0);
    EXPECT_EQ(count(updated, "SELECT count(*) FROM meta WHERE key = 'dead'"), 0);
    EXPECT_EQ(count(updated, "SELECT count(*) FROM meta WHERE key = 'format' AND value = '3 B'"), 1);
}

TEST_F(PassageIndexTest, RowsWithUnreadableIdsAreSkippedAndKept) {
    {
        PassageIndex index(file, QStringLiteral("A"));
        index.sync(singleChunkNotes(1));
        sql(index, "INSERT INTO notes(id, stamp) VALUES ('not-a-uuid', 'x')");
        sql(index, "INSERT INTO chunks(note, ordinal, summary, length, text) VALUES ('nope', 0, 0, 5, 'stray')");
    }
    PassageIndex index(file, QStringLiteral("A"));
    index.open();
    EXPECT_EQ(index.indexedNotes(), 1);
    EXPECT_EQ(index.liveChunks(), 1);
    EXPECT_EQ(count(index, "SELECT count(*) FROM chunks"), 2);
}

TEST_F(PassageIndexTest, EditsRewriteOneNoteAndDuplicatesCountOnce) {
    PassageIndex index(file, QStringLiteral("A"));
    QList<Note> notes = singleChunkNotes(8);
    notes.append(notes[1]);  // listed twice: indexed once
    index.sync(notes);
    EXPECT_EQ(index.indexedNotes(), 8);
    const qint64 before = index.totalChanges();
    notes[2].body += QStringLiteral(" More.");
    index.sync(notes);
    EXPECT_EQ(index.deadChunks(), 1);
    EXPECT_EQ(index.liveChunks(), 8);
    // One note: its chunk and notes row deleted; its chunk, five postings and notes row written; 'dead'.
    EXPECT_EQ(index.totalChanges() - before, 2 + 1 + 5 + 1 + 1);
    // A title holding "|" is still one stamp, compared whole.
    notes[0].title = QStringLiteral("a|b");
    index.sync(notes);
    EXPECT_EQ(index.deadChunks(), 2);

    // A note added in front moves every other one: only it and one edited note are written (one
    // new chunk row each).
    const auto lastChunk = [&] { return count(index, "SELECT max(id) FROM chunks"); };
    const qint64 last = lastChunk();
    notes.prepend(note(QStringLiteral("Front"), QStringLiteral("Fresh words.")));
    notes[5].body += QStringLiteral(" Again.");
    index.sync(notes);
    EXPECT_EQ(lastChunk(), last + 2);
    EXPECT_EQ(index.liveChunks(), 9);
    const qint64 settled = index.totalChanges();
    index.sync(QList<Note>(notes.cbegin(), notes.cend()));
    EXPECT_EQ(index.totalChanges(), settled);
    // An edit in place after that unchanged round is still seen.
    notes[5].body += QStringLiteral(" Once more.");
    index.sync(notes);
    EXPECT_EQ(lastChunk(), last + 3);
}

TEST_F(PassageIndexTest, PurgesOrphanedPostingsOnlyAboveAQuarterOfTheLiveChunks) {
    const struct {
        int removed;
        bool purged;
    } cases[] = {{25, false}, {26, true}};
    for (const auto& c : cases) {
        QTemporaryDir own;
        PassageIndex index(own.filePath(QStringLiteral("p.sqlite")), QStringLiteral("A"));
        const QList<Note> notes = singleChunkNotes(100 + c.removed);
        index.sync(notes);
        index.sync(notes.mid(c.removed));
        EXPECT_EQ(index.liveChunks(), 100);
        EXPECT_EQ(index.deadChunks(), c.purged ? 0 : c.removed) << c.removed;
        EXPECT_EQ(orphanedPostings(index) == 0, c.purged) << c.removed;
        EXPECT_EQ(count(index, "SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'dead'"), index.deadChunks());
    }
}

TEST_F(PassageIndexTest, AFailureInsideTheTransactionRollsTheFileBack) {
    PassageIndex index(file, QStringLiteral("A"));
    QList<Note> notes = singleChunkNotes(3);
    index.sync(notes);
    const qint64 chunks = count(index, "SELECT count(*) FROM chunks");
    const qint64 postings = count(index, "SELECT count(*) FROM postings");
    sql(index,
        "CREATE TRIGGER fail BEFORE INSERT ON postings WHEN NEW.term = 'boom' "
        "BEGIN SELECT RAISE(ABORT, 'injected'); END");
    notes.removeFirst();
    notes.append(note(QStringLiteral("New"), QStringLiteral("boom")));
    EXPECT_THROW(index.sync(notes), IndexError);
    EXPECT_EQ(count(index, "SELECT count(*) FROM chunks"), chunks);
    EXPECT_EQ(count(index, "SELECT count(*) FROM postings"), postings);
    EXPECT_EQ(count(index, "SELECT count(*) FROM notes"), 3);
    EXPECT_FALSE(sqlite3_get_autocommit(index.connection()->handle()) == 0);
}

TEST_F(PassageIndexTest, AStopRollsBackKeepsTheFileAndTheNextOpenGoesOn) {
    std::atomic<bool> stop{false};
    PassageIndex index(file, QStringLiteral("A"));
    index.setStopFlag(&stop);
    QList<Note> notes = singleChunkNotes(3);
    index.sync(notes);
    // Enough notes to be prepared on the workers, and one that is cut into many chunks.
    notes += singleChunkNotes(200);
    notes.append(note(QStringLiteral("Long"), QString(u'x').repeated(50'000)));
    stop = true;
    try {
        index.sync(notes);
        ADD_FAILURE() << "a stopped synchronisation went on";
    } catch (const IndexError& error) {
        EXPECT_EQ(error.kind(), IndexErrorKind::stopped);
    }
    EXPECT_FALSE(index.isOpen());
    EXPECT_TRUE(QFileInfo::exists(file));
    // A search while stopping answers none and leaves the file alone.
    EXPECT_FALSE(index.search(notes, QStringLiteral("shared"), 60, 8).has_value());
    EXPECT_TRUE(QFileInfo::exists(file));

    stop = false;
    PassageIndex again(file, QStringLiteral("A"));
    again.open();
    EXPECT_EQ(again.indexedNotes(), 3);
    again.sync(notes);
    EXPECT_EQ(again.indexedNotes(), notes.size());
    EXPECT_EQ(again.liveChunks(), 3 + 200 + 56);  // 50,000 characters in runs of 900
}

TEST(SharedPassageIndexTest, GoingAwayStopsALongBuildInsteadOfWaitingForIt) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Index/passages.sqlite"));
    const QList<Note> notes = manyNotes(2000, 400);
    {
        SharedPassageIndex shared(file);
        shared.warmUp(notes);
    }
    // Stopped, not finished: what the file holds is what was committed before, here nothing.
    PassageIndex reopened(file);
    reopened.open();
    EXPECT_LT(reopened.indexedNotes(), notes.size());
}

// The library loaded while the application quits makes the index then: it builds nothing, so no worker of
// its own is left running into teardown (where Qt's shared pool, which a build waits on, is gone).
TEST(SharedPassageIndexTest, AnIndexMadeWhileQuittingBuildsNothing) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Index/passages.sqlite"));
    const QList<Note> notes = manyNotes(300, 40);
    std::optional<SharedPassageIndex> shared;
    auto loadedLate = tessaline::QuitSequence::add(tessaline::QuitSequence::Stage::commit, QStringLiteral("loaded late"),
                                                   [&]() -> QCoro::Task<> {
                                                       shared.emplace(file);
                                                       shared->warmUp(notes);
                                                       co_return;
                                                   });
    {
        const testsupport::QuitAsTheApp quit;
        quit();
        EXPECT_TRUE(tessaline::SerialExecutor::busy().isEmpty()) << "a worker still runs after the loop ended";
    }
    shared.reset();
    PassageIndex reopened(file);
    reopened.open();
    EXPECT_EQ(reopened.indexedNotes(), 0);
}

TEST_F(PassageIndexTest, AFailedSearchDiscardsAndTheNextOneRebuilds) {
    PassageIndex index(file, QStringLiteral("A"));
    const QList<Note> notes = {note(QStringLiteral("Garden"), QStringLiteral("Tomatoes and beans.")),
                               note(QStringLiteral("River"), QStringLiteral("Boats and beans."))};
    ASSERT_TRUE(index.search(notes, QStringLiteral("beans"), 60, 8).has_value());
    // A chunk row vanished behind the index's back.
    sql(index, "DELETE FROM chunks");
    EXPECT_FALSE(index.search(notes, QStringLiteral("beans"), 60, 8).has_value());
    EXPECT_FALSE(index.isOpen());
    EXPECT_EQ(index.liveChunks(), 0);
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_FALSE(QFileInfo::exists(file + QLatin1StringView(suffix)));

    const auto rebuilt = index.search(notes, QStringLiteral("tomatoes"), 60, 8);
    ASSERT_TRUE(rebuilt.has_value());
    ASSERT_EQ(rebuilt->size(), 1);
    EXPECT_EQ(rebuilt->first().noteID, notes[0].id);
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(PassageIndexTest, SearchEdgeCases) {
    PassageIndex index(file, QStringLiteral("A"));
    // No notes: an empty answer without opening anything.
    EXPECT_EQ(index.search({}, QStringLiteral("beans"), 60, 8), QList<NoteChunk>{});
    EXPECT_FALSE(index.isOpen());
    EXPECT_FALSE(QFileInfo::exists(file));
    // Notes without any chunk: an empty answer, not the leading chunks.
    EXPECT_EQ(index.search({note(QStringLiteral(""), QString())}, QStringLiteral("beans"), 60, 8), QList<NoteChunk>{});
    // A term matching nothing: the leading chunks.
    const QList<Note> notes = {note(QStringLiteral("A"), QStringLiteral("One.")),
                               note(QStringLiteral("B"), QStringLiteral("Two."))};
    EXPECT_EQ(index.search(notes, QStringLiteral("zebra"), 60, 8), leadingChunks(notes, 60, 8));
    // Quotes and SQL in notes and questions are values, never statement text.
    const QList<Note> hostile = {
        note(QStringLiteral("x'); DROP TABLE chunks; --"), QStringLiteral("O'Brien said \"hi\"."))};
    const auto found = index.search(hostile, QStringLiteral("o'brien'); DELETE FROM notes; --"), 60, 8);
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 1);
    EXPECT_EQ(count(index, "SELECT count(*) FROM notes"), 1);
    // Statements are prepared once per text.
    index.search(notes, QStringLiteral("one two"), 60, 8);
    const qsizetype prepared = index.connection()->cachedStatements();
    index.search(notes, QStringLiteral("two one"), 60, 8);
    EXPECT_EQ(index.connection()->cachedStatements(), prepared);
}

TEST_F(PassageIndexTest, RefusesAPlantedLinkInsteadOfTheFile) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QFile(elsewhere).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(elsewhere, file));
    PassageIndex index(file, QStringLiteral("A"));
    EXPECT_THROW(index.open(), IndexError);
    EXPECT_EQ(QFileInfo(elsewhere).size(), 0);
}

TEST(SharedPassageIndexTest, RunsOnItsOwnThreadAndLivesInTheCacheFolder) {
    testsupport::IsolatedHome home;
    EXPECT_TRUE(PassageIndex::indexFilePath().startsWith(home.path() + QStringLiteral("/cache/Corvella/Index/")));
    QTemporaryDir dir;
    SharedPassageIndex shared(dir.filePath(QStringLiteral("Index/passages.sqlite")));
    const QList<Note> notes = {note(QStringLiteral("Garden"), QStringLiteral("Tomatoes and beans."))};
    shared.warmUp(notes);
    const auto found = testsupport::await(shared.search(notes, QStringLiteral("beans"), 60, 8));
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 1);
    EXPECT_EQ(found->first().text, QStringLiteral("Tomatoes and beans."));

    // The list an edit replaces is freed after the search has answered, by a job of its own.
    QList<Note> garden = notes;
    garden[0].body = QString::fromLatin1("Tomatoes and peas.");  // on the heap, so counted
    const QString probe = garden[0].body;
    ASSERT_EQ(testsupport::await(shared.search(garden, QStringLiteral("peas"), 60, 8))->size(), 1);
    QList<Note> later = std::exchange(garden, {});
    later[0].body = QStringLiteral("Tomatoes and leeks.");
    const auto again = testsupport::await(shared.search(std::move(later), QStringLiteral("leeks"), 60, 8));
    ASSERT_TRUE(again.has_value());
    ASSERT_EQ(again->size(), 1);
    EXPECT_EQ(again->first().text, QStringLiteral("Tomatoes and leeks."));
    shared.waitForIdle();
    EXPECT_TRUE(probe.isDetached());
}

TEST_F(PassageIndexTest, TheReplacedListIsHeldUntilReleased) {
    PassageIndex index(file, QStringLiteral("A"));
    QList<Note> notes = singleChunkNotes(3);
    index.sync(notes);
    const QString probe = notes[0].body;
    notes[0].body += QStringLiteral(" More.");
    index.sync(notes);
    EXPECT_FALSE(probe.isDetached());
    index.releaseReplacedNotes();
    EXPECT_TRUE(probe.isDetached());
    const auto found = index.search(notes, QStringLiteral("more"), 60, 8);
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 1);
    EXPECT_EQ(found->first().text, QStringLiteral("Word0 shared. More."));

    // The same notes in another list are taken over, so that later searches compare one address.
    const QList<Note> same(notes.cbegin(), notes.cend());
    const qint64 written = index.totalChanges();
    index.sync(same);
    index.releaseReplacedNotes();
    EXPECT_EQ(index.totalChanges(), written);
    EXPECT_TRUE(notes.isDetached());
    EXPECT_FALSE(same.isDetached());
}

TEST_F(PassageIndexTest, AFileOfTheEarlierFormatIsRebuilt) {
    // An index written when postings were a row per chunk and term.
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
        for (const char* text :
             {"CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
              "INSERT INTO meta VALUES ('format', '1 A'), ('dead', '3')",
              "CREATE TABLE notes(id TEXT PRIMARY KEY, stamp TEXT NOT NULL)",
              "INSERT INTO notes VALUES ('5E0C2D41-7A3B-4C55-9D1E-2F6A8B9C0D17', 'x')",
              "CREATE TABLE postings(term TEXT NOT NULL, chunk INTEGER NOT NULL, count INTEGER NOT NULL, "
              "PRIMARY KEY(term, chunk)) WITHOUT ROWID",
              "INSERT INTO postings VALUES ('tea', 1, 2)"})
            ASSERT_EQ(sqlite3_exec(db, text, nullptr, nullptr, nullptr), SQLITE_OK) << text;
        sqlite3_close(db);
    }
    PassageIndex index(file, QStringLiteral("A"));
    const QList<Note> notes = {note(QStringLiteral("Tea"), QStringLiteral("Green tea and black tea."))};
    const auto found = index.search(notes, QStringLiteral("tea"), 60, 8);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, chooseChunksForQuestion(notes, QStringLiteral("tea"), 60, 8));
    EXPECT_EQ(index.indexedNotes(), 1);
    EXPECT_EQ(index.deadChunks(), 0);
    EXPECT_EQ(count(index, "SELECT count(*) FROM meta WHERE key = 'format' AND value = '3 A'"), 1);
    EXPECT_EQ(count(index, "SELECT count(*) FROM postings WHERE term = 'tea'"), 1);
}

TEST_F(PassageIndexTest, DamagedPostingsDiscardTheIndexAndTheNextSearchRebuildsIt) {
    const QList<Note> notes = {note(QStringLiteral("Garden"), QStringLiteral("Tomatoes and beans.")),
                               note(QStringLiteral("River"), QStringLiteral("Boats and beans."))};
    const struct {
        const char* damage;
    } cases[] = {
        {"UPDATE postings SET rows = x'80' WHERE term = 'beans'"},        // ends inside a number
        {"UPDATE postings SET rows = x'0000' WHERE term = 'beans'"},      // a count of zero
        {"UPDATE postings SET rows = x'00010001' WHERE term = 'beans'"},  // the same chunk twice
    };
    for (const auto& c : cases) {
        QTemporaryDir own;
        const QString path = own.filePath(QStringLiteral("p.sqlite"));
        {
            PassageIndex index(path, QStringLiteral("A"));
            index.sync(notes);
            sql(index, c.damage);
        }
        PassageIndex index(path, QStringLiteral("A"));
        EXPECT_FALSE(index.search(notes, QStringLiteral("beans"), 60, 8).has_value()) << c.damage;
        EXPECT_FALSE(QFileInfo::exists(path)) << c.damage;
        const auto rebuilt = index.search(notes, QStringLiteral("beans"), 60, 8);
        ASSERT_TRUE(rebuilt.has_value()) << c.damage;
        EXPECT_EQ(*rebuilt, chooseChunksForQuestion(notes, QStringLiteral("beans"), 60, 8)) << c.damage;
    }
}

TEST_F(PassageIndexTest, SmallWritesAddBlocksThatAreMergedWithoutChangingAnswers) {
    PassageIndex index(file, QStringLiteral("A"));
    Corpus corpus(3);
    QList<Note> notes;
    qsizetype mostBlocks = 0;
    // One note added or edited per synchronisation: each writes a block for each of its terms.
    for (int i = 0; i < 120; ++i) {
        if (i % 3 == 2) {
            notes[i / 2].body = corpus.words(40);
            notes[i / 2].updatedAt = notes[i / 2].updatedAt.addSecs(1);
        } else {
            notes.append(note(corpus.words(2), corpus.words(40)));
        }
        index.sync(notes);
        mostBlocks = std::max(mostBlocks, index.postingBlocks());
        ASSERT_EQ(count(index, "SELECT count(*) FROM postings"), index.postingBlocks());
    }
    // The small vocabulary's few terms would otherwise have a block per write.
    EXPECT_LT(mostBlocks, 4 * 20 + 64 + 20 * 3);
    EXPECT_LT(index.deadChunks(), 40);
    PassageIndex reopened(file, QStringLiteral("A"));
    for (PassageIndex* which : {&index, &reopened}) {
        for (const char* question : {"tea river", "budget", "plan the road map"}) {
            const QString q = QString::fromLatin1(question);
            const auto indexed = which->search(notes, q, 60, 8);
            ASSERT_TRUE(indexed.has_value());
            EXPECT_EQ(*indexed, chooseChunksForQuestion(notes, q, 60, 8)) << question;
        }
    }
}

// An edit is seen by the next search, in the same process (the list compared note by note) and in
// the next one (the index opened from its file, as at launch): also an edit that keeps the note's
// modification date and every part's size, as one saved without touching the date or changed on
// disk by hand, since the stamp holds a hash of each part's text.
TEST_F(PassageIndexTest, TheNextSearchSeesAnEditWhateverItKeeps) {
    const struct {
        const char* name;
        bool touched;
        QString body;
        bool reopened;
    } cases[] = {
        {"longer, dated", true, QStringLiteral("Green tea and black tea with lemon."), false},
        {"same size and date", false, QStringLiteral("Green tea and lemon tea."), false},
        {"same size and date, reopened", false, QStringLiteral("Green tea and lemon tea."), true},
        {"longer, dated, reopened", true, QStringLiteral("Green tea and black tea with lemon."), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(file + QLatin1StringView(suffix));
        QList<Note> notes = {note(QStringLiteral("Tea"), QStringLiteral("Green tea and black tea.")),
                             note(QStringLiteral("River"), QStringLiteral("Boats on the river.")),
                             note(QStringLiteral("Garden"), QStringLiteral("Lemon trees and beans."))};
        auto index = std::make_unique<PassageIndex>(file, QStringLiteral("A"));
        ASSERT_TRUE(index->search(notes, QStringLiteral("lemon"), 60, 8).has_value());
        notes[0].body = c.body;
        if (c.touched) notes[0].updatedAt = notes[0].updatedAt.addSecs(60);
        if (c.reopened) index = std::make_unique<PassageIndex>(file, QStringLiteral("A"));
        const auto found = index->search(notes, QStringLiteral("lemon"), 60, 8);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, chooseChunksForQuestion(notes, QStringLiteral("lemon"), 60, 8));
        ASSERT_EQ(found->size(), 2);
        EXPECT_TRUE(std::any_of(found->cbegin(), found->cend(), [&](const NoteChunk& n) { return n.text == c.body; }));
        EXPECT_EQ(index->liveChunks(), 3);
    }
}
