#include "Corvella/search/PassageIndex.h"

#include "Corvella/notes/SharedBuffers.h"
#include "Corvella/search/PendingPostings.h"
#include "Corvella/search/SearchTerms.h"

#include <sqlite3.h>
#include <algorithm>
#include <utility>

namespace corvella {

namespace {

// True only when every part the stamp reads is provably unchanged (the memo holds the old buffers).
bool unchangedForStamp(const Note& a, const Note& b) {
    return a.updatedAt == b.updatedAt && sameBuffer(a.title, b.title) && sameBuffer(a.body, b.body) &&
           sameBuffer(a.transcript, b.transcript) &&
           sameOptional(a.summary, b.summary,
                        [](const NoteSummary& x, const NoteSummary& y) {
                            return x.generatedAt == y.generatedAt && sameBuffer(x.overview, y.overview) &&
                                   sameBuffer(x.keyPoints, y.keyPoints) && sameBuffer(x.actions, y.actions);
                        }) &&
           sameOptional(a.source, b.source, [](const NoteSource& x, const NoteSource& y) {
               return sameOptional(x.extractedText, y.extractedText, sameBuffer<QString>) && x.link == y.link;
           });
}

}  // namespace

void PassageIndex::dropPendingPostings() {
    pending_.reset();
}

bool PassageIndex::matchesLastSync(const QList<Note>& notes) const {
    if (!memoInStep_ || notes.size() != lastNotes_.size()) return false;
    // Held here, a shared list cannot have changed: the caller's edits copy it first.
    if (notes.constData() == lastNotes_.constData()) return true;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const Note& before = lastNotes_[i];
        if (before.id != notes[i].id || !unchangedForStamp(before, notes[i])) return false;
    }
    return true;
}

void PassageIndex::sync(const QList<Note>& notes) {
    open();
    if (matchesLastSync(notes)) {
        // The same notes in another list (a copy that was detached without a change): hold this
        // one, so that the next search over it compares one address instead of every note.
        if (notes.constData() != lastNotes_.constData()) replacedNotes_ = std::exchange(lastNotes_, notes);
        return;
    }
    const bool wasInStep = memoInStep_;
    memoInStep_ = false;
    QList<std::pair<const Note*, QString>> changed;
    QList<QUuid> removed;
    // The same notes at the same places, as after an edit: where each note first occurs stays, none
    // is gone, and only the notes whose buffers moved need their stamps made again.
    std::vector<qsizetype> moved;
    bool inPlace = wasInStep && notes.size() == lastNotes_.size();
    for (qsizetype i = 0; inPlace && i < notes.size(); ++i) {
        if (lastNotes_[i].id != notes[i].id)
            inPlace = false;
        else if (!unchangedForStamp(lastNotes_[i], notes[i]))
            moved.push_back(i);
    }
    if (inPlace) {
        for (const qsizetype i : moved) {
            const Note& note = notes[i];
            QString& noteStamp = lastStamps_[size_t(i)];
            noteStamp = stamp(note);
            // A later listing of a note already listed counts for nothing, as below.
            if (positions_.value(note.id, -1) != i) continue;
            const auto stored = stamps_.constFind(note.id);
            if (stored == stamps_.cend() || *stored != noteStamp) changed.append({&note, noteStamp});
        }
        replacedNotes_ = std::exchange(lastNotes_, notes);
    } else {
        // Stamps are reused from the last list by position (an edit keeps its place) and updated in
        // place: a new list of stamps per synchronisation would fault in megabytes each time.
        positions_.clear();
        positions_.reserve(notes.size());
        for (qsizetype i = 0; i < notes.size(); ++i) {
            const Note& note = notes[i];
            if (size_t(i) == lastStamps_.size()) {
                lastStamps_.push_back(stamp(note));
            } else if (lastNotes_[i].id != note.id || !unchangedForStamp(lastNotes_[i], note)) {
                lastStamps_[size_t(i)] = stamp(note);
            }
            if (positions_.contains(note.id)) continue;
            positions_.insert(note.id, i);
            const QString& noteStamp = lastStamps_[size_t(i)];
            const auto stored = stamps_.constFind(note.id);
            if (stored == stamps_.cend() || *stored != noteStamp) changed.append({&note, noteStamp});
        }
        lastStamps_.resize(size_t(notes.size()));
        replacedNotes_ = std::exchange(lastNotes_, notes);
        for (auto it = stamps_.cbegin(); it != stamps_.cend(); ++it)
            if (!positions_.contains(it.key())) removed.append(it.key());
    }
    if (changed.isEmpty() && removed.isEmpty()) {
        memoInStep_ = true;
        return;
    }

    live().execute("BEGIN IMMEDIATE");
    try {
        for (const QUuid& id : removed) deleteNote(id);
        for (const auto& [note, noteStamp] : changed) {
            deleteNote(note->id);
            insertNote(*note, noteStamp);
        }
        flushPostings();
        dropPendingPostings();
        if (deadChunks_ > entries_.size() / 4) {
            live().execute("DELETE FROM postings WHERE chunk NOT IN (SELECT id FROM chunks)");
            deadChunks_ = 0;
        }
        live().run("INSERT OR REPLACE INTO meta(key, value) VALUES ('dead', ?)", {QString::number(deadChunks_)});
        live().execute("COMMIT");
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

void PassageIndex::insertNote(const Note& note, const QString& noteStamp) {
    const QString key = noteKey(note.id);
    if (!pending_) pending_ = std::make_unique<PendingPostings>();
    PendingPostings& pending = *pending_;
    QList<qint64> ids;
    for (const NoteChunk& chunk : noteChunks(note)) {
        pending.chunkTerms.clear();
        visitSearchTerms(chunkDocument(chunk),
                         [&](QStringView term) { pending.chunkTerms.push_back(pending.intern(term)); });
        const auto length = qint64(pending.chunkTerms.size());
        const qint64 id = live().run("INSERT INTO chunks(note, ordinal, summary, length, text) VALUES (?, ?, ?, ?, ?)",
                                     {key, chunk.ordinal, qint64(chunk.isSummary ? 1 : 0), length, chunk.text});
        if (!pending.fits(id)) flushPostings();
        pending.add(id);
        entries_.insert(id, Entry{note.id, chunk.ordinal, length});
        addSlot(id, length);
        totalLength_ += length;
        ids.append(id);
    }
    live().run("INSERT OR REPLACE INTO notes(id, stamp) VALUES (?, ?)", {key, noteStamp});
    stamps_.insert(note.id, noteStamp);
    chunksByNote_.insert(note.id, ids);
    if (pending.rowCount >= PendingPostings::rowLimit) flushPostings();
}

void PassageIndex::flushPostings() {
    if (!pending_ || pending_->rowCount == 0) return;
    PendingPostings& pending = *pending_;
    std::vector<quint32> order;
    for (quint32 id = 0; id < pending.terms.size(); ++id)
        if (!pending.terms[id].rows.empty()) order.push_back(id);
    std::sort(order.begin(), order.end(),
              [&](quint32 a, quint32 b) { return pending.terms[a].utf8 < pending.terms[b].utf8; });
    SQLiteConnection& c = live();
    sqlite3_stmt* s = c.prepare("INSERT INTO postings(term, chunk, count) VALUES (?, ?, ?)");
    for (const quint32 id : order) {
        PendingPostings::Term& term = pending.terms[id];
        // A reset keeps the bindings: the term is bound once for all its rows.
        if (sqlite3_bind_text(s, 1, term.utf8.constData(), int(term.utf8.size()), SQLITE_STATIC) != SQLITE_OK)
            c.fail(s);
        for (const PendingPostings::Row& row : term.rows) {
            if (sqlite3_bind_int64(s, 2, pending.base + row.chunk) != SQLITE_OK ||
                sqlite3_bind_int64(s, 3, row.count) != SQLITE_OK)
                c.fail(s);
            if (sqlite3_step(s) != SQLITE_DONE) c.fail(s);
            sqlite3_reset(s);
        }
        // The new chunks were appended last, so the rows keep each term's slots ascending.
        TermRows& held = termRows_[term.utf8];
        qsizetype cursor = 0;
        for (const PendingPostings::Row& row : term.rows) {
            const qint64 chunk = pending.base + row.chunk;
            cursor = slotAtOrAfter(cursor, chunk);
            if (cursor == qsizetype(slotIds_.size()) || slotIds_[size_t(cursor)] != chunk)
                throw IndexError(IndexErrorKind::missing, QStringLiteral("posting without its chunk"));
            appendRow(held, quint32(cursor), chunk, row.count);
        }
        std::vector<PendingPostings::Row>().swap(term.rows);
    }
    // No binding may outlive the buffer it points into.
    sqlite3_clear_bindings(s);
    pending.rowCount = 0;
}

}  // namespace corvella
