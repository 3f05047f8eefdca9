#include "Corvella/search/PassageIndex.h"

#include "Corvella/search/PostingRows.h"
#include "Corvella/search/SearchTerms.h"

#include <sqlite3.h>
#include <algorithm>

namespace corvella {

qsizetype PassageIndex::slotAtOrAfter(qsizetype from, qint64 chunk) const {
    // Doubling steps, then halving: both long runs of postings and a few scattered ones cost little.
    const qsizetype n = qsizetype(slotIds_.size());
    qsizetype low = from, high = from, step = 1;
    while (high < n && slotIds_[size_t(high)] < chunk) {
        low = high + 1;
        high += step;
        step *= 2;
    }
    return std::lower_bound(slotIds_.begin() + low, slotIds_.begin() + std::min(high, n), chunk) - slotIds_.begin();
}

void PassageIndex::addSlot(qint64 chunk, qint64 length) {
    // Slots index the postings in memory, so one put in the middle would shift all behind it.
    if (!slotIds_.empty() && slotIds_.back() >= chunk)
        throw IndexError(IndexErrorKind::sqlite, QStringLiteral("chunk row ids out of order"));
    slotIds_.push_back(chunk);
    slotLengths_.push_back(length);
    normsInStep_ = false;
}

void PassageIndex::dropSlot(qint64 chunk) {
    const auto at = std::lower_bound(slotIds_.begin(), slotIds_.end(), chunk);
    if (at == slotIds_.end() || *at != chunk) return;
    qint64& length = slotLengths_[size_t(at - slotIds_.begin())];
    if (length < 0) return;
    length = -1;
    ++deadSlots_;
    ++rowsVersion_;
    normsInStep_ = false;
}

void PassageIndex::compactSlots() {
    if (deadSlots_ == 0 || deadSlots_ <= (qsizetype(slotIds_.size()) - deadSlots_) / 4) return;
    constexpr quint32 gone = std::numeric_limits<quint32>::max();
    std::vector<quint32> moved(slotIds_.size(), gone);
    size_t kept = 0;
    for (size_t i = 0; i < slotIds_.size(); ++i) {
        if (slotLengths_[i] < 0) continue;
        moved[i] = quint32(kept);
        slotIds_[kept] = slotIds_[i];
        slotLengths_[kept] = slotLengths_[i];
        ++kept;
    }
    slotIds_.resize(kept);
    slotLengths_.resize(kept);
    deadSlots_ = 0;
    ++rowsVersion_;
    termRowCount_ = 0;
    std::vector<quint8> squeezed;
    for (auto it = termRows_.begin(); it != termRows_.end();) {
        TermRows& rows = *it;
        squeezed.clear();
        quint32 last = 0;
        qsizetype out = 0;
        PostingRows::forEach(rows.bytes, rows.rows, 0, [&](quint64 slot, quint64 count) {
            const quint32 now = moved[slot];
            if (now == gone) return;
            PostingRows::append(squeezed, now - last);
            PostingRows::append(squeezed, count);
            last = now;
            ++out;
        });
        if (out == 0) {
            it = termRows_.erase(it);
            continue;
        }
        rows.bytes = std::vector<quint8>(squeezed.begin(), squeezed.end());
        rows.lastSlot = last;
        rows.rows = out;
        termRowCount_ += out;
        ++it;
    }
    normsInStep_ = false;
}

void PassageIndex::appendRow(TermRows& rows, quint32 slot, qint64 count) {
    ++rowsVersion_;
    PostingRows::append(rows.bytes, slot - rows.lastSlot, quint64(count));
    rows.lastSlot = slot;
    ++rows.rows;
    ++termRowCount_;
}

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
        const size_t slotCount = slotIds_.size();
        if (!normsInStep_ || normsAverage_ != averageLength) {
            slotNorms_.resize(slotCount);
            for (size_t i = 0; i < slotCount; ++i)
                slotNorms_[i] = relevanceLengthNorm(double(std::max<qint64>(slotLengths_[i], 0)), averageLength);
            normsAverage_ = averageLength;
            normsInStep_ = true;
        }
        slotScores_.assign(slotCount, 0.0);
        bool anyScore = false;
        for (const QString& term : terms) {
            const auto found = termRows_.find(term.toUtf8());
            if (found == termRows_.end()) continue;
            TermRows& rows = *found;
            qsizetype frequency = rows.rows;
            if (deadSlots_ > 0) {
                // Counted again only after a change: common terms come back question after question.
                if (rows.liveRowsVersion != rowsVersion_) {
                    rows.liveRows = 0;
                    PostingRows::forEach(rows.bytes, rows.rows, 0,
                                         [&](quint64 slot, quint64) { rows.liveRows += slotLengths_[slot] >= 0; });
                    rows.liveRowsVersion = rowsVersion_;
                }
                frequency = rows.liveRows;
            }
            if (frequency == 0) continue;
            anyScore = true;
            const double idf = relevanceIDF(n, double(frequency));
            // Dead slots score too, to keep this loop free of branches; their scores are never read.
            double* scores = slotScores_.data();
            const double* norms = slotNorms_.data();
            PostingRows::forEach(rows.bytes, rows.rows, 0, [&](quint64 slot, quint64 count) {
                scores[slot] += relevanceShare(double(count), idf, norms[slot]);
            });
        }
        if (!anyScore) return leadingChunks(notes, limit, perNote);
        return passages(notes, limit, perNote);
    } catch (const IndexError& error) {
        if (error.kind() != IndexErrorKind::stopped) discard(QString::fromUtf8(error.what()));
        return std::nullopt;
    } catch (const std::exception& error) {
        discard(QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

QList<NoteChunk> PassageIndex::passages(const QList<Note>& notes, qsizetype limit, std::optional<qsizetype> perNote) {
    struct Candidate {
        double score;
        qsizetype note;
        qint64 ordinal;
        qint64 chunk;
    };
    if (limit <= 0) return {};
    const size_t slotCount = slotIds_.size();
    const double* scores = slotScores_.data();
    const auto scoredAndLive = [&](size_t slot) { return scores[slot] > 0 && slotLengths_[slot] >= 0; };
    std::vector<Candidate> candidates;
    std::vector<const Candidate*> chosen;
    QHash<qsizetype, qsizetype> perNoteCount;
    // Only the few best are needed: the best `wanted` scores are found with a small heap, then every
    // chunk scoring at least the last of them (equal ones past the cut too) is sorted in full, which
    // is the head of a full sort. Should the per-note cap leave the head short of the limit, a
    // longer head is taken.
    size_t wanted = size_t(std::max<qsizetype>(limit * 2, 64));
    for (;;) {
        std::vector<double>& best = bestScores_;  // a min-heap
        best.clear();
        for (size_t i = 0; i < slotCount; ++i) {
            if (best.size() == wanted && scores[i] <= best.front()) continue;
            if (!scoredAndLive(i)) continue;
            if (best.size() == wanted) {
                std::pop_heap(best.begin(), best.end(), std::greater<>());
                best.back() = scores[i];
            } else {
                best.push_back(scores[i]);
            }
            std::push_heap(best.begin(), best.end(), std::greater<>());
        }
        const bool everything = best.size() < wanted;
        const double boundary = everything ? 0 : best.front();
        candidates.clear();
        for (size_t i = 0; i < slotCount; ++i) {
            if (scores[i] < boundary || !scoredAndLive(i)) continue;
            const qint64 chunk = slotIds_[i];
            const auto entry = entries_.constFind(chunk);
            if (entry == entries_.cend()) continue;
            const auto at = positions_.constFind(entry->note);
            if (at == positions_.cend()) continue;
            candidates.push_back({scores[i], *at, entry->ordinal, chunk});
        }
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            if (a.score != b.score) return a.score > b.score;
            return a.note != b.note ? a.note < b.note : a.ordinal < b.ordinal;
        });
        chosen.clear();
        perNoteCount.clear();
        for (const Candidate& c : candidates) {
            if (qsizetype(chosen.size()) >= limit) break;
            qsizetype& count = perNoteCount[c.note];
            if (perNote && count >= *perNote) continue;
            ++count;
            chosen.push_back(&c);
        }
        if (qsizetype(chosen.size()) >= limit || everything) break;
        wanted *= 4;
    }
    QList<NoteChunk> taken;
    taken.reserve(qsizetype(chosen.size()));
    for (const Candidate* c : chosen) {
        const auto [text, isSummary] = chunkText(c->chunk);
        const Note& note = notes[c->note];
        taken.append({note.id, note.title, note.createdAt, c->ordinal, isSummary, text});
    }
    return taken;
}

QList<PassageIndex::Posting> PassageIndex::postings(const QString& term) {
    live();
    QList<Posting> found;
    const auto rows = termRows_.constFind(term.toUtf8());
    if (rows == termRows_.cend()) return found;
    PostingRows::forEach(rows->bytes, rows->rows, 0, [&](quint64 slot, quint64 count) {
        if (slotLengths_[slot] >= 0) found.append({slotIds_[slot], qint64(count), slotLengths_[slot]});
    });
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
