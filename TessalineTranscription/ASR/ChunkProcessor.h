#pragma once

#include "TessalineTranscription/ASR/Vocabulary.h"

#include "TessalineUtils/Cancellation.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

namespace tessaline {

class AsrManager;
struct ASRResult;

// Recordings longer than one encoder window: overlapping chunks, encoded one ahead, merged by
// aligning the tokens both sides of every overlap share.
struct ChunkProcessor {
    struct ChunkPlan {
        int64_t chunkStart = 0;
        int64_t chunkEnd = 0;
        bool isLastChunk = false;
        int64_t contextSamples = 0;
        bool operator==(const ChunkPlan&) const = default;
    };

    struct PreparedChunk {
        std::vector<float> padded;
        int64_t originalLength = 0;
        int64_t actualFrames = 0;
        int64_t contextFrames = 0;
        int64_t globalFrameOffset = 0;
        bool isLastChunk = false;
    };

    struct TokenEntry {
        int64_t token = 0;
        int64_t timestamp = 0;  // encoder frame from the start of the recording
        float confidence = 0;
        bool operator==(const TokenEntry&) const = default;
    };

    struct IndexedToken {
        size_t index = 0;
        TokenEntry token;
        double start = 0;
    };

    using WordStarts = std::unordered_set<int64_t>;
    using CaseFoldMap = std::unordered_map<int64_t, int64_t>;

    // The recording, borrowed for the call: a 20-minute one is 77 MB.
    std::span<const float> samples;
    int64_t totalSamples = 0;
    int64_t sampleRate = 16000;
    double overlapSeconds = 2.0;
    int64_t melContextSamples = 1280;

    std::vector<ChunkPlan> makePlans() const;
    std::optional<PreparedChunk> prepareChunk(const ChunkPlan& plan) const;
    std::vector<TokenEntry> mergeChunks(const std::vector<TokenEntry>& left, const std::vector<TokenEntry>& right,
                                        const WordStarts* wordStarts, const CaseFoldMap* caseMap) const;

    // Word-start pieces: a leading U+2581 or space, or only punctuation and symbols.
    static WordStarts wordBoundaryTokens(const Vocabulary& vocabulary);
    // Ids of pieces that differ only in letter case map to one representative.
    static CaseFoldMap caseFoldMap(const Vocabulary& vocabulary);

    // Folds the chunks' lists into one timeline: merge, non-decreasing timestamps, and (for more than
    // one chunk) no punctuation inside a word.
    std::vector<TokenEntry> combine(const std::vector<std::vector<TokenEntry>>& chunks, const Vocabulary& vocabulary,
                                    const std::unordered_set<int64_t>& punctuationIds) const;

    // Encodes, decodes and merges every chunk with the manager's models (blocks the calling thread).
    ASRResult process(AsrManager& manager, std::chrono::steady_clock::time_point startTime,
                      const CancellationToken& cancellation = {}) const;

private:
    double overlapWindowSeconds() const;
};

}  // namespace tessaline
