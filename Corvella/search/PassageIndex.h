#pragma once

#include "Corvella/notes/Note.h"
#include "Corvella/search/NoteChunk.h"
#include "Corvella/search/SQLiteConnection.h"

#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcPassageIndex)

namespace corvella {

struct PendingPostings;

// The on-device passage index: every chunk of every note in SQLite with a term index, ranked by BM25.
// A cache: any failure discards the files and the next synchronisation rebuilds it. Not thread-safe;
// one thread owns it (see SharedPassageIndex).
class PassageIndex {
public:
    struct Entry {
        QUuid note;
        qint64 ordinal = 0;
        qint64 length = 0;
    };
    struct Posting {
        qint64 chunk = 0;
        qint64 count = 0;
        qint64 length = 0;
    };

    // `systemVersion` is compared with the stored format; a change rebuilds the index.
    explicit PassageIndex(QString file, QString systemVersion = currentSystemVersion());
    ~PassageIndex();

    // "$XDG_CACHE_HOME/Corvella/Index/passages.sqlite": a cache of the notes, private to the user.
    static QString indexFilePath();
    // Changes when the system or the tokenizer's rules may have changed.
    static QString currentSystemVersion();
    // Modification time and part sizes of a note; only ever compared with stamps made here.
    static QString stamp(const Note& note);
    // How a note's id is written in the tables.
    static QString noteKey(const QUuid& id);

    void open();
    void discard(const QString& reason);
    // Brings the index in step with the notes: writes changed notes, removes missing ones; one
    // transaction, none when nothing changed.
    void sync(const QList<Note>& notes);
    // None when the index failed (it was discarded); the caller then ranks in memory.
    std::optional<QList<NoteChunk>> search(const QList<Note>& notes, const QString& question, qsizetype limit,
                                           std::optional<qsizetype> perNote);
    QList<Posting> postings(const QString& term);
    std::pair<QString, bool> chunkText(qint64 chunk);

    const QString& file() const { return file_; }
    bool isOpen() const { return connection_ != nullptr; }
    qsizetype liveChunks() const { return entries_.size(); }
    qint64 totalLength() const { return totalLength_; }
    qint64 deadChunks() const { return deadChunks_; }
    qsizetype indexedNotes() const { return stamps_.size(); }
    // Rows changed through this connection since it opened; 0 when closed.
    qint64 totalChanges() const;
    SQLiteConnection* connection() const { return connection_.get(); }

private:
    struct Scored {
        double score;
        qsizetype slot;
    };
    // The scored chunks as passages within the limits, best first; `scored` is reordered.
    QList<NoteChunk> passages(std::vector<Scored>& scored, const QList<Note>& notes, qsizetype limit,
                              std::optional<qsizetype> perNote);
    // Calls `row(slot, count)` for each posting of the term whose chunk is live.
    template <typename Row>
    void readPostings(const QString& term, Row&& row);
    void addSlot(qint64 chunk, qint64 length);
    void dropSlot(qint64 chunk);
    void insertNote(const Note& note, const QString& noteStamp);
    void deleteNote(const QUuid& id);
    // Writes the postings gathered by `insertNote` in key order, so that the B-tree grows at its
    // edges instead of taking each posting as a random insert.
    void flushPostings();
    void dropPendingPostings();
    SQLiteConnection& live();

    struct StampMemo {
        Note parts;  // holds the buffers, so a matching address means unchanged content
        QString stamp;
    };
    // True when the list is, note by note, the one the index was last brought in step with.
    bool matchesLastSync(const QList<Note>& notes) const;

    QString file_;
    QString format_;
    std::unique_ptr<SQLiteConnection> connection_;
    QHash<QUuid, QString> stamps_;
    QHash<qint64, Entry> entries_;
    QHash<QUuid, QList<qint64>> chunksByNote_;
    qint64 totalLength_ = 0;
    qint64 deadChunks_ = 0;
    // The stamps of the last synchronised list, by position: a search over an unchanged library
    // then compares addresses in order instead of looking every note up.
    std::vector<StampMemo> memo_;
    bool memoInStep_ = false;
    // Where each note first occurs in the list of the last synchronisation.
    QHash<QUuid, qsizetype> positions_;
    // Chunk lengths by ascending row id, -1 once deleted. The postings of a term come in ascending
    // chunk order, so they find their chunks by a forward walk here instead of a hash lookup each.
    std::vector<qint64> slotIds_;
    std::vector<qint64> slotLengths_;
    qsizetype deadSlots_ = 0;
    // The postings of frequent terms as the table holds them (rows of deleted chunks too), so that
    // a question of common words does not read the same thousands of rows again. Least recently
    // used terms make room; any doubt (a purge, a failed write) empties it.
    struct CachedPostings {
        std::vector<qint64> chunks;  // ascending
        std::vector<qint64> counts;
        quint64 used = 0;
    };
    QHash<QByteArray, CachedPostings> postingsCache_;
    qsizetype cachedRows_ = 0;
    quint64 cacheClock_ = 0;
    void cachePostings(const QByteArray& term, CachedPostings rows);
    void clearPostingsCache();
    // Scratch of one search, kept to spare the allocations.
    std::vector<double> slotScores_;
    std::vector<quint8> slotHit_;
    std::vector<Scored> scored_;
    std::vector<std::pair<qsizetype, qint64>> termPostings_;
    std::unique_ptr<PendingPostings> pending_;
};

}  // namespace corvella
