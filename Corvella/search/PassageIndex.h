#pragma once

#include "Corvella/notes/Note.h"
#include "Corvella/search/NoteChunk.h"
#include "Corvella/search/SQLiteConnection.h"

#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcPassageIndex)

namespace corvella {

struct PendingPostings;
struct PreparedNote;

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
    // Modification time, title and a hash of each indexed part of a note; only ever compared with
    // stamps made here.
    static QString stamp(const Note& note);
    // How a note's id is written in the tables.
    static QString noteKey(const QUuid& id);

    void open();
    void discard(const QString& reason);
    // Lets go of the connection and everything held in memory; the file stays for the next open.
    void close();
    // Once `stop` turns true, a synchronisation under way gives up between chunks, rolls back and
    // closes, throwing IndexError(stopped) (a search answers none); the flag must outlive the index.
    void setStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
    // Brings the index in step with the notes: writes changed notes, removes missing ones; one
    // transaction, none when nothing changed.
    void sync(const QList<Note>& notes);
    // Frees the note list that the last synchronisation replaced. Freeing tens of thousands of notes
    // takes about as long as the synchronisation itself, so the owner calls this after answering.
    void releaseReplacedNotes();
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
    // Postings rows held in memory, those of deleted chunks not yet compacted away included.
    qsizetype postingRowsInMemory() const { return termRowCount_; }
    // Rows of the postings table (blocks of rows).
    qsizetype postingBlocks() const { return postingBlocks_; }
    // Rows changed through this connection since it opened; 0 when closed.
    qint64 totalChanges() const;
    SQLiteConnection* connection() const { return connection_.get(); }

private:
    // The chunks scored in `slotScores_` as passages within the limits, best first.
    QList<NoteChunk> passages(const QList<Note>& notes, qsizetype limit, std::optional<qsizetype> perNote);
    void addSlot(qint64 chunk, qint64 length);
    void dropSlot(qint64 chunk);
    // `prepared` holds the note's chunks and their terms (see prepareNote).
    void insertNote(const Note& note, const QString& noteStamp, const PreparedNote& prepared);
    void deleteNote(const QUuid& id);
    // Writes the postings gathered by `insertNote` in key order, so that the B-tree grows at its
    // edges instead of taking each posting as a random insert.
    void flushPostings();
    void dropPendingPostings();
    SQLiteConnection& live();

    // The note's id, modification date and the addresses and sizes of the buffers its stamp and
    // chunks are made from, mixed into one word.
    static quint64 identityPrint(const Note& note);

    QString file_;
    QString format_;
    std::unique_ptr<SQLiteConnection> connection_;
    QHash<QUuid, QString> stamps_;
    QHash<qint64, Entry> entries_;
    QHash<QUuid, QList<qint64>> chunksByNote_;
    qint64 totalLength_ = 0;
    qint64 deadChunks_ = 0;
    // The last synchronised list, its stamps and its notes' identity prints by position. Holding the
    // list keeps its buffers, so a matching print means unchanged content: a search over an
    // unchanged library compares prints in order (or the list's own address) instead of stamping or
    // looking up every note.
    QList<Note> lastNotes_;
    QList<Note> replacedNotes_;
    std::vector<QString> lastStamps_;
    std::vector<quint64> lastPrints_;
    bool memoInStep_ = false;
    // Where each note first occurs in the list of the last synchronisation.
    QHash<QUuid, qsizetype> positions_;
    // Chunk lengths by ascending row id, -1 once deleted. A chunk's position here is its slot: the
    // postings held in memory and a search's scores are indexed by it. Row ids only grow, so new
    // chunks are appended; dead slots are squeezed out once they pass a quarter of the live ones.
    std::vector<qint64> slotIds_;
    std::vector<qint64> slotLengths_;
    qsizetype deadSlots_ = 0;
    void compactSlots();
    // The first slot at or after `from` whose row id is not below `chunk`.
    qsizetype slotAtOrAfter(qsizetype from, qint64 chunk) const;
    // Every term's postings held in memory, read once when the index opens and kept in step by
    // each write, so that a search reads no postings from the file: by slot, in the form of
    // PostingRows. Rows of chunks deleted since the last compaction stay until it and are passed
    // over by their dead slot.
    struct TermRows {
        std::vector<quint8> bytes;
        quint32 lastSlot = 0;  // the base of the next row's distance
        qsizetype rows = 0;
        // Rows of live chunks, as counted at `rowsVersion_` = `liveRowsVersion`.
        qsizetype liveRows = 0;
        quint64 liveRowsVersion = 0;
    };
    // Changes whenever a row is added or a slot dies.
    quint64 rowsVersion_ = 1;
    QHash<QByteArray, TermRows> termRows_;
    qsizetype termRowCount_ = 0;
    // Rows of the postings table: a block per term and write, merged again by `rewritePostings`.
    qsizetype postingBlocks_ = 0;
    void appendRow(TermRows& rows, quint32 slot, qint64 count);
    // Writes every term's live rows as one block in place of all blocks, which drops the rows of
    // deleted chunks.
    void rewritePostings();
    void loadPostings();
    // Each slot's BM25 length part for the current average length; worked out again after a change.
    std::vector<double> slotNorms_;
    bool normsInStep_ = false;
    double normsAverage_ = 0;
    // Scratch of one search, kept to spare the allocations.
    std::vector<double> slotScores_;
    std::vector<double> bestScores_;
    std::unique_ptr<PendingPostings> pending_;
    const std::atomic<bool>* stop_ = nullptr;
};

}  // namespace corvella
