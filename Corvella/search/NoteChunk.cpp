#include "Corvella/search/NoteChunk.h"

#include "Corvella/search/SearchTerms.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace corvella {

namespace {

void appendPieces(QList<NoteChunk>& chunks, const Note& note, const QString& text, const std::atomic<bool>* stop) {
    for (const QString& piece : splitIntoChunks(text, noteChunkSize, stop)) {
        const QString trimmed = piece.trimmed();
        if (trimmed.isEmpty()) continue;
        chunks.append({note.id, note.title, note.createdAt, chunks.size(), false, trimmed});
    }
}

}  // namespace

QList<NoteChunk> noteChunks(const Note& note, const std::atomic<bool>* stop) {
    QList<NoteChunk> chunks;
    if (note.summary) {
        const QString summary = note.summary->plainText().trimmed();
        if (!summary.isEmpty()) chunks.append({note.id, note.title, note.createdAt, 0, true, summary});
    }
    appendPieces(chunks, note, note.fullText(), stop);
    if (note.source && note.source->extractedText) appendPieces(chunks, note, *note.source->extractedText, stop);
    return chunks;
}

QString chunkDocument(const NoteChunk& chunk) {
    return chunk.title + u' ' + chunk.text;
}

QStringList chunkTerms(const NoteChunk& chunk) {
    return searchTerms(chunkDocument(chunk));
}

std::vector<std::pair<qsizetype, double>> rankByRelevance(const std::vector<QStringList>& documents,
                                                          const QStringList& query) {
    std::vector<std::pair<qsizetype, double>> ranked;
    QStringList terms = query;
    terms.removeDuplicates();
    std::sort(terms.begin(), terms.end());
    qint64 totalLength = 0;
    for (const QStringList& d : documents) totalLength += d.size();
    if (documents.empty() || totalLength <= 0 || terms.isEmpty()) return ranked;

    // Only the query's terms matter: count those per document, then their document frequencies.
    QHash<QString, qsizetype> slot;
    for (qsizetype i = 0; i < terms.size(); ++i) slot.insert(terms[i], i);
    const qsizetype width = terms.size();
    std::vector<int> counts(documents.size() * width, 0);
    std::vector<qint64> frequency(width, 0);
    for (size_t d = 0; d < documents.size(); ++d) {
        int* row = counts.data() + d * width;
        for (const QString& term : documents[d]) {
            const auto found = slot.constFind(term);
            if (found != slot.cend()) ++row[*found];
        }
        for (qsizetype t = 0; t < width; ++t)
            if (row[t] > 0) ++frequency[t];
    }
    const double n = double(documents.size());
    const double averageLength = double(totalLength) / n;
    std::vector<double> idf(width);
    for (qsizetype t = 0; t < width; ++t) idf[t] = relevanceIDF(n, double(frequency[t]));
    for (size_t d = 0; d < documents.size(); ++d) {
        const int* row = counts.data() + d * width;
        const double norm = relevanceLengthNorm(double(documents[d].size()), averageLength);
        double score = 0;
        for (qsizetype t = 0; t < width; ++t)
            if (row[t] > 0) score += relevanceShare(row[t], idf[t], norm);
        if (score > 0) ranked.emplace_back(qsizetype(d), score);
    }
    return ranked;
}

QList<NoteChunk> leadingChunks(const QList<Note>& notes, qsizetype limit, std::optional<qsizetype> perNote) {
    const qsizetype cap = perNote.value_or(limit);
    QList<NoteChunk> taken;
    for (const Note& note : notes) {
        if (taken.size() >= limit) break;
        const QList<NoteChunk> chunks = noteChunks(note);
        const qsizetype room = std::min(cap, limit - taken.size());
        taken.append(chunks.mid(0, std::min(room, chunks.size())));
    }
    return taken;
}

QList<NoteChunk> capChunks(const QList<NoteChunk>& ranked, qsizetype limit, std::optional<qsizetype> perNote) {
    if (!perNote) return ranked.mid(0, std::min(limit, ranked.size()));
    QList<NoteChunk> taken;
    QHash<QUuid, qsizetype> perNoteCount;
    for (const NoteChunk& chunk : ranked) {
        if (taken.size() >= limit) break;
        qsizetype& count = perNoteCount[chunk.noteID];
        if (count >= *perNote) continue;
        ++count;
        taken.append(chunk);
    }
    return taken;
}

QList<NoteChunk> chooseChunksForQuestion(const QList<Note>& notes, const QString& question, qsizetype limit,
                                         std::optional<qsizetype> perNote) {
    const QStringList query = searchTerms(question);
    if (query.isEmpty()) return leadingChunks(notes, limit, perNote);
    QList<NoteChunk> chunks;
    for (const Note& note : notes) chunks.append(noteChunks(note));
    if (chunks.isEmpty()) return {};
    std::vector<QStringList> documents;
    documents.reserve(chunks.size());
    for (const NoteChunk& chunk : chunks) documents.push_back(chunkTerms(chunk));
    auto scored = rankByRelevance(documents, query);
    if (scored.empty()) return leadingChunks(notes, limit, perNote);
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QList<NoteChunk> ranked;
    ranked.reserve(qsizetype(scored.size()));
    for (const auto& [index, score] : scored) ranked.append(chunks[index]);
    return capChunks(ranked, limit, perNote);
}

}  // namespace corvella
