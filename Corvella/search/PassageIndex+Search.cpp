#include "Corvella/search/PassageIndex.h"

#include "Corvella/search/SearchTerms.h"

#include <sqlite3.h>
#include <algorithm>

namespace corvella {

std::optional<QList<NoteChunk>> PassageIndex::search(const QList<Note>& notes, const QString& question, qsizetype limit,
                                                     std::optional<qsizetype> perNote) {
    if (notes.isEmpty()) return QList<NoteChunk>{};
    QStringList terms = searchTerms(question);
    terms.removeDuplicates();
    std::sort(terms.begin(), terms.end());
    if (terms.isEmpty()) return leadingChunks(notes, limit, perNote);
    try {
        sync(notes);
        if (entries_.isEmpty()) return QList<NoteChunk>{};
        if (totalLength_ < 1) return leadingChunks(notes, limit, perNote);
        const double n = double(entries_.size());
        const double averageLength = double(totalLength_) / n;
        QHash<qint64, double> scores;
        for (const QString& term : terms) {
            const QList<Posting> found = postings(term);
            if (found.isEmpty()) continue;
            const double idf = relevanceIDF(n, double(found.size()));
            for (const Posting& p : found)
                scores[p.chunk] += relevanceShare(double(p.count), idf, double(p.length), averageLength);
        }
        if (scores.isEmpty()) return leadingChunks(notes, limit, perNote);
        return passages(scores, notes, limit, perNote);
    } catch (const std::exception& error) {
        discard(QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

QList<NoteChunk> PassageIndex::passages(const QHash<qint64, double>& scores, const QList<Note>& notes, qsizetype limit,
                                        std::optional<qsizetype> perNote) {
    QHash<QUuid, qsizetype> position;
    position.reserve(notes.size());
    for (qsizetype i = 0; i < notes.size(); ++i)
        if (!position.contains(notes[i].id)) position.insert(notes[i].id, i);
    struct Candidate {
        qint64 chunk;
        double score;
        qsizetype note;
        qint64 ordinal;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(scores.size());
    for (auto it = scores.cbegin(); it != scores.cend(); ++it) {
        const auto entry = entries_.constFind(it.key());
        if (entry == entries_.cend()) continue;
        const auto at = position.constFind(entry->note);
        if (at == position.cend()) continue;
        candidates.push_back({it.key(), it.value(), *at, entry->ordinal});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.score != b.score) return a.score > b.score;
        if (a.note != b.note) return a.note < b.note;
        return a.ordinal < b.ordinal;
    });
    QList<NoteChunk> taken;
    QHash<qsizetype, qsizetype> perNoteCount;
    for (const Candidate& c : candidates) {
        if (taken.size() >= limit) break;
        qsizetype& count = perNoteCount[c.note];
        if (perNote && count >= *perNote) continue;
        ++count;
        const auto [text, isSummary] = chunkText(c.chunk);
        const Note& note = notes[c.note];
        taken.append({note.id, note.title, note.createdAt, c.ordinal, isSummary, text});
    }
    return taken;
}

QList<PassageIndex::Posting> PassageIndex::postings(const QString& term) {
    SQLiteConnection& c = live();
    sqlite3_stmt* s = c.prepare("SELECT chunk, count FROM postings WHERE term = ?");
    c.bind(s, 1, term);
    QList<Posting> found;
    int result;
    while ((result = sqlite3_step(s)) == SQLITE_ROW) {
        const qint64 chunk = sqlite3_column_int64(s, 0);
        const auto entry = entries_.constFind(chunk);
        if (entry == entries_.cend()) continue;
        found.append({chunk, sqlite3_column_int64(s, 1), entry->length});
    }
    c.finish(s, result);
    return found;
}

std::pair<QString, bool> PassageIndex::chunkText(qint64 chunk) {
    SQLiteConnection& c = live();
    sqlite3_stmt* s = c.prepare("SELECT text, summary FROM chunks WHERE id = ?");
    c.bind(s, 1, chunk);
    std::optional<std::pair<QString, bool>> row;
    int result;
    while ((result = sqlite3_step(s)) == SQLITE_ROW) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, 0));
        const int size = sqlite3_column_bytes(s, 0);
        QString text = QString::fromUtf8(bytes, size);
        // Bytes that are not UTF-8 give an empty text.
        if (text.contains(QChar::ReplacementCharacter) && !QByteArrayView(bytes, size).isValidUtf8()) text.clear();
        row.emplace(std::move(text), sqlite3_column_int64(s, 1) != 0);
    }
    c.finish(s, result);
    if (!row) throw IndexError(IndexErrorKind::missing, QStringLiteral("missing"));
    return *row;
}

}  // namespace corvella
