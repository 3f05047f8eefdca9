#pragma once

#include "TessalineTranscription/ASR/ASRConstants.h"

#include "TessalineUtils/Error.h"
#include "platform/ml/FeatureProvider.h"
#include "platform/ml/MultiArray.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tessaline {

namespace ml = platform::ml;

class ANEMemoryError : public Error {
public:
    ANEMemoryError() : Error(QStringLiteral("ANEMemoryError"), 0, QStringLiteral("allocationFailed")) {}
};

// Arrays over 64-byte-aligned storage whose innermost dimension is padded to 16 elements.
namespace ANEMemoryUtils {
std::vector<int64_t> alignedStrides(std::span<const int64_t> shape);
// Bytes the storage of such an array takes (a multiple of 64, at least 64).
size_t alignedByteCount(std::span<const int64_t> shape, ml::DataType type);
// Throws ANEMemoryError when the storage cannot be obtained.
ml::MultiArray makeAlignedArray(std::vector<int64_t> shape, ml::DataType type, bool zeroFill);
}  // namespace ANEMemoryUtils

// Reads the encoder output frame by frame, whatever its axis order and strides.
class EncoderFrameView {
public:
    // Throws ASRError::processingFailed for a wrong rank, batch, hidden size, type or no frames.
    EncoderFrameView(ml::MultiArray array, int64_t validLength);

    // Copies frame `t` (hiddenSize values) to `destination`, one value every `destinationStride` elements.
    void copyFrame(int64_t t, float* destination, int64_t destinationStride) const;

    int64_t hiddenSize = ASRConstants::encoderHiddenSize;
    int64_t count = 0;
    int64_t timeAxis = 2;
    int64_t hiddenAxis = 1;
    int64_t timeStride = 0;
    int64_t hiddenStride = 0;
    int64_t timeBaseOffset = 0;
    const float* basePointer = nullptr;

private:
    ml::MultiArray array_;
};

// Fixed feature providers handed to every decoder and joint prediction of one decode; the arrays
// are refilled in place, so a step builds no feature dictionary.
class ReusableDecoderInput final : public ml::FeatureProvider {
public:
    ReusableDecoderInput(ml::MultiArray targets, ml::MultiArray targetLength, ml::MultiArray hidden,
                         ml::MultiArray cell)
        : targets(std::move(targets)),
          targetLength(std::move(targetLength)),
          hiddenState(std::move(hidden)),
          cellState(std::move(cell)) {}
    std::vector<std::string> featureNames() const override;
    ml::MultiArray featureValue(std::string_view name) const override;

    ml::MultiArray targets, targetLength, hiddenState, cellState;
};

class ReusableJointInput final : public ml::FeatureProvider {
public:
    ReusableJointInput(ml::MultiArray encoderStep, ml::MultiArray decoderStep)
        : encoderStep(std::move(encoderStep)), decoderStep(std::move(decoderStep)) {}
    std::vector<std::string> featureNames() const override;
    ml::MultiArray featureValue(std::string_view name) const override;

    ml::MultiArray encoderStep, decoderStep;
};

// Presents the cached prediction-network projection as the "decoder" feature.
class ReusableCachedDecoderProvider final : public ml::FeatureProvider {
public:
    explicit ReusableCachedDecoderProvider(ml::MultiArray backing) : backing(std::move(backing)) {}
    std::vector<std::string> featureNames() const override;
    ml::MultiArray featureValue(std::string_view name) const override;

    ml::MultiArray backing;
};

}  // namespace tessaline
