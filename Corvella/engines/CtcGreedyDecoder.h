#pragma once

#include "TessalineUtils/Error.h"
#include "platform/ml/MultiArray.h"

#include <cstdint>
#include <vector>

namespace corvella {

enum class CtcDecodeErrorCode { unexpectedShape, vocabularyMismatch, unexpectedDataType };

// Best-path CTC decoding of one window's logits [1, frames, vocabulary + 1]; the last class is the blank.
namespace CtcGreedyDecoder {

class DecodeError : public ErrorOf<DecodeError, CtcDecodeErrorCode> {
public:
    static DecodeError unexpectedShape(const std::vector<int64_t>& shape);
    static DecodeError vocabularyMismatch(int64_t expected, int64_t got);
    static DecodeError unexpectedDataType(platform::ml::DataType type);

private:
    DecodeError(Code code, QString message)
        : ErrorOf(QStringLiteral("CtcGreedyDecoder.DecodeError"), code, std::move(message)) {}
};

struct Result {
    std::vector<int64_t> tokens;
    std::vector<int64_t> frames;  // the frame at which each token was emitted
    bool operator==(const Result&) const = default;
};

// Reads the logits in place through their strides; frames past `frameCount` are never read.
Result decode(const platform::ml::MultiArray& logits, int64_t vocabularySize, int64_t frameCount);

}  // namespace CtcGreedyDecoder

}  // namespace corvella
