#include "Corvella/search/PassageIndex.h"

#include "Corvella/notes/SharedBuffers.h"

#include <QSet>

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
    QSet<QUuid> seen;
    seen.reserve(notes.size());
    QList<const Note*> changed;
    for (const Note& note : notes) {
        if (seen.contains(note.id)) continue;
        seen.insert(note.id);
        const auto stored = stamps_.constFind(note.id);
        if (stored == stamps_.cend() || *stored != currentStamp(note)) changed.append(&note);
    }
    QList<QUuid> removed;
    for (auto it = stamps_.cbegin(); it != stamps_.cend(); ++it)
        if (!seen.contains(it.key())) removed.append(it.key());
    for (auto it = stampMemo_.begin(); it != stampMemo_.end();)
        it = seen.contains(it.key()) ? std::next(it) : stampMemo_.erase(it);
    if (changed.isEmpty() && removed.isEmpty()) return;

    live().execute("BEGIN IMMEDIATE");
    try {
        for (const QUuid& id : removed) deleteNote(id);
        for (const Note* note : changed) {
            deleteNote(note->id);
            insertNote(*note);
        }
        if (deadChunks_ > entries_.size() / 4) {
            live().execute("DELETE FROM postings WHERE chunk NOT IN (SELECT id FROM chunks)");
            deadChunks_ = 0;
        }
        live().run("INSERT OR REPLACE INTO meta(key, value) VALUES ('dead', ?)", {QString::number(deadChunks_)});
        live().execute("COMMIT");
    } catch (...) {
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
            live().run("INSERT INTO postings(term, chunk, count) VALUES (?, ?, ?)", {it.key(), id, it.value()});
        entries_.insert(id, Entry{note.id, chunk.ordinal, length});
        totalLength_ += length;
        ids.append(id);
    }
    const QString noteStamp = currentStamp(note);
    live().run("INSERT OR REPLACE INTO notes(id, stamp) VALUES (?, ?)", {key, noteStamp});
    stamps_.insert(note.id, noteStamp);
    chunksByNote_.insert(note.id, ids);
}

}  // namespace corvella
