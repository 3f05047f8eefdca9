#include "Corvella/search/PassageIndex.h"

#include "Corvella/search/SearchTerms.h"

#include <sqlite3.h>
#include <algorithm>

namespace corvella {

namespace {

// The first position at or after `from` whose id is not below `id`: doubling steps, then halving,
// so both long runs of postings and a few scattered ones cost little.
qsizetype seekSlot(const std::vector<qint64>& ids, qsizetype from, qint64 id) {
    const qsizetype n = qsizetype(ids.size());
    qsizetype low = from, high = from, step = 1;
    while (high < n && ids[size_t(high)] < id) {
        low = high + 1;
        high += step;
        step *= 2;
    }
    return std::lower_bound(ids.begin() + low, ids.begin() + std::min(high, n), id) - ids.begin();
}

}  // namespace

void PassageIndex::addSlot(qint64 chunk, qint64 length) {
    // Row ids only grow, so this is an append except for rows read back out of order.
    if (slotIds_.empty() || slotIds_.back() < chunk) {
        slotIds_.push_back(chunk);
        slotLengths_.push_back(length);
        return;
    }
    const auto at = std::lower_bound(slotIds_.begin(), slotIds_.end(), chunk);
    const auto offset = at - slotIds_.begin();
    if (at != slotIds_.end() && *at == chunk) {
        if (slotLengths_[size_t(offset)] < 0) --deadSlots_;
        slotLengths_[size_t(offset)] = length;
        return;
    }
    slotIds_.insert(at, chunk);
    slotLengths_.insert(slotLengths_.begin() + offset, length);
}

void PassageIndex::dropSlot(qint64 chunk) {
    const auto at = std::lower_bound(slotIds_.begin(), slotIds_.end(), chunk);
    if (at == slotIds_.end() || *at != chunk) return;
    qint64& length = slotLengths_[size_t(at - slotIds_.begin())];
    if (length < 0) return;
    length = -1;
    // Compacted once half are dead, so walks stay short and the cost is spread over the deletes.
    if (++deadSlots_ <= qsizetype(slotIds_.size()) / 2) return;
    size_t kept = 0;
    for (size_t i = 0; i < slotIds_.size(); ++i) {
        if (slotLengths_[i] < 0) continue;
        slotIds_[kept] = slotIds_[i];
        slotLengths_[kept] = slotLengths_[i];
        ++kept;
    }
    slotIds_.resize(kept);
    slotLengths_.resize(kept);
    deadSlots_ = 0;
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
        slotScores_.assign(slotIds_.size(), 0.0);
        slotHit_.assign(slotIds_.size(), 0);
        scored_.clear();
        for (const QString& term : terms) {
            termPostings_.clear();
            readPostings(term, [this](qsizetype slot, qint64 count) { termPostings_.emplace_back(slot, count); });
            if (termPostings_.empty()) continue;
            const double idf = relevanceIDF(n, double(termPostings_.size()));
            for (const auto& [slot, count] : termPostings_) {
                if (!slotHit_[size_t(slot)]) {
                    slotHit_[size_t(slot)] = 1;
                    scored_.push_back({0, slot});
                }
                slotScores_[size_t(slot)] +=
                    relevanceShare(double(count), idf, double(slotLengths_[size_t(slot)]), averageLength);
            }
        }
        if (scored_.empty()) return leadingChunks(notes, limit, perNote);
        for (Scored& s : scored_) s.score = slotScores_[size_t(s.slot)];
        return passages(scored_, notes, limit, perNote);
    } catch (const std::exception& error) {
        discard(QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

QList<NoteChunk> PassageIndex::passages(std::vector<Scored>& scored, const QList<Note>& notes, qsizetype limit,
                                        std::optional<qsizetype> perNote) {
    struct Candidate {
        qint64 chunk;
        qsizetype note;
        qint64 ordinal;
    };
    // Only the few best are needed: a heap by score, each run of equal scores then ordered by note
    // position and ordinal, which gives the order of a full sort.
    const auto byScore = [](const Scored& a, const Scored& b) { return a.score < b.score; };
    std::make_heap(scored.begin(), scored.end(), byScore);
    auto end = scored.end();
    std::vector<Candidate> group;
    QList<NoteChunk> taken;
    QHash<qsizetype, qsizetype> perNoteCount;
    while (taken.size() < limit && end != scored.begin()) {
        const double score = scored.front().score;
        group.clear();
        while (end != scored.begin() && scored.front().score == score) {
            std::pop_heap(scored.begin(), end, byScore);
            --end;
            const qint64 chunk = slotIds_[size_t(end->slot)];
            const auto entry = entries_.constFind(chunk);
            if (entry == entries_.cend()) continue;
            const auto at = positions_.constFind(entry->note);
            if (at == positions_.cend()) continue;
            group.push_back({chunk, *at, entry->ordinal});
        }
        std::sort(group.begin(), group.end(), [](const Candidate& a, const Candidate& b) {
            return a.note != b.note ? a.note < b.note : a.ordinal < b.ordinal;
        });
        for (const Candidate& c : group) {
            if (taken.size() >= limit) break;
            qsizetype& count = perNoteCount[c.note];
            if (perNote && count >= *perNote) continue;
            ++count;
            const auto [text, isSummary] = chunkText(c.chunk);
            const Note& note = notes[c.note];
            taken.append({note.id, note.title, note.createdAt, c.ordinal, isSummary, text});
        }
    }
    return taken;
}

namespace {

// Terms with fewer rows are cheap enough to read each time.
constexpr qsizetype cacheMinimumRows = 64;
// About 16 bytes a row: at most some 32 MB held.
constexpr qsizetype cacheRowLimit = 2'000'000;

}  // namespace

void PassageIndex::clearPostingsCache() {
    postingsCache_.clear();
    cachedRows_ = 0;
}

void PassageIndex::cachePostings(const QByteArray& term, CachedPostings rows) {
    const auto size = qsizetype(rows.chunks.size());
    if (size < cacheMinimumRows || size > cacheRowLimit / 4) return;
    while (cachedRows_ + size > cacheRowLimit && !postingsCache_.isEmpty()) {
        auto oldest = postingsCache_.begin();
        for (auto it = postingsCache_.begin(); it != postingsCache_.end(); ++it)
            if (it->used < oldest->used) oldest = it;
        cachedRows_ -= qsizetype(oldest->chunks.size());
        postingsCache_.erase(oldest);
    }
    rows.used = ++cacheClock_;
    cachedRows_ += size;
    postingsCache_.insert(term, std::move(rows));
}

template <typename Row>
void PassageIndex::readPostings(const QString& term, Row&& row) {
    SQLiteConnection& c = live();
    qsizetype cursor = 0;
    qint64 previous = 0;
    const auto offer = [&](qint64 chunk, qint64 count) {
        // Rows come in key order; should one not, the walk starts over.
        if (chunk < previous) cursor = 0;
        previous = chunk;
        cursor = seekSlot(slotIds_, cursor, chunk);
        if (cursor == qsizetype(slotIds_.size()) || slotIds_[size_t(cursor)] != chunk) return;
        if (slotLengths_[size_t(cursor)] < 0) return;
        row(cursor, count);
    };
    const QByteArray key = term.toUtf8();
    const auto cached = postingsCache_.find(key);
    if (cached != postingsCache_.end()) {
        cached->used = ++cacheClock_;
        for (size_t i = 0; i < cached->chunks.size(); ++i) offer(cached->chunks[i], cached->counts[i]);
        return;
    }
    sqlite3_stmt* s = c.prepare("SELECT chunk, count FROM postings WHERE term = ?");
    c.bind(s, 1, term);
    CachedPostings rows;
    int result;
    while ((result = sqlite3_step(s)) == SQLITE_ROW) {
        const qint64 chunk = sqlite3_column_int64(s, 0);
        const qint64 count = sqlite3_column_int64(s, 1);
        rows.chunks.push_back(chunk);
        rows.counts.push_back(count);
        offer(chunk, count);
    }
    c.finish(s, result);
    if (std::is_sorted(rows.chunks.begin(), rows.chunks.end())) cachePostings(key, std::move(rows));
}

QList<PassageIndex::Posting> PassageIndex::postings(const QString& term) {
    QList<Posting> found;
    readPostings(term, [&](qsizetype slot, qint64 count) {
        found.append({slotIds_[size_t(slot)], count, slotLengths_[size_t(slot)]});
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
