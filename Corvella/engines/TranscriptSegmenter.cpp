#include "Corvella/engines/TranscriptSegmenter.h"

namespace corvella {
namespace {

const QChar kWordMarker(0x2581);

bool beginsWord(const QString& piece) {
    return piece.startsWith(kWordMarker) || piece.startsWith(u' ');
}

// Times are sums of 80 ms frames: equality must survive their rounding.
constexpr double kTolerance = 1e-9;

bool endsSentence(const QString& piece) {
    return piece.endsWith(u'.') || piece.endsWith(u'?') || piece.endsWith(u'!');
}

}  // namespace

std::vector<TranscriptSegment> TranscriptSegmenter::segments(const std::vector<tessaline::TokenTiming>& timings,
                                                             const QString& text, double duration) {
    TranscriptSegmenter segmenter;
    auto& run = segmenter.run_;
    for (const auto& timing : timings) {
        if (!run.empty() && beginsWord(timing.token)) {
            const bool ends = endsSentence(run.back().token) ||
                              timing.startTime - run.back().endTime >= pauseSeconds - kTolerance ||
                              timing.endTime - run.front().startTime >= maximumSeconds - kTolerance;
            if (ends) segmenter.flush();
        }
        run.push_back(timing);
    }
    segmenter.flush();
    if (segmenter.segments_.empty()) return {TranscriptSegment{text, 0, duration}};
    return std::move(segmenter.segments_);
}

void TranscriptSegmenter::flush() {
    if (run_.empty()) return;
    QString joined;
    for (const auto& timing : run_) joined += timing.token;
    joined.replace(kWordMarker, u' ');
    joined = joined.trimmed();
    if (!joined.isEmpty()) segments_.push_back({joined, run_.front().startTime, run_.back().endTime});
    run_.clear();
}

}  // namespace corvella
