#include "TessalineTranscription/ASR/ModelArrays.h"

#include "TessalineTranscription/ASR/ASRError.h"

#include <cstdlib>
#include <cstring>

namespace tessaline {

std::vector<int64_t> ANEMemoryUtils::alignedStrides(std::span<const int64_t> shape) {
    const size_t n = shape.size();
    std::vector<int64_t> strides(n, 1);
    if (n < 2) return strides;
    int64_t a = ((shape[n - 1] + 15) / 16) * 16;
    for (size_t d = n - 1; d-- > 0;) {
        strides[d] = a;
        a *= shape[d];
    }
    return strides;
}

size_t ANEMemoryUtils::alignedByteCount(std::span<const int64_t> shape, ml::DataType type) {
    const auto strides = alignedStrides(shape);
    const int64_t elements = shape.empty() ? 0 : strides[0] * shape[0];
    size_t bytes = static_cast<size_t>(std::max<int64_t>(elements, 0)) * ml::elementSize(type);
    bytes = ((bytes + 63) / 64) * 64;
    return bytes == 0 ? 64 : bytes;
}

ml::MultiArray ANEMemoryUtils::makeAlignedArray(std::vector<int64_t> shape, ml::DataType type, bool zeroFill) {
    const size_t bytes = alignedByteCount(shape, type);
    void* storage = std::aligned_alloc(64, bytes);
    if (!storage) throw ANEMemoryError();
    if (zeroFill) std::memset(storage, 0, bytes);
    auto strides = alignedStrides(shape);
    return ml::MultiArray::wrap(storage, std::move(shape), type, std::move(strides), [](void* p) { std::free(p); });
}

EncoderFrameView::EncoderFrameView(ml::MultiArray array, int64_t validLength) : array_(std::move(array)) {
    const auto& shape = array_.shape();
    if (shape.size() != 3)
        throw ASRError::processingFailed(QStringLiteral("Invalid encoder output shape: ") +
                                         QString::fromStdString(ml::shapeText(shape)));
    if (shape[0] != 1)
        throw ASRError::processingFailed(QStringLiteral("Unsupported batch dimension: %1").arg(shape[0]));
    if (shape[1] == hiddenSize) {
        hiddenAxis = 1;
        timeAxis = 2;
    } else if (shape[2] == hiddenSize) {
        hiddenAxis = 2;
        timeAxis = 1;
    } else {
        throw ASRError::processingFailed(QStringLiteral("Encoder hidden size mismatch: ") +
                                         QString::fromStdString(ml::shapeText(shape)));
    }
    timeStride = array_.strides()[static_cast<size_t>(timeAxis)];
    hiddenStride = array_.strides()[static_cast<size_t>(hiddenAxis)];
    count = std::min(shape[static_cast<size_t>(timeAxis)], validLength);
    if (count < 1) throw ASRError::processingFailed(QStringLiteral("Encoder output has no frames"));
    if (array_.dataType() != ml::DataType::Float32)
        throw ASRError::processingFailed(QStringLiteral("Unsupported encoder output type: ") +
                                         QString::fromLatin1(ml::toString(array_.dataType())));
    // Strides address frame t from the data pointer whatever their sign, so no base offset is needed.
    timeBaseOffset = 0;
    basePointer = array_.data<const float>();
}

void EncoderFrameView::copyFrame(int64_t t, float* destination, int64_t destinationStride) const {
    if (t < 0 || t >= count)
        throw ASRError::processingFailed(QStringLiteral("Encoder frame index out of range: %1").arg(t));
    const float* source = basePointer + t * timeStride + timeBaseOffset;
    if (hiddenStride == 0) throw ASRError::processingFailed(QStringLiteral("Invalid hidden stride: 0"));
    if (hiddenStride == 1 && destinationStride == 1) {
        if (destination != source) std::memmove(destination, source, static_cast<size_t>(hiddenSize) * sizeof(float));
        return;
    }
    for (int64_t i = 0; i < hiddenSize; ++i) destination[i * destinationStride] = source[i * hiddenStride];
}

std::vector<std::string> ReusableDecoderInput::featureNames() const {
    return {"targets", "target_length", "h_in", "c_in"};
}

ml::MultiArray ReusableDecoderInput::featureValue(std::string_view name) const {
    if (name == "targets") return targets;
    if (name == "target_length") return targetLength;
    if (name == "h_in") return hiddenState;
    if (name == "c_in") return cellState;
    return {};
}

std::vector<std::string> ReusableJointInput::featureNames() const {
    return {"encoder_step", "decoder_step"};
}

ml::MultiArray ReusableJointInput::featureValue(std::string_view name) const {
    if (name == "encoder_step") return encoderStep;
    if (name == "decoder_step") return decoderStep;
    return {};
}

std::vector<std::string> ReusableCachedDecoderProvider::featureNames() const {
    return {"decoder"};
}

ml::MultiArray ReusableCachedDecoderProvider::featureValue(std::string_view name) const {
    if (name == "decoder") return backing;
    return {};
}

}  // namespace tessaline
