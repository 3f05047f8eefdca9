#pragma once

#include "TessalineTranscription/ASR/ASRResult.h"
#include "TessalineTranscription/ASR/Vocabulary.h"

#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

namespace tessaline {

namespace ASRConstants {
inline constexpr int64_t maxModelSamples = 240000;
inline constexpr int64_t melHopSize = 160;
inline constexpr int64_t encoderSubsampling = 8;
inline constexpr int64_t samplesPerEncoderFrame = 1280;
inline constexpr int64_t encoderHiddenSize = 1024;
inline constexpr int64_t decoderHiddenSize = 640;

const std::unordered_set<int64_t>& punctuationTokenIds();
// ".", "?", "!" and their full-width forms.
bool isSentenceFinalPunctuation(const QString& text);
// Ids whose piece, after one leading U+2581 or space is dropped, is sentence-final punctuation.
std::unordered_set<int64_t> punctuationTokenIds(const Vocabulary& vocabulary);

int64_t calculateEncoderFrames(int64_t samples);
double frameDuration(int64_t sampleRate);
}  // namespace ASRConstants

// One TokenTiming per token, sorted by frame; empty when the lists disagree in length.
std::vector<TokenTiming> makeTokenTimings(std::span<const int64_t> tokenIds, std::span<const int64_t> frames,
                                          std::span<const float> confidences, std::span<const int64_t> durations,
                                          const Vocabulary& vocabulary, int64_t sampleRate);

// `list` restricted to `kept` when it runs along the whole token list; otherwise unchanged.
template <typename T>
std::vector<T> filteredAlongTokens(const std::vector<T>& list, size_t tokenCount, const std::vector<size_t>& kept) {
    if (list.size() != tokenCount) return list;
    std::vector<T> out;
    out.reserve(kept.size());
    for (size_t i : kept) out.push_back(list.at(i));
    return out;
}

}  // namespace tessaline
