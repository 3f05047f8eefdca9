#include "Corvella/search/PassageIndex.h"

#include "Corvella/notes/SharedBuffers.h"

#include <sqlite3.h>
#include <algorithm>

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

const QString& PassageIndex::currentStamp(const Note& note) {
    auto memo = stampMemo_.find(note.id);
    if (memo != stampMemo_.end() && unchangedForStamp(memo->parts, note)) return memo->stamp;
    memo = stampMemo_.insert(note.id, StampMemo{note, stamp(note)});
    return memo->stamp;
}

void PassageIndex::sync(const QList<Note>& notes) {
    open();
    positions_.clear();
    positions_.reserve(notes.size());
    QList<const Note*> changed;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const Note& note = notes[i];
        if (positions_.contains(note.id)) continue;
        positions_.insert(note.id, i);
        const auto stored = stamps_.constFind(note.id);
        if (stored == stamps_.cend() || *stored != currentStamp(note)) changed.append(&note);
    }
    QList<QUuid> removed;
    for (auto it = stamps_.cbegin(); it != stamps_.cend(); ++it)
        if (!positions_.contains(it.key())) removed.append(it.key());
    for (auto it = stampMemo_.begin(); it != stampMemo_.end();)
        it = positions_.contains(it.key()) ? std::next(it) : stampMemo_.erase(it);
    if (changed.isEmpty() && removed.isEmpty()) return;

    live().execute("BEGIN IMMEDIATE");
    try {
        for (const QUuid& id : removed) deleteNote(id);
        for (const Note* note : changed) {
            deleteNote(note->id);
            insertNote(*note);
        }
        flushPostings();
        if (deadChunks_ > entries_.size() / 4) {
            live().execute("DELETE FROM postings WHERE chunk NOT IN (SELECT id FROM chunks)");
            deadChunks_ = 0;
        }
        live().run("INSERT OR REPLACE INTO meta(key, value) VALUES ('dead', ?)", {QString::number(deadChunks_)});
        live().execute("COMMIT");
    } catch (...) {
        pendingPostings_.clear();
        if (connection_) {
            try {
                connection_->execute("ROLLBACK");
            } catch (...) {
            }
        }
        throw;
    }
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

void PassageIndex::insertNote(const Note& note) {
    const QString key = noteKey(note.id);
    QList<qint64> ids;
    for (const NoteChunk& chunk : noteChunks(note)) {
        const QStringList terms = chunkTerms(chunk);
        const qint64 length = terms.size();
        const qint64 id = live().run("INSERT INTO chunks(note, ordinal, summary, length, text) VALUES (?, ?, ?, ?, ?)",
                                     {key, chunk.ordinal, qint64(chunk.isSummary ? 1 : 0), length, chunk.text});
        QHash<QString, qint64> counts;
        for (const QString& term : terms) ++counts[term];
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            pendingPostings_.push_back({it.key().toUtf8(), id, it.value()});
        entries_.insert(id, Entry{note.id, chunk.ordinal, length});
        addSlot(id, length);
        totalLength_ += length;
        ids.append(id);
    }
    const QString noteStamp = currentStamp(note);
    live().run("INSERT OR REPLACE INTO notes(id, stamp) VALUES (?, ?)", {key, noteStamp});
    stamps_.insert(note.id, noteStamp);
    chunksByNote_.insert(note.id, ids);
    // A large first build writes in batches, keeping the sorted buffer bounded.
    if (pendingPostings_.size() >= 2'000'000) flushPostings();
}

void PassageIndex::flushPostings() {
    std::sort(pendingPostings_.begin(), pendingPostings_.end(), [](const PendingPosting& a, const PendingPosting& b) {
        const int order = a.term.compare(b.term);
        return order != 0 ? order < 0 : a.chunk < b.chunk;
    });
    SQLiteConnection& c = live();
    sqlite3_stmt* s = c.prepare("INSERT INTO postings(term, chunk, count) VALUES (?, ?, ?)");
    for (const PendingPosting& p : pendingPostings_) {
        if (sqlite3_bind_text(s, 1, p.term.constData(), int(p.term.size()), SQLITE_STATIC) != SQLITE_OK ||
            sqlite3_bind_int64(s, 2, p.chunk) != SQLITE_OK || sqlite3_bind_int64(s, 3, p.count) != SQLITE_OK)
            c.fail(s);
        if (sqlite3_step(s) != SQLITE_DONE) c.fail(s);
        sqlite3_reset(s);
    }
    // No binding may outlive the buffer it points into.
    sqlite3_clear_bindings(s);
    pendingPostings_.clear();
}

}  // namespace corvella
