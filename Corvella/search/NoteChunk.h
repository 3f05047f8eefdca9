#pragma once

#include "Corvella/notes/Note.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <atomic>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace corvella {

// A passage of a note that questions are answered from.
struct NoteChunk {
    QUuid noteID;
    QString title;
    QDateTime createdAt;
    qint64 ordinal = 0;
    bool isSummary = false;
    QString text;

    bool operator==(const NoteChunk&) const = default;
};

inline constexpr qsizetype noteChunkSize = 900;

// The summary chunk (never cut) first, then the full text and the extracted text cut at 900 characters.
// Once `stop` turns true, the chunks cut so far.
QList<NoteChunk> noteChunks(const Note& note, const std::atomic<bool>* stop = nullptr);
// What a chunk is indexed and ranked by: its title, a blank and its text.
QString chunkDocument(const NoteChunk& chunk);
// The search terms of that document.
QStringList chunkTerms(const NoteChunk& chunk);

// BM25 (k1 1.2, b 0.75): one document's share for one query term. Both the index and the in-memory
// ranking go through these three, so their scores agree to the last bit; the length part is its own
// step so that a document's can be worked out once and kept.
inline double relevanceIDF(double documents, double frequency) {
    return std::log((documents - frequency + 0.5) / (frequency + 0.5) + 1);
}
inline double relevanceLengthNorm(double length, double averageLength) {
    return (0.75 * length / averageLength + 0.25) * 1.2;
}
inline double relevanceShare(double count, double idf, double lengthNorm) {
    return count * 2.2 * idf / (lengthNorm + count);
}

// Scores above 0, in document order; the query's terms are summed in ascending text order.
std::vector<std::pair<qsizetype, double>> rankByRelevance(const std::vector<QStringList>& documents,
                                                          const QStringList& query);

// The chunks a question is answered from, ranked in memory.
QList<NoteChunk> chooseChunksForQuestion(const QList<Note>& notes, const QString& question, qsizetype limit,
                                         std::optional<qsizetype> perNote);
// The first chunks of each note in order, until `limit`; notes past the limit are not chunked.
QList<NoteChunk> leadingChunks(const QList<Note>& notes, qsizetype limit, std::optional<qsizetype> perNote);
// The ranked chunks within the total limit and the per-note cap, in ranked order.
QList<NoteChunk> capChunks(const QList<NoteChunk>& ranked, qsizetype limit, std::optional<qsizetype> perNote);

}  // namespace corvella
