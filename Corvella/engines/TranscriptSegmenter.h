#pragma once

#include "Corvella/engines/Transcript.h"

#include "TessalineTranscription/ASR/ASRResult.h"

#include <vector>

namespace corvella {

// Cuts one decode's timed pieces into sentence-sized segments: a run ends before a word-starting
// piece after sentence punctuation, after a pause of 0.6 s or more, or once it would reach 6 s.
class TranscriptSegmenter {
public:
    static constexpr double pauseSeconds = 0.6;
    static constexpr double maximumSeconds = 6.0;

    static std::vector<TranscriptSegment> segments(const std::vector<tessaline::TokenTiming>& timings,
                                                   const QString& text, double duration);

private:
    void flush();

    std::vector<tessaline::TokenTiming> run_;
    std::vector<TranscriptSegment> segments_;
};

}  // namespace corvella
