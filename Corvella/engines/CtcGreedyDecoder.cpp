#include "Corvella/engines/CtcGreedyDecoder.h"

#include <QStringList>
#include <algorithm>

namespace corvella::CtcGreedyDecoder {

namespace ml = platform::ml;

DecodeError DecodeError::unexpectedShape(const std::vector<int64_t>& shape) {
    QStringList dims;
    for (const int64_t d : shape) dims.append(QString::number(d));
    return {Code::unexpectedShape, QStringLiteral("CTC logits had shape [%1], expected [1, frames, vocabulary].")
                                       .arg(dims.join(QStringLiteral(", ")))};
}

DecodeError DecodeError::vocabularyMismatch(int64_t expected, int64_t got) {
    return {Code::vocabularyMismatch, QStringLiteral("CTC logits carry %1 classes but the vocabulary has %2. "
                                                     "The model and vocab.json are from different versions.")
                                          .arg(got)
                                          .arg(expected)};
}

DecodeError DecodeError::unexpectedDataType(ml::DataType type) {
    return {Code::unexpectedDataType,
            QStringLiteral("CTC logits were %1, expected float32.").arg(QLatin1StringView(ml::toString(type)))};
}

Result decode(const ml::MultiArray& logits, int64_t vocabularySize, int64_t frameCount) {
    const auto& shape = logits.shape();
    if (shape.size() != 3 || shape[0] != 1) throw DecodeError::unexpectedShape(shape);
    const int64_t frames = std::min(shape[1], std::max<int64_t>(frameCount, 0));
    const int64_t classes = shape[2];
    if (classes != vocabularySize + 1) throw DecodeError::vocabularyMismatch(vocabularySize + 1, classes);
    const int64_t blank = classes - 1;
    if (logits.dataType() != ml::DataType::Float32) throw DecodeError::unexpectedDataType(logits.dataType());
    const int64_t frameStride = logits.strides()[1];
    const int64_t classStride = logits.strides()[2];
    const float* data = logits.data<float>();

    Result result;
    result.tokens.reserve(static_cast<size_t>(frames / 2));
    result.frames.reserve(static_cast<size_t>(frames / 2));
    int64_t previous = -1;
    for (int64_t i = 0; i < frames; ++i) {
        const float* row = data + i * frameStride;
        // Strictly greater: ties go to the lowest class.
        int64_t best = 0;
        float bestValue = row[0];
        for (int64_t c = 1; c < classes; ++c) {
            const float v = row[c * classStride];
            if (v > bestValue) {
                bestValue = v;
                best = c;
            }
        }
        if (best != blank && best != previous) {
            result.tokens.push_back(best);
            result.frames.push_back(i);
        }
        previous = best;
    }
    return result;
}

}  // namespace corvella::CtcGreedyDecoder
