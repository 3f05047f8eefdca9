#include "Corvella/search/PassageIndex.h"

#include "Corvella/search/PendingPostings.h"
#include "Corvella/search/PostingRows.h"
#include "Corvella/search/SearchTerms.h"

#include <sqlite3.h>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace corvella {

namespace {

// Mixes one more word into a print.
inline quint64 mixed(quint64 print, quint64 word) {
    print ^= word + 0x9E3779B97F4A7C15ULL + (print << 6) + (print >> 2);
    return print * 0xFF51AFD7ED558CCDULL;
}

template <typename T>
quint64 mixedBuffer(quint64 print, const T& buffer) {
    return mixed(mixed(print, quint64(quintptr(buffer.constData()))), quint64(buffer.size()));
}

template <typename T>
quint64 mixedBuffer(quint64 print, const std::optional<T>& buffer) {
    return buffer ? mixedBuffer(print, *buffer) : mixed(print, 1);
}

// Bumped with release before each batch is handed to the pool and read with acquire first thing in each
// worker: the pool's own hand-over happens inside QtCore, out of the thread checker's sight, and a worker
// reads what the batch's caller wrote (its captures, the notes).
std::atomic<quint64> batchesHandedOver{0};

// A first build writes tens of thousands of notes; their chunks are cut and tokenized by this many
// threads at a time, batch by batch, while the index's own thread writes the batch before.
// Never destroyed: made after the shared index, it would go before it at exit, while a synchronisation
// still under way (stopping at its next batch) hands it work.
QThreadPool& preparingPool() {
    static QThreadPool& pool = *new QThreadPool;
    static const bool sized = [] {
        pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}
constexpr qsizetype preparedBatch = 64;
constexpr qsizetype prefetchDistance = 8;

// Appends one block of a term's rows to the postings table.
void insertBlock(SQLiteConnection& c, const QByteArray& term, qint64 first, const std::vector<quint8>& rows) {
    sqlite3_stmt* s = c.prepare("INSERT INTO postings(term, first, rows) VALUES (?, ?, ?)");
    if (sqlite3_bind_text(s, 1, term.constData(), int(term.size()), SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_bind_int64(s, 2, first) != SQLITE_OK ||
        sqlite3_bind_blob(s, 3, rows.data(), int(rows.size()), SQLITE_STATIC) != SQLITE_OK)
        c.fail(s);
    if (sqlite3_step(s) != SQLITE_DONE) c.fail(s);
    sqlite3_reset(s);
    // No binding may outlive the buffer it points into.
    sqlite3_clear_bindings(s);
}

}  // namespace

// A note cut into chunks, each with its distinct terms and how often each occurs: the work of
// an insert that needs neither the database nor the index.
struct PreparedNote {
    struct Term {
        qint32 start;  // in `folded`
        qint32 size;
        quint32 count;
        size_t hash;  // pendingTermHash
    };
    struct Chunk {
        NoteChunk chunk;
        QString folded;
        qint64 length = 0;  // terms, repeats included
        std::vector<Term> terms;
    };
    std::vector<Chunk> chunks;
};

namespace {

void throwIfStopped(const std::atomic<bool>* stop) {
    if (stop && stop->load(std::memory_order_relaxed))
        throw IndexError(IndexErrorKind::stopped, QStringLiteral("stopped: the application is quitting"));
}

PreparedNote prepareNote(const Note& note, const std::atomic<bool>* stop) {
    PreparedNote prepared;
    // A chunk's distinct terms by hash: an open-addressed table of places in `terms`, kept per thread.
    thread_local std::vector<qint32> table;
    // Cut short by a stop, the chunks are not the note's: the stop is thrown before any is used.
    QList<NoteChunk> chunks = noteChunks(note, stop);
    for (NoteChunk& chunk : chunks) {
        throwIfStopped(stop);
        FoldedTerms found = foldedSearchTerms(chunkDocument(chunk));
        const auto* folded = reinterpret_cast<const char16_t*>(found.folded.utf16());
        const size_t size = std::bit_ceil(std::max<size_t>(16, 2 * found.spans.size()));
        table.assign(size, -1);
        std::vector<PreparedNote::Term> terms;
        for (const auto& [start, length] : found.spans) {
            const std::u16string_view text(folded + start, size_t(length));
            const size_t hash = pendingTermHash(text);
            for (size_t at = hash & (size - 1);; at = (at + 1) & (size - 1)) {
                if (table[at] < 0) {
                    table[at] = qint32(terms.size());
                    terms.push_back({start, length, 1, hash});
                    break;
                }
                PreparedNote::Term& term = terms[size_t(table[at])];
                if (term.hash == hash && std::u16string_view(folded + term.start, size_t(term.size)) == text) {
                    ++term.count;
                    break;
                }
            }
        }
        const auto length = qint64(found.spans.size());
        prepared.chunks.push_back({std::move(chunk), std::move(found.folded), length, std::move(terms)});
    }
    throwIfStopped(stop);
    return prepared;
}

}  // namespace

void PassageIndex::dropPendingPostings() {
    pending_.reset();
}

quint64 PassageIndex::identityPrint(const Note& note) {
    static_assert(sizeof(QUuid) == 2 * sizeof(quint64));
    quint64 halves[2];
    std::memcpy(halves, &note.id, sizeof halves);
    quint64 print = mixed(mixed(halves[0], halves[1]), quint64(note.updatedAt.toMSecsSinceEpoch()));
    print = mixedBuffer(mixedBuffer(mixedBuffer(print, note.title), note.body), note.transcript);
    if (note.summary) {
        const NoteSummary& summary = *note.summary;
        print = mixed(print, quint64(summary.generatedAt.toMSecsSinceEpoch()));
        print = mixedBuffer(mixedBuffer(mixedBuffer(print, summary.overview), summary.keyPoints), summary.actions);
    } else {
        print = mixed(print, 2);
    }
    if (note.source) {
        print = mixedBuffer(print, note.source->extractedText);
        if (const auto& link = note.source->link) {
            print = mixedBuffer(mixedBuffer(print, link->kind), link->title);
            print = mixedBuffer(mixedBuffer(mixedBuffer(print, link->author), link->text), link->pageText);
        } else {
            print = mixed(print, 3);
        }
    } else {
        print = mixed(print, 4);
    }
    return print;
}

void PassageIndex::sync(const QList<Note>& notes) {
    open();
    // Held here, a shared list cannot have changed: the caller's edits copy it first.
    if (memoInStep_ && notes.constData() == lastNotes_.constData() && notes.size() == lastNotes_.size()) return;
    const bool wasInStep = memoInStep_;
    memoInStep_ = false;
    QList<std::pair<const Note*, QString>> changed;
    QList<QUuid> removed;
    // The notes whose prints differ from those of the same place in the last list: the same print
    // means the same id, dates and buffers, and the last list holds those buffers, so none of them
    // can have been changed or freed and reused. One pass over a list of tens of thousands of notes
    // reads only the new notes and the prints, and finds the one an edit changed.
    std::vector<qsizetype> moved;
    const qsizetype kept = std::min(notes.size(), qsizetype(lastPrints_.size()));
    lastPrints_.resize(size_t(notes.size()));
    lastStamps_.resize(size_t(notes.size()));
    for (qsizetype i = 0; i < notes.size(); ++i) {
        // Notes are large and spread over memory: the few lines the print reads are fetched some notes
        // ahead, so that their loads overlap instead of waiting one after the other.
        if (i + prefetchDistance < notes.size()) {
            const Note& ahead = notes[i + prefetchDistance];
            __builtin_prefetch(&ahead.id);
            __builtin_prefetch(&ahead.transcript);
            // An optional's flag is its last byte.
            __builtin_prefetch(reinterpret_cast<const char*>(&ahead.summary + 1) - 1);
            __builtin_prefetch(reinterpret_cast<const char*>(&ahead.source + 1) - 1);
        }
        const quint64 print = identityPrint(notes[i]);
        if (i < kept && lastPrints_[size_t(i)] == print) continue;
        lastPrints_[size_t(i)] = print;
        moved.push_back(i);
    }
    // The same notes at the same places, as after an edit: where each note first occurs stays and
    // none is gone.
    bool inPlace = wasInStep && notes.size() == lastNotes_.size();
    for (const qsizetype i : moved) {
        if (!inPlace) break;
        if (lastNotes_[i].id != notes[i].id) inPlace = false;
    }
    for (const qsizetype i : moved) lastStamps_[size_t(i)] = stamp(notes[i]);
    if (moved.empty() && inPlace) {
        // The same notes in another list (a copy that was detached without a change): hold this
        // one, so that the next search over it compares one address instead of every note.
        replacedNotes_ = std::exchange(lastNotes_, notes);
        memoInStep_ = true;
        return;
    }
    if (inPlace) {
        for (const qsizetype i : moved) {
            const Note& note = notes[i];
            // A later listing of a note already listed counts for nothing, as below.
            if (positions_.value(note.id, -1) != i) continue;
            const QString& noteStamp = lastStamps_[size_t(i)];
            const auto stored = stamps_.constFind(note.id);
            if (stored == stamps_.cend() || *stored != noteStamp) changed.append({&note, noteStamp});
        }
        replacedNotes_ = std::exchange(lastNotes_, notes);
    } else {
        // Stamps are kept by position (an edit keeps its place) and made again only where the print
        // moved: a new list of stamps per synchronisation would fault in megabytes each time.
        positions_.clear();
        positions_.reserve(notes.size());
        for (qsizetype i = 0; i < notes.size(); ++i) {
            const Note& note = notes[i];
            if (positions_.contains(note.id)) continue;
            positions_.insert(note.id, i);
            const QString& noteStamp = lastStamps_[size_t(i)];
            const auto stored = stamps_.constFind(note.id);
            if (stored == stamps_.cend() || *stored != noteStamp) changed.append({&note, noteStamp});
        }
        replacedNotes_ = std::exchange(lastNotes_, notes);
        for (auto it = stamps_.cbegin(); it != stamps_.cend(); ++it)
            if (!positions_.contains(it.key())) removed.append(it.key());
    }
    if (changed.isEmpty() && removed.isEmpty()) {
        memoInStep_ = true;
        return;
    }

    // Many notes: 64 MB of pages for the transaction, as a first build inserts all over the notes
    // table and the chunks' note index; given back after it, since searches read little.
    const bool large = changed.size() > preparedBatch;
    if (large) live().execute("PRAGMA cache_size = -65536");
    const auto shrink = qScopeGuard([this, large] {
        if (!large || !connection_) return;
        try {
            connection_->execute("PRAGMA cache_size = -2000");
        } catch (...) {
        }
    });
    live().execute("BEGIN IMMEDIATE");
    try {
        for (const QUuid& id : removed) deleteNote(id);
        // Many notes: each batch is prepared on other threads while the one before is written, in
        // place, so that no prepared note is copied on its way to the writer.
        // The worker takes all it needs from here, not from captures: the pool's copy of a functor is
        // made after the hand-over below, where the thread checker cannot see it passed on.
        struct Preparing {
            const Note* note;
            PreparedNote prepared;
            std::atomic<qsizetype>* count;
            const std::atomic<bool>* stop;
        };
        const qsizetype total = changed.size();
        const bool ahead = total > preparedBatch;
        std::vector<Preparing> batches[2];
        // Counted with release by each worker and read with acquire before the batch is used: the
        // hand-over in our own code, not only inside the pool's.
        std::atomic<qsizetype> preparedCounts[2] = {0, 0};
        const std::atomic<bool>* stop = stop_;
        const auto prepareBatch = [&changed, total, &batches, &preparedCounts, stop](qsizetype from) {
            const qsizetype slot = (from / preparedBatch) % 2;
            std::vector<Preparing>& batch = batches[slot];
            batch.clear();
            preparedCounts[slot].store(0, std::memory_order_relaxed);
            for (qsizetype i = from; i < std::min(total, from + preparedBatch); ++i)
                batch.push_back({changed[i].first, {}, &preparedCounts[slot], stop});
            batchesHandedOver.fetch_add(1, std::memory_order_release);
            return QtConcurrent::map(&preparingPool(), batch.begin(), batch.end(), [](Preparing& p) {
                (void)batchesHandedOver.load(std::memory_order_acquire);
                // A note left unprepared fails the count check below, which a set stop flag turns into
                // the stop.
                try {
                    p.prepared = prepareNote(*p.note, p.stop);
                } catch (const IndexError&) {
                    // Not counted, yet handed back (a release adding nothing): what it read is ordered
                    // before the settling below.
                    p.count->fetch_add(0, std::memory_order_release);
                    return;
                }
                p.count->fetch_add(1, std::memory_order_release);
            });
        };
        QFuture<void> next = ahead ? prepareBatch(0) : QFuture<void>();
        // The workers read `changed` and fill `batches`: none may outlive this call, a failure included.
        const auto settle = qScopeGuard([&next, &preparedCounts] {
            next.cancel();
            next.waitForFinished();
            // The pool's own hand-over is invisible to the thread checker; this one is ours.
            for (const std::atomic<qsizetype>& count : preparedCounts) (void)count.load(std::memory_order_acquire);
        });
        for (qsizetype from = 0; from < total; from += preparedBatch) {
            std::vector<Preparing>* batch = nullptr;
            if (ahead) {
                next.waitForFinished();
                const qsizetype slot = (from / preparedBatch) % 2;
                batch = &batches[slot];
                throwIfStopped(stop);
                if (preparedCounts[slot].load(std::memory_order_acquire) != qsizetype(batch->size()))
                    throw std::runtime_error("a batch of notes was not prepared");
                next = from + preparedBatch < total ? prepareBatch(from + preparedBatch) : QFuture<void>();
            }
            for (qsizetype i = from; i < std::min(total, from + preparedBatch); ++i) {
                throwIfStopped(stop);
                const auto& [note, noteStamp] = changed[i];
                deleteNote(note->id);
                if (batch) {
                    PreparedNote prepared = std::move((*batch)[size_t(i - from)].prepared);
                    insertNote(*note, noteStamp, prepared);
                } else {
                    insertNote(*note, noteStamp, prepareNote(*note, stop));
                }
            }
        }
        flushPostings();
        dropPendingPostings();
        // Each write adds a block per term; once they far outnumber the terms, they are merged as
        // a purge merges them.
        if (deadChunks_ > entries_.size() / 4 || postingBlocks_ > 4 * termRows_.size() + 64) {
            rewritePostings();
            deadChunks_ = 0;
        }
        live().run("INSERT OR REPLACE INTO meta(key, value) VALUES ('dead', ?)", {QString::number(deadChunks_)});
        live().execute("COMMIT");
        // A first build fills the page cache; what a search reads again is little.
        sqlite3_db_release_memory(connection_->handle());
        compactSlots();
        memoInStep_ = true;
    } catch (...) {
        dropPendingPostings();
        if (connection_) {
            try {
                connection_->execute("ROLLBACK");
            } catch (...) {
            }
        }
        // What memory holds now matches no file; the rolled-back file is read again at the next open.
        if (stop_ && stop_->load()) {
            close();
            throwIfStopped(stop_);
        }
        throw;
    }
}

void PassageIndex::releaseReplacedNotes() {
    replacedNotes_ = QList<Note>();
}

void PassageIndex::deleteNote(const QUuid& id) {
    if (!stamps_.contains(id)) return;
    const QString key = noteKey(id);
    live().run("DELETE FROM chunks WHERE note = ?", {key});
    live().run("DELETE FROM notes WHERE id = ?", {key});
    for (qint64 chunk : chunksByNote_.value(id)) {
        const auto found = entries_.constFind(chunk);
        if (found != entries_.cend()) {
            totalLength_ -= found->length;
            entries_.erase(found);
        }
        dropSlot(chunk);
        ++deadChunks_;
    }
    chunksByNote_.remove(id);
    stamps_.remove(id);
}

void PassageIndex::insertNote(const Note& note, const QString& noteStamp, const PreparedNote& prepared) {
    const QString key = noteKey(note.id);
    if (!pending_) pending_ = std::make_unique<PendingPostings>();
    PendingPostings& pending = *pending_;
    QList<qint64> ids;
    for (const PreparedNote::Chunk& piece : prepared.chunks) {
        const NoteChunk& chunk = piece.chunk;
        const qint64 length = piece.length;
        const qint64 id = live().run("INSERT INTO chunks(note, ordinal, summary, length, text) VALUES (?, ?, ?, ?, ?)",
                                     {key, chunk.ordinal, qint64(chunk.isSummary ? 1 : 0), length, chunk.text});
        const auto* folded = reinterpret_cast<const char16_t*>(piece.folded.utf16());
        for (const PreparedNote::Term& term : piece.terms)
            pending.add(pending.intern({folded + term.start, size_t(term.size)}, term.hash), id, term.count);
        entries_.insert(id, Entry{note.id, chunk.ordinal, length});
        addSlot(id, length);
        totalLength_ += length;
        ids.append(id);
    }
    live().run("INSERT OR REPLACE INTO notes(id, stamp) VALUES (?, ?)", {key, noteStamp});
    stamps_.insert(note.id, noteStamp);
    chunksByNote_.insert(note.id, ids);
    if (pending.bytes >= PendingPostings::byteLimit) flushPostings();
}

void PassageIndex::flushPostings() {
    if (!pending_ || pending_->bytes == 0) return;
    PendingPostings& pending = *pending_;
    for (PendingPostings::Term& term : pending.terms) {
        if (term.rows.empty()) continue;
        insertBlock(live(), term.utf8, term.first, term.rows);
        ++postingBlocks_;
        // The new chunks were appended last, so the rows keep each term's slots ascending.
        TermRows& held = termRows_[term.utf8];
        qsizetype cursor = held.rows > 0 ? qsizetype(held.lastSlot) : 0;
        qint64 chunk = term.first, before = -1;
        const quint8* at = term.rows.data();
        const quint8* end = at + term.rows.size();
        while (at < end) {
            chunk += qint64(PostingRows::next(at));
            const auto count = qint64(PostingRows::next(at));
            // Row ids of one transaction mostly follow on without gaps, so the slot lies as far on as
            // the chunk does; searched for only when it does not.
            const qsizetype guess = before < 0 ? -1 : cursor + qsizetype(chunk - before);
            if (guess >= 0 && guess < qsizetype(slotIds_.size()) && slotIds_[size_t(guess)] == chunk)
                cursor = guess;
            else
                cursor = slotAtOrAfter(cursor, chunk);
            before = chunk;
            if (cursor == qsizetype(slotIds_.size()) || slotIds_[size_t(cursor)] != chunk)
                throw IndexError(IndexErrorKind::missing, QStringLiteral("posting without its chunk"));
            appendRow(held, quint32(cursor), count);
        }
        std::vector<quint8>().swap(term.rows);
    }
    pending.bytes = 0;
}

void PassageIndex::rewritePostings() {
    flushPostings();
    live().execute("DELETE FROM postings");
    postingBlocks_ = 0;
    std::vector<quint8> block;
    for (auto it = termRows_.cbegin(); it != termRows_.cend(); ++it) {
        const TermRows& rows = it.value();
        block.clear();
        qint64 first = 0, last = 0;
        PostingRows::forEach(rows.bytes, rows.rows, 0, [&](quint64 slot, quint64 count) {
            if (slotLengths_[slot] < 0) return;
            const qint64 chunk = slotIds_[slot];
            if (block.empty()) first = last = chunk;
            PostingRows::append(block, quint64(chunk - last));
            PostingRows::append(block, count);
            last = chunk;
        });
        if (block.empty()) continue;
        insertBlock(live(), it.key(), first, block);
        ++postingBlocks_;
    }
}

}  // namespace corvella
