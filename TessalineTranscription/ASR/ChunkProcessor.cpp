#include "TessalineTranscription/ASR/ChunkProcessor.h"

#include "TessalineTranscription/ASR/ASRConstants.h"

#include <QChar>
#include <algorithm>
#include <cmath>
#include <limits>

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

namespace {

// One word of a chunk's list: its tokens [begin, end) and the frame it starts on.
struct ListWord {
    size_t begin = 0;
    size_t end = 0;
    int64_t frame = 0;
};

std::vector<ListWord> listWords(const std::vector<ChunkProcessor::TokenEntry>& list,
                                const ChunkProcessor::WordStarts* wordStarts) {
    std::vector<ListWord> words;
    for (size_t i = 0; i < list.size(); ++i) {
        if (words.empty() || !wordStarts || wordStarts->contains(list[i].token))
            words.push_back({i, i + 1, list[i].timestamp});
        else
            words.back().end = i + 1;
    }
    return words;
}

}  // namespace

std::vector<ChunkProcessor::TokenEntry> ChunkProcessor::mergeChunks(const std::vector<TokenEntry>& left,
                                                                    const std::vector<TokenEntry>& right, Seam seam,
                                                                    const WordStarts* wordStarts) {
    if (left.empty()) return right;
    if (right.empty()) return left;
    const std::vector<ListWord> lw = listWords(left, wordStarts);
    const std::vector<ListWord> rw = listWords(right, wordStarts);
    const int64_t near = sameWordFrames;
    // The words either window may have heard of the other's: left ones from just before the right
    // window begins, right ones up to just after the left window ends.
    size_t lz = 0;
    while (lz < lw.size() && lw[lz].frame < seam.from - near) ++lz;
    size_t rz = 0;
    while (rz < rw.size() && rw[rz].frame < seam.to + near) ++rz;
    const size_t nl = lw.size() - lz;
    const size_t nr = rz;

    // Pairs the two windows' words by where they start, in order: a word heard by both starts on
    // (nearly) the same frame. Text plays no part, so a repeated phrase is never taken for the overlap.
    const int64_t skip = near + 1;
    std::vector<std::vector<int64_t>> cost(nl + 1, std::vector<int64_t>(nr + 1, 0));
    for (size_t i = 0; i <= nl; ++i)
        for (size_t j = 0; j <= nr; ++j) {
            if (i == 0 && j == 0) continue;
            int64_t best = std::numeric_limits<int64_t>::max();
            if (i > 0) best = std::min(best, cost[i - 1][j] + skip);
            if (j > 0) best = std::min(best, cost[i][j - 1] + skip);
            if (i > 0 && j > 0) {
                const int64_t apart = std::abs(lw[lz + i - 1].frame - rw[j - 1].frame);
                if (apart <= near) best = std::min(best, cost[i - 1][j - 1] + apart);
            }
            cost[i][j] = best;
        }
    // Each word once, from the window where it lies further from the edge: twice the seam's middle
    // against the sum of the two starts (the left window's edge is its end, the right one's its start).
    const int64_t middle2 = seam.from + seam.to;
    struct Kept {
        int64_t frame;
        bool fromLeft;
        size_t word;
    };
    std::vector<Kept> kept;
    size_t i = nl, j = nr;
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0) {
            const ListWord& a = lw[lz + i - 1];
            const ListWord& b = rw[j - 1];
            const int64_t apart = std::abs(a.frame - b.frame);
            if (apart <= near && cost[i][j] == cost[i - 1][j - 1] + apart) {
                if (a.frame + b.frame <= middle2)
                    kept.push_back({a.frame, true, lz + i - 1});
                else
                    kept.push_back({b.frame, false, j - 1});
                --i;
                --j;
                continue;
            }
        }
        if (i > 0 && cost[i][j] == cost[i - 1][j] + skip) {
            // Heard by the left window alone: kept on its own side of the middle.
            if (2 * lw[lz + i - 1].frame < middle2) kept.push_back({lw[lz + i - 1].frame, true, lz + i - 1});
            --i;
        } else {
            if (2 * rw[j - 1].frame >= middle2) kept.push_back({rw[j - 1].frame, false, j - 1});
            --j;
        }
    }
    std::reverse(kept.begin(), kept.end());
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.frame < b.frame; });

    std::vector<TokenEntry> out(left.begin(),
                                left.begin() + static_cast<ptrdiff_t>(lz < lw.size() ? lw[lz].begin : left.size()));
    for (const Kept& k : kept) {
        const auto& list = k.fromLeft ? left : right;
        const ListWord& word = k.fromLeft ? lw[k.word] : rw[k.word];
        out.insert(out.end(), list.begin() + static_cast<ptrdiff_t>(word.begin),
                   list.begin() + static_cast<ptrdiff_t>(word.end));
    }
    if (rz < rw.size()) out.insert(out.end(), right.begin() + static_cast<ptrdiff_t>(rw[rz].begin), right.end());
    return out;
}

ChunkProcessor::Seam ChunkProcessor::seamBetween(const ChunkPlan& earlier, const ChunkPlan& later) {
    return {later.chunkStart / kEncoderFrame, (earlier.chunkEnd + kEncoderFrame - 1) / kEncoderFrame};
}

std::vector<ChunkProcessor::TokenEntry> ChunkProcessor::combine(
    const std::vector<std::vector<TokenEntry>>& chunks, const Vocabulary& vocabulary,
    const std::unordered_set<int64_t>& punctuationIds) const {
    if (chunks.empty()) return {};
    std::vector<TokenEntry> merged = chunks.front();
    if (chunks.size() > 1) {
        std::optional<WordStarts> starts;
        if (!vocabulary.empty()) starts = wordBoundaryTokens(vocabulary);
        const auto plans = makePlans();
        for (size_t k = 1; k < chunks.size() && k < plans.size(); ++k)
            merged = mergeChunks(merged, chunks[k], seamBetween(plans[k - 1], plans[k]), starts ? &*starts : nullptr);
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
