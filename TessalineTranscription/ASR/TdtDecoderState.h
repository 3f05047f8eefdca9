#pragma once

#include "TessalineTranscription/ASR/ModelArrays.h"

#include <memory>
#include <optional>

namespace tessaline {

// The prediction network's recurrent state and what one chunk hands the next. Copies of the value
// share the arrays; a snapshot copies their contents.
struct TdtDecoderState {
    ml::MultiArray hiddenState;  // [2, 1, 640] float32, aligned
    ml::MultiArray cellState;    // [2, 1, 640] float32, aligned
    std::optional<int64_t> lastToken;
    bool hasCachedPredictorOutput = false;
    ml::MultiArray predictorOutputBacking;  // [1, 640, 1] float32
    std::optional<int64_t> timeJump;

    // Throws the allocation error.
    static TdtDecoderState create();
    // Stops the process when the arrays cannot be allocated.
    static TdtDecoderState make();

    void reset();
    // Copies "h_out" and "c_out" into the state's arrays unless they are those arrays.
    void update(const ml::FeatureProvider& decoderOutput);
    // A state with its own arrays holding this state's contents.
    TdtDecoderState snapshot() const;

    static void fill(const ml::MultiArray& array, double value);
    static void copyContents(const ml::MultiArray& destination, const ml::MultiArray& source);
};

// The joint's candidate ids and logits, reloaded in place at every biased step.
struct TopKScratch {
    std::vector<int64_t> ids;
    std::vector<float> logits;
    void load(const ml::MultiArray& idsArray, const ml::MultiArray& logitsArray);
};

struct JointBuffers {
    ml::MultiArray encoderStep;        // [1, 1024, 1] float32, aligned
    ml::MultiArray decoderStep;        // [1, 640, 1] float32, aligned
    ml::MultiArray tokenIdBacking;     // [1, 1, 1] int32
    ml::MultiArray tokenProbBacking;   // [1, 1, 1] float32
    ml::MultiArray durationBacking;    // [1, 1, 1] int32
    ml::MultiArray topKIdsBacking;     // [1, 1, 1, 64] int32, only with the bias
    ml::MultiArray topKLogitsBacking;  // [1, 1, 1, 64] float32, only with the bias
    std::shared_ptr<TopKScratch> topKScratch;
};

struct TdtHypothesis {
    float score = 0;
    std::vector<int64_t> ySequence;
    std::optional<TdtDecoderState> decState;
    std::vector<int64_t> timestamps;
    std::vector<int64_t> tokenDurations;
    std::vector<float> tokenConfidences;
    std::optional<int64_t> lastToken;
};

}  // namespace tessaline
