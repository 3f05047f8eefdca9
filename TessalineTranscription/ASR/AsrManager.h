#pragma once

#include "TessalineTranscription/ASR/ASRConfig.h"
#include "TessalineTranscription/ASR/ASRResult.h"
#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineTranscription/ASR/DecodeBias.h"
#include "TessalineTranscription/ASR/TdtDecoderState.h"

#include "TessalineUtils/Cancellation.h"
#include "platform/ml/FeatureProvider.h"
#include "platform/ml/Model.h"

#include <array>
#include <mutex>
#include <span>
#include <unordered_set>

namespace tessaline {

// How the model inputs' lengths are set for one encode; retried in other ways after an empty decode.
struct InferenceLengthPolicy {
    static constexpr int64_t encoderFull = 1;
    static constexpr int64_t preprocessorFull = 2;
    static constexpr int64_t trimmedTail = 4;
    int64_t rawValue = 0;

    bool contains(int64_t member) const { return (rawValue & member) != 0; }
    // Member names in bit order joined with "+"; "actual" for the empty set.
    QString description() const;
    static const std::array<InferenceLengthPolicy, 5>& recoveryLadder();
    bool operator==(const InferenceLengthPolicy&) const = default;
};

// What one recogniser manager offers the engine; the engine's tests substitute a fake.
class AsrManaging {
public:
    enum class WarmupStatus { succeeded, cancelled, failed };
    struct WarmupResult {
        WarmupStatus status = WarmupStatus::succeeded;
        QString message;
        bool operator==(const WarmupResult&) const = default;
    };

    virtual ~AsrManaging() = default;
    virtual WarmupResult warmup(const CancellationToken& cancellation) = 0;
    virtual ASRResult transcribe(std::span<const float> samples, const DecodeBias& bias,
                                 const CancellationToken& cancellation) = 0;
};

// Runs the speech model set: input shaping, encoder, decoder, chunking and the result.
// Not safe for concurrent use: one transcription or warm-up at a time.
class AsrManager final : public AsrManaging {
public:
    struct RecoveryBudget {
        int64_t remaining = 5;
    };
    struct EncodedChunk {
        ml::MultiArray encoderOutput;
        int64_t encoderSequenceLength = 0;
    };
    struct DecodeOutcome {
        TdtHypothesis hypothesis;
        ml::MultiArray encoderOutput;
        int64_t encoderSequenceLength = 0;
    };
    struct DecodeRequest {
        ml::MultiArray encoderOutput;
        int64_t encoderSequenceLength = 0;
        std::span<const float> samples;
        std::optional<int64_t> validLength;
        int64_t actualFrames = 0;
        int64_t contextFrames = 0;
        bool isLastChunk = true;
        int64_t globalFrameOffset = 0;
    };

    explicit AsrManager(ASRConfig config = ASRConfig::defaultConfig());

    void initialize(const AsrModels& models);
    bool isAvailable() const;
    const ASRConfig& config() const { return config_; }

    const Vocabulary& vocabulary() const { return vocabulary_; }
    void setVocabulary(Vocabulary vocabulary);
    const std::unordered_set<int64_t>& punctuationTokenIds() const { return punctuationTokenIds_; }
    bool hasTopKOutputs() const { return hasTopKOutputs_; }
    const DecodeBias& transcriptionBias() const { return bias_; }
    TdtDecoderState& decoderState() { return decoderState_; }

    WarmupResult warmup(const CancellationToken& cancellation) override;
    ASRResult transcribe(std::span<const float> samples, const DecodeBias& bias,
                         const CancellationToken& cancellation) override;

    ASRResult runTranscription(std::span<const float> samples, TdtDecoderState& state,
                               const CancellationToken& cancellation);
    ASRResult makeResult(const std::vector<int64_t>& tokenIds, const std::vector<int64_t>& timestamps,
                         const std::vector<float>& confidences, const std::vector<int64_t>& durations,
                         int64_t audioSamples, const std::vector<TokenTiming>& tokenTimings,
                         double processingTime) const;
    std::pair<QString, std::vector<TokenTiming>> tokensToText(const std::vector<int64_t>& tokenIds,
                                                              const std::vector<TokenTiming>& timings) const;

    // Preprocessor then encoder over all samples; the valid length defaults to the whole buffer.
    EncodedChunk encodeSamples(std::span<const float> samples, std::optional<int64_t> validLength,
                               InferenceLengthPolicy policy) const;
    DecodeOutcome decodeWithRecovery(const DecodeRequest& request, TdtDecoderState& state, RecoveryBudget& budget,
                                     const CancellationToken& cancellation);

    ml::DictionaryFeatureProvider makePreprocessorInput(std::span<const float> samples,
                                                        std::optional<int64_t> actualLength, bool wholeBuffer) const;
    ml::DictionaryFeatureProvider makeDecoderInput(const ml::MultiArray& hidden, const ml::MultiArray& cell) const;
    void primeDecoderState(TdtDecoderState& state);
    ml::DictionaryFeatureProvider predict(ml::Model& model, const ml::FeatureProvider& features) const;
    // The joint's reusable inputs and output backings, made once per manager.
    const JointBuffers& jointBuffers();

private:
    ml::DictionaryFeatureProvider makeEncoderInput(const ml::DictionaryFeatureProvider& preprocessorOutput,
                                                   const ml::DictionaryFeatureProvider& preprocessorInput) const;
    TdtHypothesis decodePass(const DecodeRequest& request, const ml::MultiArray& encoderOutput,
                             int64_t encoderSequenceLength, int64_t frames, TdtDecoderState& state);

    ASRConfig config_;
    ml::ModelPtr preprocessorModel_, encoderModel_, decoderModel_, jointModel_;
    Vocabulary vocabulary_;
    std::unordered_set<int64_t> punctuationTokenIds_;
    bool hasTopKOutputs_ = false;
    DecodeBias bias_;
    TdtDecoderState decoderState_;
    std::once_flag jointBuffersOnce_;
    JointBuffers jointBuffers_;
};

}  // namespace tessaline
