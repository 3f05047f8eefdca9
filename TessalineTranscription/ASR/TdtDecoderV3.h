#pragma once

#include "TessalineTranscription/ASR/ASRConfig.h"
#include "TessalineTranscription/ASR/DecodeBias.h"
#include "TessalineTranscription/ASR/TdtDecoderState.h"

#include "platform/ml/Model.h"

#include <set>
#include <unordered_set>

namespace tessaline {

// Greedy token-and-duration decoding of one chunk's encoder output.
class TdtDecoderV3 {
public:
    struct ChunkInput {
        ml::MultiArray encoderOutput;
        int64_t encoderSequenceLength = 0;
        int64_t actualFrames = 0;
        int64_t contextFrames = 0;
        float biasMargin = 1.0f;
        bool isLastChunk = true;
        int64_t globalFrameOffset = 0;
        std::set<Script> preferredScripts;
        const Vocabulary* vocabulary = nullptr;
        const TokenBlocklist* tokenBlocklist = nullptr;
        const std::unordered_set<int64_t>* punctuationTokenIds = nullptr;
    };

    explicit TdtDecoderV3(ASRConfig config) : config_(std::move(config)) {}

    // Changes `state` in place; throws ASRError::processingFailed or the runtime's error.
    TdtHypothesis decodeChunk(const ChunkInput& input, ml::Model& decoderModel, ml::Model& jointModel,
                              TdtDecoderState& state, const JointBuffers& jointBuffers) const;

    static int64_t durationForBin(int64_t bin, const std::vector<int64_t>& durationBins);
    static QString shapeDescription(const ml::MultiArray& array);
    // Copies the 640 projection values into the joint's "decoder_step" array after checking them.
    static void prepareDecoderStep(const ml::MultiArray& projection, const ml::MultiArray& destination);

private:
    ASRConfig config_;
};

// The named output's array, or ASRError::processingFailed(message).
ml::MultiArray multiArrayOutput(std::string_view name, const QString& message, const ml::FeatureProvider& provider);

}  // namespace tessaline
