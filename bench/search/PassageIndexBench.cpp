// The passage index against SQLite FTS5 over the same chunks, in the same run, reported as ratios:
// first build for 5,000 and 50,000 notes, sync after one edit, search p50/p99 with a 10-term question
// at about 150,000 chunks and at exactly 100,000, the memory the index holds, and the in-memory
// ranking at the same sizes; then chunking and indexing one note of 1, 10 and 60 MB ("huge" alone). FTS5 finds a note's rows through a keyed table, as the index does.
#include "Corvella/search/NoteChunk.h"
#include "Corvella/search/PassageIndex.h"
#include "Corvella/search/SearchTerms.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <malloc.h>
#include <sched.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

using namespace corvella;
using Clock = std::chrono::steady_clock;

namespace {

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Pseudo-words with a Zipf distribution, so common words have long postings as in real notes.
class Words {
public:
    explicit Words(unsigned seed) : random_(seed) {
        static const char* syllables[] = {"ka", "lo", "mi", "ne",  "ru",  "sa", "ti", "vo", "ze", "pa",
                                          "do", "gu", "é",  "ber", "tan", "ol", "is", "ur", "en", "ma"};
        std::mt19937 make(7);
        for (int i = 0; i < 20000; ++i) {
            std::string word;
            for (int s = 0, n = 1 + int(make() % 3); s < n; ++s) word += syllables[make() % 20];
            vocabulary_.append(QString::fromUtf8(word.c_str()));
        }
        double sum = 0;
        for (int i = 0; i < vocabulary_.size(); ++i) cumulative_.push_back(sum += 1.0 / (i + 1));
        for (double& c : cumulative_) c /= sum;
    }
    const QString& word() {
        const double r = std::uniform_real_distribution<double>(0, 1)(random_);
        const auto at = std::lower_bound(cumulative_.begin(), cumulative_.end(), r) - cumulative_.begin();
        return vocabulary_[std::min<qsizetype>(at, vocabulary_.size() - 1)];
    }
    QString text(int characters) {
        QString out;
        int sentence = 0;
        while (out.size() < characters) {
            QString w = word();
            if (sentence == 0) w[0] = w[0].toUpper();
            out += w;
            if (++sentence > 12 && random_() % 4 == 0) {
                out += QStringLiteral(". ");
                sentence = 0;
            } else {
                out += u' ';
            }
        }
        return out.trimmed() + u'.';
    }
    std::mt19937& random() { return random_; }

private:
    QStringList vocabulary_;
    std::vector<double> cumulative_;
    std::mt19937 random_;
};

QList<Note> makeNotes(Words& words, int count, int characters) {
    QList<Note> notes;
    const QDateTime base(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    // Ids of their own seeded generator: a kept index file then matches the same notes in the next
    // run, and the words drawn stay those of earlier runs.
    std::mt19937 r{unsigned(count)};
    for (int i = 0; i < count; ++i) {
        Note note;
        note.id = QUuid(quint32(r()), quint16(r()), quint16(r()), quint8(r()), quint8(r()), quint8(r()), quint8(r()),
                        quint8(r()), quint8(r()), quint8(r()), quint8(r()));
        note.title = words.text(30);
        note.body = words.text(characters);
        note.createdAt = note.updatedAt = base.addSecs(i * 60);
        notes.append(note);
    }
    return notes;
}

// FTS5 over exactly the chunks the index stores, with the diacritic-folding tokenizer. A note's
// rows are found through a table keyed by note, so replacing a note reads no other note's rows.
class Fts {
public:
    explicit Fts(const QString& path) {
        sqlite3_open_v2(path.toUtf8().constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        exec("PRAGMA journal_mode = WAL");
        exec("PRAGMA synchronous = NORMAL");
        exec("CREATE VIRTUAL TABLE chunks USING fts5(title, text, tokenize = 'unicode61 remove_diacritics 2')");
        exec(
            "CREATE TABLE note_chunks(note TEXT NOT NULL, chunk INTEGER NOT NULL, PRIMARY KEY(note, chunk)) "
            "WITHOUT ROWID");
    }
    ~Fts() {
        for (sqlite3_stmt* s : {insert_, link_, remove_, unlink_, query_}) sqlite3_finalize(s);
        sqlite3_close_v2(db_);
    }
    void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    sqlite3_stmt* prepared(sqlite3_stmt*& s, const char* sql) {
        if (!s) sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
        return s;
    }
    void write(const QList<Note>& notes) {
        exec("BEGIN IMMEDIATE");
        insertRows(notes);
        exec("COMMIT");
    }
    void replace(const Note& note) {
        const QByteArray id = PassageIndex::noteKey(note.id).toUtf8();
        exec("BEGIN IMMEDIATE");
        for (sqlite3_stmt* s :
             {prepared(remove_, "DELETE FROM chunks WHERE rowid IN (SELECT chunk FROM note_chunks WHERE note = ?)"),
              prepared(unlink_, "DELETE FROM note_chunks WHERE note = ?")}) {
            sqlite3_bind_text(s, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        insertRows({note});
        exec("COMMIT");
    }
    int search(const QStringList& terms) {
        prepared(query_, "SELECT rowid, text FROM chunks WHERE chunks MATCH ? ORDER BY bm25(chunks) LIMIT 60");
        QStringList quoted;
        for (const QString& t : terms) quoted.append(u'"' + t + u'"');
        const QByteArray match = quoted.join(QStringLiteral(" OR ")).toUtf8();
        sqlite3_bind_text(query_, 1, match.constData(), int(match.size()), SQLITE_TRANSIENT);
        int rows = 0;
        while (sqlite3_step(query_) == SQLITE_ROW) ++rows;
        sqlite3_reset(query_);
        return rows;
    }

private:
    void insertRows(const QList<Note>& notes) {
        prepared(insert_, "INSERT INTO chunks(title, text) VALUES (?, ?)");
        prepared(link_, "INSERT INTO note_chunks(note, chunk) VALUES (?, ?)");
        for (const Note& note : notes) {
            const QByteArray id = PassageIndex::noteKey(note.id).toUtf8();
            for (const NoteChunk& chunk : noteChunks(note)) {
                const QByteArray title = chunk.title.toUtf8(), text = chunk.text.toUtf8();
                sqlite3_bind_text(insert_, 1, title.constData(), int(title.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(insert_, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                sqlite3_step(insert_);
                sqlite3_reset(insert_);
                sqlite3_bind_text(link_, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(link_, 2, sqlite3_last_insert_rowid(db_));
                sqlite3_step(link_);
                sqlite3_reset(link_);
            }
        }
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* link_ = nullptr;
    sqlite3_stmt* remove_ = nullptr;
    sqlite3_stmt* unlink_ = nullptr;
    sqlite3_stmt* query_ = nullptr;
};

qint64 folderBytes(const QString& file) {
    qint64 total = 0;
    for (const char* suffix : {"", "-wal"}) total += QFileInfo(file + QLatin1StringView(suffix)).size();
    return total;
}

// Heap in use by the whole process, in MB: the index's share is the difference it makes.
double heapMegabytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1e6;
}

QByteArray loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
}

double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& l : status.readAll().split('\n'))
        if (l.startsWith("VmRSS:")) return l.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    std::printf("load average at the end: %s\n", loadAverage().constData());
    return 0;
}

struct Percentiles {
    double p50, p99;
};
Percentiles percentiles(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples[std::min(samples.size() - 1, size_t(q * double(samples.size())))]; };
    return {at(0.5), at(0.99)};
}

void line(const char* what, double ours, double fts, const char* unit = "ms") {
    std::printf("%-44s %12.2f %s   FTS5 %12.2f %s   ratio %6.2f\n", what, ours, unit, fts, unit, ours / fts);
}

// The leading notes that make exactly `chunks` chunks; a last note too long to fit is cut short.
QList<Note> notesOfChunks(Words& words, QList<Note> notes, qsizetype chunks) {
    qsizetype total = 0, kept = 0;
    while (kept < notes.size() && total < chunks) {
        qsizetype own = noteChunks(notes[kept]).size();
        if (total + own > chunks) {
            notes[kept].body = words.text(300);
            own = noteChunks(notes[kept]).size();
        }
        total += own;
        ++kept;
    }
    notes.resize(kept);
    return notes;
}

// `chunks` (when not 0) sizes the corpus to that many chunks, so an aim stated at that size is
// measured there.
void buildCase(Words& words, int noteCount, int characters, bool searchToo, qsizetype chunks = 0) {
    QTemporaryDir dir;
    QList<Note> notes = makeNotes(words, noteCount, characters);
    if (chunks > 0) notes = notesOfChunks(words, std::move(notes), chunks);
    noteCount = int(notes.size());
    qint64 textBytes = 0;
    for (const Note& n : notes) textBytes += n.body.toUtf8().size();
    const double heapBefore = heapMegabytes();
    auto owned =
        std::make_unique<PassageIndex>(dir.filePath(QStringLiteral("Index/passages.sqlite")), QStringLiteral("bench"));
    PassageIndex& index = *owned;
    auto start = Clock::now();
    index.sync(notes);
    const double ours = millisecondsSince(start);
    Fts fts(dir.filePath(QStringLiteral("fts.sqlite")));
    start = Clock::now();
    fts.write(notes);
    const double theirs = millisecondsSince(start);
    std::printf("\n%d notes, %.1f MB of text, %lld chunks, index %.1f MB, FTS5 %.1f MB\n", noteCount,
                double(textBytes) / 1e6, (long long)index.liveChunks(), double(folderBytes(index.file())) / 1e6,
                double(folderBytes(dir.filePath(QStringLiteral("fts.sqlite")))) / 1e6);
    line("first build", ours, theirs);
    std::printf("  memory held by the index after it: %.0f MB\n", heapMegabytes() - heapBefore);

    // One edit at a time: the note's body grows, so its stamp changes. The median of several, as
    // one write is at the mercy of the disk.
    QList<Note> edited = notes;
    std::vector<double> syncOurs, syncTheirs, releases;
    for (int e = 0; e < 9; ++e) {
        const int at = noteCount / 2 + e * 7;
        edited[at].body += QStringLiteral(" One more sentence.");
        edited[at].updatedAt = edited[at].updatedAt.addSecs(5);
        start = Clock::now();
        index.sync(edited);
        syncOurs.push_back(millisecondsSince(start));
        // What the index's thread does next, after the caller has its answer.
        start = Clock::now();
        index.releaseReplacedNotes();
        releases.push_back(millisecondsSince(start));
        start = Clock::now();
        // Read without detaching: a copy of the list here would leave the index the only holder of
        // the one it was given, and its memory would count as the index's.
        fts.replace(std::as_const(edited)[at]);
        syncTheirs.push_back(millisecondsSince(start));
    }
    line("sync after one edit (median of 9)", percentiles(syncOurs).p50, percentiles(syncTheirs).p50);
    std::printf("  then freeing the replaced note list, after the answer (median): %.2f ms\n",
                percentiles(releases).p50);
    if (!searchToo) return;

    std::vector<double> oursSamples, ftsSamples;
    const int questions = 200;
    for (int q = 0; q < questions; ++q) {
        QStringList terms;
        while (terms.size() < 10) terms.append(words.word());
        const QString question = terms.join(u' ');
        start = Clock::now();
        const auto found = index.search(edited, question, 60, 8);
        oursSamples.push_back(millisecondsSince(start));
        if (!found) std::printf("search failed\n");
        start = Clock::now();
        fts.search(searchTerms(question));
        ftsSamples.push_back(millisecondsSince(start));
    }
    const auto o = percentiles(oursSamples), f = percentiles(ftsSamples);
    std::printf("search, %lld chunks, 10-term question, %d questions:\n", (long long)index.liveChunks(), questions);
    line("  p50", o.p50, f.p50);
    line("  p99", o.p99, f.p99);
    std::printf("postings held in memory: %lld rows in %lld blocks on disk; process resident %.0f MB\n",
                (long long)index.postingRowsInMemory(), (long long)index.postingBlocks(), residentMegabytes());

    std::vector<double> memory;
    for (int q = 0; q < 3; ++q) {
        QStringList terms;
        while (terms.size() < 10) terms.append(words.word());
        start = Clock::now();
        const QList<NoteChunk> chosen = chooseChunksForQuestion(edited, terms.join(u' '), 60, 8);
        memory.push_back(millisecondsSince(start));
        // At this size a first build writes its postings in several batches; the answers must not move.
        if (index.search(edited, terms.join(u' '), 60, 8) != chosen)
            std::printf("indexed and in-memory answers differ\n");
    }
    const auto m = percentiles(memory);
    std::printf("in-memory ranking at the same size (3 questions): p50 %.0f ms (%.0f× the indexed p50)\n", m.p50,
                m.p50 / o.p50);

    // What the index holds: the heap it gives back when it goes, and what it takes again when it is
    // opened from its file, as at the next launch, and answers a question.
    const double withIndex = heapMegabytes();
    const QString file = index.file();
    owned.reset();
    const double without = heapMegabytes();
    PassageIndex reopened(file, QStringLiteral("bench"));
    start = Clock::now();
    reopened.sync(edited);
    const double opening = millisecondsSince(start);
    QStringList terms;
    while (terms.size() < 10) terms.append(words.word());
    if (reopened.search(edited, terms.join(u' '), 60, 8) != chooseChunksForQuestion(edited, terms.join(u' '), 60, 8))
        std::printf("the reopened index answers differently\n");
    std::printf(
        "memory held by the index at %lld chunks: %.0f MB after the build, edits and searches; %.0f MB opened again "
        "from its file (in %.0f ms) and asked once\n",
        (long long)reopened.liveChunks(), withIndex - without, heapMegabytes() - without, opening);
}

// The large case's searches alone over an index file kept in `folder`: built on the first run,
// reused after, so that a profile of the search is not buried under the build.
void searchOnly(Words& words, const QString& folder) {
    QList<Note> notes = makeNotes(words, 50000, 1800);
    PassageIndex index(folder + QStringLiteral("/passages.sqlite"), QStringLiteral("bench"));
    auto start = Clock::now();
    index.sync(notes);
    std::printf("open and sync: %.0f ms, %lld chunks, resident %.0f MB\n", millisecondsSince(start),
                (long long)index.liveChunks(), residentMegabytes());
    // The large case's edits, one sync each, so that deleted chunks wait for compaction as there.
    std::vector<double> syncs;
    for (int e = 0; e < 9; ++e) {
        const int at = 25000 + e * 7;
        notes[at].body += QStringLiteral(" One more sentence.");
        notes[at].updatedAt = notes[at].updatedAt.addSecs(5);
        start = Clock::now();
        index.sync(notes);
        syncs.push_back(millisecondsSince(start));
        index.releaseReplacedNotes();
    }
    std::printf("sync after one edit (median of 9): %.1f ms\n", percentiles(syncs).p50);
    std::vector<double> samples;
    for (int q = 0; q < 200; ++q) {
        QStringList terms;
        while (terms.size() < 10) terms.append(words.word());
        start = Clock::now();
        const auto found = index.search(notes, terms.join(u' '), 60, 8);
        samples.push_back(millisecondsSince(start));
        if (!found) std::printf("search failed\n");
    }
    const auto o = percentiles(samples);
    std::printf("search p50 %.2f ms, p99 %.2f ms, resident %.0f MB\n", o.p50, o.p99, residentMegabytes());
}

// One note of 1, 10 and 60 MB of words with no sentence break: cutting it into chunks, and indexing
// it (chunks, terms and the write), each should take time in proportion to its size.
void hugeNotes(Words& words) {
    std::printf("\none note without a sentence break (MB of UTF-8 text):\n");
    for (const int megabytes : {1, 10, 60}) {
        QTemporaryDir dir;
        Note note;
        note.id = QUuid::createUuid();
        note.title = QStringLiteral("Endless");
        note.createdAt = note.updatedAt = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
        QString body;
        body.reserve(qsizetype(megabytes) * 1'000'000 + 64);
        while (body.size() < qsizetype(megabytes) * 1'000'000) {
            body += words.word();
            body += u' ';
        }
        note.body = body;
        const double utf8 = double(note.body.toUtf8().size()) / 1e6;
        auto start = Clock::now();
        const qsizetype chunks = noteChunks(note).size();
        const double chunking = millisecondsSince(start);
        PassageIndex index(dir.filePath(QStringLiteral("Index/passages.sqlite")), QStringLiteral("bench"));
        start = Clock::now();
        index.sync({note});
        const double indexing = millisecondsSince(start);
        std::printf("%5.1f MB, %lld chunks: chunking %9.1f ms (%6.1f ms per MB), indexing %9.1f ms (%6.1f ms per MB); "
                    "load average %s\n",
                    utf8, (long long)chunks, chunking, chunking / utf8, indexing, indexing / utf8,
                    loadAverage().constData());
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // "small", "large", "100k" or "huge" runs one case alone, e.g. to profile it ("build": the large case's
    // build and edits without its searches); "search <folder>" the searches alone.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    Words words(42);
    cpu_set_t usable;
    CPU_ZERO(&usable);
    const int allowed = sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 0;
    std::printf(
        "bench_search: passage index vs SQLite FTS5 (same chunks, same run); %u cores, %d usable, load average %s\n",
        std::thread::hardware_concurrency(), allowed, loadAverage().constData());
    if (only == u"search" && argc > 2) {
        searchOnly(words, QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    if (only.isEmpty() || only == u"small") buildCase(words, 5000, 10000, false);
    if (only.isEmpty() || only == u"large") buildCase(words, 50000, 1800, true);
    if (only == u"build") buildCase(words, 50000, 1800, false);
    if (only.isEmpty() || only == u"100k") buildCase(words, 36000, 1800, true, 100000);
    if (only.isEmpty() || only == u"huge") hugeNotes(words);
    std::printf("load average at the end: %s\n", loadAverage().constData());
    return 0;
}
