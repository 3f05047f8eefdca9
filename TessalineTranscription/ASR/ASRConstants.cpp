#include "TessalineTranscription/ASR/ASRConstants.h"

#include <algorithm>
#include <numeric>

namespace tessaline {

const std::unordered_set<int64_t>& ASRConstants::punctuationTokenIds() {
    static const std::unordered_set<int64_t> ids{7883, 7956, 8020};
    return ids;
}

bool ASRConstants::isSentenceFinalPunctuation(const QString& text) {
    static const QString marks[] = {QStringLiteral("."),      QStringLiteral("?"),      QStringLiteral("!"),
                                    QStringLiteral("\u3002"), QStringLiteral("\uFF1F"), QStringLiteral("\uFF01")};
    return std::find(std::begin(marks), std::end(marks), text) != std::end(marks);
}

std::unordered_set<int64_t> ASRConstants::punctuationTokenIds(const Vocabulary& vocabulary) {
    std::unordered_set<int64_t> ids;
    for (const auto& [id, piece] : vocabulary) {
        QStringView rest(piece);
        if (!rest.isEmpty() && (rest.front() == kWordMark || rest.front() == u' ')) rest = rest.mid(1);
        if (isSentenceFinalPunctuation(rest.toString())) ids.insert(id);
    }
    return ids;
}

int64_t ASRConstants::calculateEncoderFrames(int64_t samples) {
    if (samples <= 0) return 0;
    return (samples + samplesPerEncoderFrame - 1) / samplesPerEncoderFrame;
}

double ASRConstants::frameDuration(int64_t sampleRate) {
    return static_cast<double>(samplesPerEncoderFrame) / static_cast<double>(sampleRate);
}

std::vector<TokenTiming> makeTokenTimings(std::span<const int64_t> tokenIds, std::span<const int64_t> frames,
                                          std::span<const float> confidences, std::span<const int64_t> durations,
                                          const Vocabulary& vocabulary, int64_t sampleRate) {
    if (tokenIds.empty() || frames.size() != tokenIds.size() || confidences.size() != tokenIds.size()) return {};
    const bool hasDurations = !durations.empty();
    const size_t n = std::min(tokenIds.size(), hasDurations ? durations.size() : tokenIds.size());

    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return frames[a] < frames[b]; });

    const double f = ASRConstants::frameDuration(sampleRate);
    std::vector<TokenTiming> out;
    out.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        const size_t i = order[k];
        const double start = static_cast<double>(frames[i]) * f;
        const int64_t duration = hasDurations ? durations[i] : 0;
        double end;
        if (hasDurations && duration > 0) {
            end = start + std::max(f, static_cast<double>(duration) * f);
        } else {
            end = start + f;
            if (k + 1 < n) end = std::max(start + f, static_cast<double>(frames[order[k + 1]]) * f);
        }
        end = std::max(end, start + 0.001);
        const auto it = vocabulary.find(tokenIds[i]);
        QString text = it != vocabulary.end() ? it->second : QStringLiteral("token_%1").arg(tokenIds[i]);
        text.replace(QChar(kWordMark), QChar(u' '));
        out.push_back(TokenTiming{text, tokenIds[i], start, end, confidences[i]});
    }
    return out;
}

}  // namespace tessaline
