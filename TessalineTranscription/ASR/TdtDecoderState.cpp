#include "TessalineTranscription/ASR/TdtDecoderState.h"

#include <QtGlobal>
#include <cstring>

namespace tessaline {

TdtDecoderState TdtDecoderState::create() {
    TdtDecoderState state;
    state.hiddenState = ANEMemoryUtils::makeAlignedArray({2, 1, 640}, ml::DataType::Float32, true);
    state.cellState = ANEMemoryUtils::makeAlignedArray({2, 1, 640}, ml::DataType::Float32, true);
    state.predictorOutputBacking = ml::MultiArray({1, 640, 1}, ml::DataType::Float32);
    return state;
}

TdtDecoderState TdtDecoderState::make() {
    try {
        return create();
    } catch (const std::exception& error) {
        qFatal("Failed to allocate decoder state: %s", error.what());
    }
}

void TdtDecoderState::reset() {
    fill(hiddenState, 0);
    fill(cellState, 0);
    lastToken.reset();
    hasCachedPredictorOutput = false;
    timeJump.reset();
}

void TdtDecoderState::update(const ml::FeatureProvider& decoderOutput) {
    if (auto h = decoderOutput.featureValue("h_out"); h && !h.isSameArray(hiddenState)) copyContents(hiddenState, h);
    if (auto c = decoderOutput.featureValue("c_out"); c && !c.isSameArray(cellState)) copyContents(cellState, c);
}

TdtDecoderState TdtDecoderState::snapshot() const {
    TdtDecoderState copy = make();
    copyContents(copy.hiddenState, hiddenState);
    copyContents(copy.cellState, cellState);
    copyContents(copy.predictorOutputBacking, predictorOutputBacking);
    copy.lastToken = lastToken;
    copy.hasCachedPredictorOutput = hasCachedPredictorOutput;
    copy.timeJump = timeJump;
    return copy;
}

namespace {
// Bytes an array's storage spans when its layout is the aligned or packed one of its shape.
size_t spanBytes(const ml::MultiArray& array) {
    const auto& shape = array.shape();
    const auto& strides = array.strides();
    if (shape.empty()) return ml::elementSize(array.dataType());
    for (auto s : strides)
        if (s < 0) return 0;
    return static_cast<size_t>(shape[0] * strides[0]) * ml::elementSize(array.dataType());
}
}  // namespace

void TdtDecoderState::fill(const ml::MultiArray& array, double value) {
    if (value == 0) {
        const size_t bytes = spanBytes(array);
        if (bytes > 0) {
            std::memset(array.dataPointer(), 0, bytes);
            return;
        }
    }
    array.fill(value);
}

void TdtDecoderState::copyContents(const ml::MultiArray& destination, const ml::MultiArray& source) {
    if (destination.dataType() == source.dataType() && destination.shape() == source.shape() &&
        destination.strides() == source.strides()) {
        const size_t bytes = spanBytes(source);
        if (bytes > 0) {
            std::memmove(destination.dataPointer(), source.dataPointer(), bytes);
            return;
        }
    }
    destination.copyFrom(source);
}

void TopKScratch::load(const ml::MultiArray& idsArray, const ml::MultiArray& logitsArray) {
    const auto idCount = static_cast<size_t>(idsArray.count());
    if (ids.size() != idCount) ids.assign(idCount, 0);
    for (size_t i = 0; i < idCount; ++i) ids[i] = static_cast<int64_t>(idsArray.value(static_cast<int64_t>(i)));
    const auto logitCount = static_cast<size_t>(logitsArray.count());
    if (logits.size() != logitCount) logits.assign(logitCount, 0);
    if (logitsArray.dataType() == ml::DataType::Float32 && logitsArray.isPacked()) {
        std::memcpy(logits.data(), logitsArray.dataPointer(), logitCount * sizeof(float));
    } else {
        for (size_t i = 0; i < logitCount; ++i)
            logits[i] = static_cast<float>(logitsArray.value(static_cast<int64_t>(i)));
    }
}

}  // namespace tessaline
