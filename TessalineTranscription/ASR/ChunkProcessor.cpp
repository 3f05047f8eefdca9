#include "TessalineTranscription/ASR/ChunkProcessor.h"

#include "TessalineTranscription/ASR/ASRConstants.h"

#include <QChar>
#include <algorithm>
#include <cmath>
#include <map>

namespace tessaline {
namespace {

constexpr int64_t kEncoderFrame = ASRConstants::samplesPerEncoderFrame;
constexpr int64_t kWindow = ASRConstants::maxModelSamples;

int64_t floorToFrame(int64_t samples) {
    return (samples / kEncoderFrame) * kEncoderFrame;
}

bool isPunctuationOrSymbol(char32_t c) {
    switch (QChar::category(c)) {
        case QChar::Punctuation_Connector:
        case QChar::Punctuation_Dash:
        case QChar::Punctuation_Open:
        case QChar::Punctuation_Close:
        case QChar::Punctuation_InitialQuote:
        case QChar::Punctuation_FinalQuote:
        case QChar::Punctuation_Other:
        case QChar::Symbol_Math:
        case QChar::Symbol_Currency:
        case QChar::Symbol_Modifier:
        case QChar::Symbol_Other:
            return true;
        default:
            return false;
    }
}

}  // namespace

double ChunkProcessor::overlapWindowSeconds() const {
    const double tenth = 0.1 * static_cast<double>(totalSamples) / static_cast<double>(sampleRate);
    return std::min(overlapSeconds, std::max(0.5, tenth));
}

std::vector<ChunkProcessor::ChunkPlan> ChunkProcessor::makePlans() const {
    std::vector<ChunkPlan> plans;
    if (totalSamples <= 0) return plans;
    const int64_t chunkLength = floorToFrame(std::max<int64_t>(239840 - melContextSamples, kEncoderFrame));
    const int64_t largestOverlap = chunkLength / 2;
    int64_t overlap = static_cast<int64_t>(overlapWindowSeconds() * static_cast<double>(sampleRate));
    overlap = floorToFrame(std::min(overlap, largestOverlap));
    const int64_t stride = floorToFrame(std::max(chunkLength - overlap, kEncoderFrame));

    int64_t start = 0;
    while (true) {
        const int64_t end = std::min(start + chunkLength, totalSamples);
        if (start >= end) break;
        const bool last = start + chunkLength >= totalSamples;
        plans.push_back({start, end, last, plans.empty() ? 0 : melContextSamples});
        if (last) break;
        start += stride;
        if (start >= totalSamples) break;
    }
    return plans;
}

std::optional<ChunkProcessor::PreparedChunk> ChunkProcessor::prepareChunk(const ChunkPlan& plan) const {
    const int64_t sliceStart = plan.chunkStart - plan.contextSamples;
    const int64_t originalLength = plan.chunkEnd - sliceStart;
    if (originalLength <= 0) return std::nullopt;
    PreparedChunk chunk;
    // Rounded up to whole encoder frames, never to a whole window: the last chunk is often short.
    const int64_t frames = (originalLength + kEncoderFrame - 1) / kEncoderFrame;
    chunk.padded.assign(static_cast<size_t>(std::min(frames * kEncoderFrame, std::max(originalLength, kWindow))), 0.0f);
    const auto available = static_cast<int64_t>(samples.size());
    for (int64_t i = 0; i < originalLength; ++i) {
        const int64_t source = std::max<int64_t>(sliceStart, 0) + i;
        if (source >= available) break;
        chunk.padded[static_cast<size_t>(i)] = samples[static_cast<size_t>(source)];
    }
    chunk.originalLength = originalLength;
    chunk.actualFrames = (originalLength - plan.contextSamples + kEncoderFrame - 1) / kEncoderFrame;
    chunk.contextFrames = plan.contextSamples / kEncoderFrame;
    chunk.globalFrameOffset = plan.chunkStart / kEncoderFrame;
    chunk.isLastChunk = plan.isLastChunk;
    return chunk;
}

ChunkProcessor::WordStarts ChunkProcessor::wordBoundaryTokens(const Vocabulary& vocabulary) {
    WordStarts starts;
    for (const auto& [id, piece] : vocabulary) {
        if (piece.isEmpty()) continue;
        if (piece.front() == QChar(kWordMark) || piece.front() == QChar(u' ')) {
            starts.insert(id);
            continue;
        }
        const auto scalars = piece.toUcs4();
        if (std::all_of(scalars.begin(), scalars.end(), [](uint c) { return isPunctuationOrSymbol(c); }))
            starts.insert(id);
    }
    return starts;
}

ChunkProcessor::CaseFoldMap ChunkProcessor::caseFoldMap(const Vocabulary& vocabulary) {
    std::map<QString, std::vector<int64_t>> groups;
    for (const auto& [id, piece] : vocabulary) groups[piece.toLower()].push_back(id);
    CaseFoldMap map;
    for (auto& [lower, ids] : groups) {
        if (ids.size() < 2) continue;
        std::sort(ids.begin(), ids.end());
        int64_t representative = ids.front();
        for (int64_t id : ids)
            if (vocabulary.at(id) == lower) {
                representative = id;
                break;
            }
        for (int64_t id : ids) map[id] = representative;
    }
    return map;
}

std::vector<ChunkProcessor::TokenEntry> ChunkProcessor::mergeChunks(const std::vector<TokenEntry>& left,
                                                                    const std::vector<TokenEntry>& right,
                                                                    const WordStarts* wordStarts,
                                                                    const CaseFoldMap* caseMap) const {
    if (left.empty()) return right;
    if (right.empty()) return left;

    const double window = overlapWindowSeconds();
    const double tolerance = window / 2;
    const double f = ASRConstants::frameDuration(sampleRate);
    const double leftEnd = static_cast<double>(left.back().timestamp + 1) * f;
    const double rightStart = static_cast<double>(right.front().timestamp) * f;

    std::vector<TokenEntry> out;
    if (leftEnd <= rightStart) {
        out = left;
        out.insert(out.end(), right.begin(), right.end());
        return out;
    }

    std::vector<IndexedToken> leftZone, rightZone;
    for (size_t i = 0; i < left.size(); ++i)
        if (static_cast<double>(left[i].timestamp + 1) * f > rightStart - window)
            leftZone.push_back({i, left[i], static_cast<double>(left[i].timestamp) * f});
    for (size_t j = 0; j < right.size(); ++j)
        if (static_cast<double>(right[j].timestamp) * f < leftEnd + window)
            rightZone.push_back({j, right[j], static_cast<double>(right[j].timestamp) * f});

    auto sameToken = [&](int64_t a, int64_t b) {
        if (a == b) return true;
        if (!caseMap) return false;
        const auto ia = caseMap->find(a);
        const auto ib = caseMap->find(b);
        return ia != caseMap->end() && ib != caseMap->end() && ia->second == ib->second;
    };
    auto matches = [&](size_t i, size_t j) {
        return sameToken(leftZone[i].token.token, rightZone[j].token.token) &&
               std::abs(leftZone[i].start - rightZone[j].start) < tolerance;
    };
    auto isWordStart = [&](int64_t token) { return wordStarts && wordStarts->contains(token); };

    std::vector<std::pair<size_t, size_t>> pairs;  // zone positions
    const size_t nl = leftZone.size();
    const size_t nr = rightZone.size();
    if (nl >= 2 && nr >= 2) {
        size_t bestLength = 0, bestI = 0, bestJ = 0;
        const size_t enough = 4 * std::min(nl, nr) / 5;
        bool done = false;
        for (size_t i = 0; i < nl && !done; ++i)
            for (size_t j = 0; j < nr && !done; ++j) {
                if (!matches(i, j)) continue;
                size_t k = 0;
                while (i + k < nl && j + k < nr && matches(i + k, j + k)) ++k;
                if (k > bestLength) {
                    bestLength = k;
                    bestI = i;
                    bestJ = j;
                }
                if (bestLength >= enough) done = true;
            }
        if (bestLength >= std::max<size_t>(nl, 3) / 2 && bestLength > 0) {
            for (size_t k = 0; k < bestLength; ++k) pairs.emplace_back(bestI + k, bestJ + k);
        } else {
            std::vector<std::vector<int>> dp(nl + 1, std::vector<int>(nr + 1, 0));
            for (size_t i = 1; i <= nl; ++i)
                for (size_t j = 1; j <= nr; ++j)
                    dp[i][j] = matches(i - 1, j - 1) ? dp[i - 1][j - 1] + 1 : std::max(dp[i - 1][j], dp[i][j - 1]);
            size_t i = nl, j = nr;
            while (i > 0 && j > 0) {
                if (matches(i - 1, j - 1)) {
                    pairs.emplace_back(i - 1, j - 1);
                    --i;
                    --j;
                } else if (dp[i - 1][j] > dp[i][j - 1]) {
                    --i;
                } else {
                    --j;
                }
            }
            std::reverse(pairs.begin(), pairs.end());
        }
    }

    if (pairs.empty()) {
        // Midpoint cut.
        const double mid = (leftEnd + rightStart) / 2;
        size_t j = left.size(), m = right.size();
        for (size_t i = 0; i < left.size(); ++i)
            if (static_cast<double>(left[i].timestamp) * f >= mid) {
                j = i;
                break;
            }
        for (size_t i = 0; i < right.size(); ++i)
            if (static_cast<double>(right[i].timestamp) * f >= mid) {
                m = i;
                break;
            }
        if (wordStarts) {
            if (j > 0 && j < left.size()) {
                size_t k = j;
                while (k < left.size() && !isWordStart(left[k].token)) ++k;
                j = k;
            }
            if (m < right.size()) {
                size_t k = m;
                while (k < right.size() && !isWordStart(right[k].token)) ++k;
                if (k < right.size()) m = k;
            }
        }
        out.assign(left.begin(), left.begin() + static_cast<ptrdiff_t>(j));
        out.insert(out.end(), right.begin() + static_cast<ptrdiff_t>(m), right.end());
        return out;
    }

    // Merge along the aligned pairs, as indexes into the full lists.
    std::vector<std::pair<size_t, size_t>> full;
    for (auto [i, j] : pairs) full.emplace_back(leftZone[i].index, rightZone[j].index);
    out.assign(left.begin(), left.begin() + static_cast<ptrdiff_t>(full.front().first));
    for (size_t p = 0; p < full.size(); ++p) {
        out.push_back(left[full[p].first]);
        if (p + 1 == full.size()) break;
        const auto [l0, r0] = full[p];
        const auto [l1, r1] = full[p + 1];
        if (l1 > l0 + 1)
            out.insert(out.end(), left.begin() + static_cast<ptrdiff_t>(l0 + 1),
                       left.begin() + static_cast<ptrdiff_t>(l1));
        else if (r1 > r0 + 1)
            out.insert(out.end(), right.begin() + static_cast<ptrdiff_t>(r0 + 1),
                       right.begin() + static_cast<ptrdiff_t>(r1));
    }
    const size_t ln = full.back().first;
    const size_t rn = full.back().second;
    const size_t a = rn + 1;
    if (a >= right.size()) return out;
    if (!wordStarts || isWordStart(right[a].token)) {
        out.insert(out.end(), right.begin() + static_cast<ptrdiff_t>(a), right.end());
        return out;
    }
    // Right entry a continues a word that began before the seam: take that word whole from the right.
    std::optional<size_t> b;
    for (size_t k = rn + 1; k-- > 0;)
        if (isWordStart(right[k].token)) {
            b = k;
            break;
        }
    std::optional<size_t> lastOutputStart;
    for (size_t k = out.size(); k-- > 0;)
        if (isWordStart(out[k].token)) {
            lastOutputStart = k;
            break;
        }
    if (b && lastOutputStart) {
        out.resize(*lastOutputStart);
        out.insert(out.end(), right.begin() + static_cast<ptrdiff_t>(*b), right.end());
        return out;
    }
    // Otherwise finish the word from the left.
    for (size_t k = ln + 1; k < left.size() && !isWordStart(left[k].token); ++k) out.push_back(left[k]);
    size_t from = a;
    while (from < right.size() && !isWordStart(right[from].token)) ++from;
    if (from == right.size()) from = a;
    out.insert(out.end(), right.begin() + static_cast<ptrdiff_t>(from), right.end());
    return out;
}

std::vector<ChunkProcessor::TokenEntry> ChunkProcessor::combine(
    const std::vector<std::vector<TokenEntry>>& chunks, const Vocabulary& vocabulary,
    const std::unordered_set<int64_t>& punctuationIds) const {
    if (chunks.empty()) return {};
    std::vector<TokenEntry> merged = chunks.front();
    if (chunks.size() > 1) {
        std::optional<WordStarts> starts;
        std::optional<CaseFoldMap> caseMap;
        if (!vocabulary.empty()) {
            starts = wordBoundaryTokens(vocabulary);
            caseMap = caseFoldMap(vocabulary);
        }
        for (size_t k = 1; k < chunks.size(); ++k)
            merged = mergeChunks(merged, chunks[k], starts ? &*starts : nullptr, caseMap ? &*caseMap : nullptr);
    }
    for (size_t i = 1; i < merged.size(); ++i)
        merged[i].timestamp = std::max(merged[i].timestamp, merged[i - 1].timestamp);
    if (chunks.size() > 1 && merged.size() >= 3) {
        std::vector<TokenEntry> kept;
        kept.reserve(merged.size());
        for (size_t i = 0; i < merged.size(); ++i) {
            if (i + 1 < merged.size() && punctuationIds.contains(merged[i].token)) {
                const auto next = vocabulary.find(merged[i + 1].token);
                if (next != vocabulary.end() && !next->second.startsWith(QChar(kWordMark)) &&
                    !next->second.startsWith(QChar(u' ')))
                    continue;
            }
            kept.push_back(merged[i]);
        }
        merged = std::move(kept);
    }
    return merged;
}

}  // namespace tessaline
