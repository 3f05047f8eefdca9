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

// Recordings longer than one encoder window: overlapping chunks, encoded one ahead, merged where
// they overlap by where their words lie in time.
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

    // Where two neighbouring chunks overlap, in encoder frames of the recording: from the later
    // chunk's first frame to one past the earlier chunk's last.
    struct Seam {
        int64_t from = 0;
        int64_t to = 0;
    };

    using WordStarts = std::unordered_set<int64_t>;

    // How many frames apart two windows may place the start of one word they both heard.
    static constexpr int64_t sameWordFrames = 3;

    // The recording, borrowed for the call: a 20-minute one is 77 MB.
    std::span<const float> samples;
    int64_t totalSamples = 0;
    int64_t sampleRate = 16000;
    double overlapSeconds = 2.0;
    int64_t melContextSamples = 1280;

    std::vector<ChunkPlan> makePlans() const;
    std::optional<PreparedChunk> prepareChunk(const ChunkPlan& plan) const;
    static Seam seamBetween(const ChunkPlan& earlier, const ChunkPlan& later);
    // The two chunks' lists as one: each word heard by both windows once, taken from the window in
    // which it lies further from the edge. Words are told apart by where they lie, never by their
    // text; without word starts every token is a word.
    static std::vector<TokenEntry> mergeChunks(const std::vector<TokenEntry>& left,
                                               const std::vector<TokenEntry>& right, Seam seam,
                                               const WordStarts* wordStarts);

    // Word-start pieces: a leading U+2581 or space, or only punctuation and symbols.
    static WordStarts wordBoundaryTokens(const Vocabulary& vocabulary);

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
