#include "TessalineTranscription/ASR/AsrManager.h"

#include "TessalineTranscription/ASR/ASRConstants.h"
#include "TessalineTranscription/ASR/ASRError.h"
#include "TessalineTranscription/ASR/ChunkProcessor.h"
#include "TessalineTranscription/ASR/TdtDecoderV3.h"

#include "TessalineUtils/Logging.h"

#include <QStringList>
#include <chrono>
#include <cmath>
#include <cstring>

TESSALINE_LOG(lcAsrManager, "ASR")

namespace tessaline {
namespace {

constexpr int64_t kFrame = ASRConstants::samplesPerEncoderFrame;

int64_t ceilFrames(int64_t samples) {
    return samples <= 0 ? 0 : (samples + kFrame - 1) / kFrame;
}

int64_t trimmedLength(int64_t length) {
    return (std::max<int64_t>(length - 3200, 32000) / kFrame) * kFrame;
}

// Whether a retry under `policy` would hand the networks the same input as the first pass: with a
// buffer as long as its valid length, the whole-buffer lengths are the valid one, and a tail too short
// to trim stays. Such a retry would only read the same again.
bool repeatsFirstPass(InferenceLengthPolicy policy, int64_t bufferLength, int64_t validLength) {
    const bool whole =
        policy.contains(InferenceLengthPolicy::encoderFull) || policy.contains(InferenceLengthPolicy::preprocessorFull);
    if (whole && bufferLength != validLength) return false;
    return !policy.contains(InferenceLengthPolicy::trimmedTail) || trimmedLength(validLength) == validLength;
}

template <typename F>
struct ScopeExit {
    F f;
    ~ScopeExit() { f(); }
};
template <typename F>
ScopeExit(F) -> ScopeExit<F>;

}  // namespace

QString InferenceLengthPolicy::description() const {
    QStringList names;
    if (contains(encoderFull)) names << QStringLiteral("encoderFull");
    if (contains(preprocessorFull)) names << QStringLiteral("preprocessorFull");
    if (contains(trimmedTail)) names << QStringLiteral("trimmedTail");
    return names.isEmpty() ? QStringLiteral("actual") : names.join(u'+');
}

const std::array<InferenceLengthPolicy, 5>& InferenceLengthPolicy::recoveryLadder() {
    static const std::array<InferenceLengthPolicy, 5> ladder{
        InferenceLengthPolicy{encoderFull}, InferenceLengthPolicy{preprocessorFull}, InferenceLengthPolicy{trimmedTail},
        InferenceLengthPolicy{encoderFull | trimmedTail}, InferenceLengthPolicy{preprocessorFull | trimmedTail}};
    return ladder;
}

AsrManager::AsrManager(ASRConfig config)
    : config_(std::move(config)),
      punctuationTokenIds_(ASRConstants::punctuationTokenIds()),
      decoderState_(TdtDecoderState::make()) {}

void AsrManager::initialize(const AsrModels& models) {
    preprocessorModel_ = models.preprocessor;
    encoderModel_ = models.encoder;
    decoderModel_ = models.decoder;
    jointModel_ = models.joint;
    setVocabulary(models.vocabulary);
    hasTopKOutputs_ = models.hasTopKOutputs;
}

bool AsrManager::isAvailable() const {
    return preprocessorModel_ && encoderModel_ && decoderModel_ && jointModel_;
}

void AsrManager::setVocabulary(Vocabulary vocabulary) {
    vocabulary_ = std::move(vocabulary);
    punctuationTokenIds_ = ASRConstants::punctuationTokenIds(vocabulary_);
}

AsrManaging::WarmupResult AsrManager::warmup(const CancellationToken& cancellation) {
    if (!isAvailable()) return {WarmupStatus::failed, QStringLiteral("models not initialized")};
    try {
        {
            StandardErrorSilencer silence;
            ScopeExit resetBias{[this] { bias_ = DecodeBias{}; }};
            cancellation.throwIfCancelled();
            bias_ = DecodeBias{};
            const std::vector<float> silenceSamples(16000, 0.0f);
            runTranscription(silenceSamples, decoderState_, cancellation);
            decoderState_.reset();
            cancellation.throwIfCancelled();
        }
        primeDecoderState(decoderState_);
        return {WarmupStatus::succeeded, {}};
    } catch (const CancellationError&) {
        return {WarmupStatus::cancelled, {}};
    } catch (const Error& error) {
        return {WarmupStatus::failed, error.message()};
    } catch (const std::exception& error) {
        return {WarmupStatus::failed, QString::fromLocal8Bit(error.what())};
    }
}

ASRResult AsrManager::transcribe(std::span<const float> samples, const DecodeBias& bias,
                                 const CancellationToken& cancellation) {
    cancellation.throwIfCancelled();
    bias_ = bias;
    ScopeExit resetBias{[this] { bias_ = DecodeBias{}; }};
    ASRResult result = runTranscription(samples, decoderState_, cancellation);
    decoderState_.reset();
    cancellation.throwIfCancelled();
    return result;
}

ASRResult AsrManager::runTranscription(std::span<const float> samples, TdtDecoderState& state,
                                       const CancellationToken& cancellation) {
    if (!isAvailable()) throw ASRError::notInitialized();
    const auto n = static_cast<int64_t>(samples.size());
    if (n < 4800) throw ASRError::invalidAudioData();
    const auto start = std::chrono::steady_clock::now();

    if (n > ASRConstants::maxModelSamples) {
        ChunkProcessor processor;
        processor.samples = samples;
        processor.totalSamples = n;
        processor.sampleRate = 16000;
        processor.overlapSeconds = 2.0;
        processor.melContextSamples = 1280;
        return processor.process(*this, start, cancellation);
    }

    const int64_t rounded = ceilFrames(n) * kFrame;
    const int64_t effective = rounded <= ASRConstants::maxModelSamples ? rounded : n;
    // The networks take any length: the buffer is the audio rounded up to whole encoder frames, so a
    // short dictation pays for its own length and not for a whole window.
    std::vector<float> padded;
    std::span<const float> window = samples;
    if (const int64_t length = std::min(rounded, ASRConstants::maxModelSamples); length != n) {
        padded.assign(static_cast<size_t>(length), 0.0f);
        std::copy(samples.begin(), samples.end(), padded.begin());
        window = padded;
    }
    const EncodedChunk encoded = encodeSamples(window, effective, InferenceLengthPolicy{});
    RecoveryBudget budget{5};
    DecodeRequest request{
        encoded.encoderOutput, encoded.encoderSequenceLength, window, effective, ceilFrames(effective), 0, true, 0};
    const DecodeOutcome outcome = decodeWithRecovery(request, state, budget, cancellation);
    const double processingTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto& h = outcome.hypothesis;
    return makeResult(h.ySequence, h.timestamps, h.tokenConfidences, h.tokenDurations, n, {}, processingTime);
}

ASRResult AsrManager::makeResult(const std::vector<int64_t>& tokenIds, const std::vector<int64_t>& timestamps,
                                 const std::vector<float>& confidences, const std::vector<int64_t>& durations,
                                 int64_t audioSamples, const std::vector<TokenTiming>& tokenTimings,
                                 double processingTime) const {
    std::unordered_set<int64_t> placeholders;
    for (const auto& [id, piece] : vocabulary_)
        if (piece == QLatin1String("<unk>")) placeholders.insert(id);
    std::vector<size_t> kept;
    std::vector<int64_t> keptIds;
    for (size_t i = 0; i < tokenIds.size(); ++i)
        if (!placeholders.contains(tokenIds[i])) {
            kept.push_back(i);
            keptIds.push_back(tokenIds[i]);
        }
    const auto frames = filteredAlongTokens(timestamps, tokenIds.size(), kept);
    const auto keptConfidences = filteredAlongTokens(confidences, tokenIds.size(), kept);
    const auto keptDurations = filteredAlongTokens(durations, tokenIds.size(), kept);
    std::vector<TokenTiming> supplied;
    for (const auto& t : tokenTimings)
        if (!placeholders.contains(t.tokenId)) supplied.push_back(t);

    auto [text, pieceTimings] = tokensToText(keptIds, supplied);
    std::vector<TokenTiming> timings =
        !supplied.empty()
            ? std::move(pieceTimings)
            : makeTokenTimings(keptIds, frames, keptConfidences, keptDurations, vocabulary_, config_.sampleRate);
    float confidence;
    if (text.trimmed().isEmpty()) {
        confidence = 0.1f;
    } else if (!keptConfidences.empty() && keptConfidences.size() == keptIds.size()) {
        float sum = 0;
        for (float c : keptConfidences) sum += c;
        confidence = std::clamp(sum / static_cast<float>(keptConfidences.size()), 0.1f, 1.0f);
    } else {
        confidence = 0.5f;
    }
    ASRResult result;
    result.text = text;
    result.confidence = confidence;
    result.duration = static_cast<double>(audioSamples) / static_cast<double>(config_.sampleRate);
    result.processingTime = processingTime;
    if (!timings.empty()) result.tokenTimings = std::move(timings);
    return result;
}

std::pair<QString, std::vector<TokenTiming>> AsrManager::tokensToText(const std::vector<int64_t>& tokenIds,
                                                                      const std::vector<TokenTiming>& timings) const {
    QString text;
    std::vector<TokenTiming> out;
    for (size_t i = 0; i < tokenIds.size(); ++i) {
        const auto it = vocabulary_.find(tokenIds[i]);
        if (it == vocabulary_.end() || it->second.isEmpty()) continue;
        text += it->second;
        if (i < timings.size()) {
            TokenTiming t = timings[i];
            t.token = it->second;
            t.token.replace(QChar(kWordMark), QChar(u' '));
            t.tokenId = tokenIds[i];
            out.push_back(std::move(t));
        }
    }
    text.replace(QChar(kWordMark), QChar(u' '));
    qsizetype begin = 0, end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    return {text.mid(begin, end - begin), std::move(out)};
}

ml::DictionaryFeatureProvider AsrManager::makePreprocessorInput(std::span<const float> samples,
                                                                std::optional<int64_t> actualLength,
                                                                bool wholeBuffer) const {
    const auto n = static_cast<int64_t>(samples.size());
    auto signal = ANEMemoryUtils::makeAlignedArray({1, n}, ml::DataType::Float32, false);
    if (n > 0) std::memcpy(signal.dataPointer(), samples.data(), static_cast<size_t>(n) * sizeof(float));
    ml::MultiArray length({1}, ml::DataType::Int32);
    length.data<int32_t>()[0] = static_cast<int32_t>(wholeBuffer ? n : actualLength.value_or(n));
    return ml::DictionaryFeatureProvider{{"audio_signal", signal}, {"audio_length", length}};
}

ml::DictionaryFeatureProvider AsrManager::makeDecoderInput(const ml::MultiArray& hidden,
                                                           const ml::MultiArray& cell) const {
    ml::MultiArray targets({1, 1}, ml::DataType::Int32);
    ml::MultiArray targetLength({1}, ml::DataType::Int32);
    targetLength.data<int32_t>()[0] = 1;
    return ml::DictionaryFeatureProvider{
        {"targets", targets}, {"target_length", targetLength}, {"h_in", hidden}, {"c_in", cell}};
}

void AsrManager::primeDecoderState(TdtDecoderState& state) {
    if (!decoderModel_) throw ASRError::notInitialized();
    state.reset();
    const auto outputs = predict(*decoderModel_, makeDecoderInput(state.hiddenState, state.cellState));
    state.update(outputs);
}

ml::DictionaryFeatureProvider AsrManager::predict(ml::Model& model, const ml::FeatureProvider& features) const {
    return model.prediction(features, ml::PredictionOptions{});
}

const JointBuffers& AsrManager::jointBuffers() {
    std::call_once(jointBuffersOnce_, [this] {
        auto aligned = [](const char* what, std::vector<int64_t> shape) {
            try {
                return ANEMemoryUtils::makeAlignedArray(std::move(shape), ml::DataType::Float32, false);
            } catch (const std::exception&) {
                qFatal("%s", what);
            }
        };
        auto plain = [](const char* what, std::vector<int64_t> shape, ml::DataType type) {
            try {
                return ml::MultiArray(std::move(shape), type);
            } catch (const std::exception&) {
                qFatal("%s", what);
            }
        };
        jointBuffers_.encoderStep = aligned("Failed to allocate joint encoder step buffer", {1, 1024, 1});
        jointBuffers_.decoderStep = aligned("Failed to allocate joint decoder step buffer", {1, 640, 1});
        jointBuffers_.tokenIdBacking =
            plain("Failed to allocate joint token ID buffer", {1, 1, 1}, ml::DataType::Int32);
        jointBuffers_.tokenProbBacking =
            plain("Failed to allocate joint token prob buffer", {1, 1, 1}, ml::DataType::Float32);
        jointBuffers_.durationBacking =
            plain("Failed to allocate joint duration buffer", {1, 1, 1}, ml::DataType::Int32);
        jointBuffers_.topKIdsBacking =
            plain("Failed to allocate joint top_k_ids buffer", {1, 1, 1, 64}, ml::DataType::Int32);
        jointBuffers_.topKLogitsBacking =
            plain("Failed to allocate joint top_k_logits buffer", {1, 1, 1, 64}, ml::DataType::Float32);
        jointBuffers_.topKScratch = std::make_shared<TopKScratch>();
        jointBuffers_.topKScratch->ids.assign(static_cast<size_t>(jointBuffers_.topKIdsBacking.count()), 0);
        jointBuffers_.topKScratch->logits.assign(static_cast<size_t>(jointBuffers_.topKIdsBacking.count()), 0);
    });
    return jointBuffers_;
}

ml::DictionaryFeatureProvider AsrManager::makeEncoderInput(
    const ml::DictionaryFeatureProvider& preprocessorOutput,
    const ml::DictionaryFeatureProvider& preprocessorInput) const {
    const auto names = encoderModel_->modelDescription().inputNames();
    bool all = true;
    for (const auto& name : names) all = all && preprocessorOutput.contains(name);
    if (all) return preprocessorOutput;
    ml::DictionaryFeatureProvider input;
    for (const auto& name : names) {
        if (auto value = preprocessorOutput.featureValue(name)) {
            input.set(name, value);
        } else if (auto fallback = preprocessorInput.featureValue(name)) {
            input.set(name, fallback);
        } else {
            auto sorted = [](std::vector<std::string> list) {
                std::sort(list.begin(), list.end());
                QStringList out;
                for (const auto& s : list) out << QString::fromStdString(s);
                return out.join(QStringLiteral(", "));
            };
            throw ASRError::processingFailed(QStringLiteral("Missing required encoder input: %1. Available inputs: %2, "
                                                            "fallback inputs: %3")
                                                 .arg(QString::fromStdString(name),
                                                      sorted(preprocessorOutput.featureNames()),
                                                      sorted(preprocessorInput.featureNames())));
        }
    }
    return input;
}

AsrManager::EncodedChunk AsrManager::encodeSamples(std::span<const float> samples, std::optional<int64_t> validLength,
                                                   InferenceLengthPolicy policy) const {
    const auto n = static_cast<int64_t>(samples.size());
    const int64_t length = validLength.value_or(n);
    int64_t used = length;
    std::vector<float> trimmed;
    if (policy.contains(InferenceLengthPolicy::trimmedTail)) {
        const int64_t t = trimmedLength(length);
        if (t < length) {
            trimmed.assign(samples.begin(), samples.end());
            for (int64_t i = t; i < std::min(length, n); ++i) trimmed[static_cast<size_t>(i)] = 0.0f;
            samples = trimmed;
        }
        used = t;
    }
    const auto input = makePreprocessorInput(samples, used, policy.contains(InferenceLengthPolicy::preprocessorFull));
    if (!preprocessorModel_ || !encoderModel_) throw ASRError::notInitialized();
    const auto preprocessed = predict(*preprocessorModel_, input);
    auto encoderInput = makeEncoderInput(preprocessed, input);
    if (policy.contains(InferenceLengthPolicy::encoderFull)) {
        const auto mel = encoderInput.featureValue("mel");
        const auto melLength = encoderInput.featureValue("mel_length");
        if (mel && melLength && mel.rank() == 3) {
            ml::MultiArray full(melLength.shape(), melLength.dataType());
            full.setValue(0, static_cast<double>(mel.shape()[2]));
            ml::DictionaryFeatureProvider replaced;
            for (const auto& [name, value] : encoderInput.features()) replaced.set(name, value);
            replaced.set("mel_length", full);
            encoderInput = std::move(replaced);
        }
    }
    const auto outputs = predict(*encoderModel_, encoderInput);
    const auto encoder = outputs.featureValue("encoder");
    if (!encoder) throw ASRError::processingFailed(QStringLiteral("Invalid encoder output"));
    const auto encoderLength = outputs.featureValue("encoder_length");
    if (!encoderLength || encoderLength.count() < 1)
        throw ASRError::processingFailed(QStringLiteral("Invalid encoder output length"));
    return {encoder, static_cast<int64_t>(encoderLength.value(0))};
}

TdtHypothesis AsrManager::decodePass(const DecodeRequest& request, const ml::MultiArray& encoderOutput,
                                     int64_t encoderSequenceLength, int64_t frames, TdtDecoderState& state) {
    if (!decoderModel_ || !jointModel_) throw ASRError::notInitialized();
    const bool biasOn = hasTopKOutputs_ && !bias_.scripts.empty();
    std::optional<TokenBlocklist> blocklist;
    if (biasOn && bias_.languages == std::set<Language>{Language::french})
        blocklist = TokenBlocklist::forVocabulary(vocabulary_);
    JointBuffers buffers = jointBuffers();
    if (!biasOn) {
        buffers.topKIdsBacking = {};
        buffers.topKLogitsBacking = {};
        buffers.topKScratch.reset();
    }
    TdtDecoderV3::ChunkInput input;
    input.encoderOutput = encoderOutput;
    input.encoderSequenceLength = encoderSequenceLength;
    input.actualFrames = frames;
    input.contextFrames = request.contextFrames;
    input.biasMargin = bias_.biasMargin;
    input.isLastChunk = request.isLastChunk;
    input.globalFrameOffset = request.globalFrameOffset;
    if (biasOn) {
        input.preferredScripts = bias_.scripts;
        input.vocabulary = &vocabulary_;
    }
    input.tokenBlocklist = blocklist ? &*blocklist : nullptr;
    input.punctuationTokenIds = &punctuationTokenIds_;
    return TdtDecoderV3(config_).decodeChunk(input, *decoderModel_, *jointModel_, state, buffers);
}

AsrManager::DecodeOutcome AsrManager::decodeWithRecovery(const DecodeRequest& request, TdtDecoderState& state,
                                                         RecoveryBudget& budget,
                                                         const CancellationToken& cancellation) {
    const auto bufferLength = static_cast<int64_t>(request.samples.size());
    const int64_t length = request.validLength.value_or(bufferLength);
    std::optional<TdtDecoderState> snapshot;
    const int64_t n = std::min(bufferLength, length);
    if (budget.remaining >= 1 && n >= 32000) {
        double sum = 0;
        for (int64_t i = 0; i < n; ++i)
            sum +=
                static_cast<double>(request.samples[static_cast<size_t>(i)]) * request.samples[static_cast<size_t>(i)];
        if (std::sqrt(sum / static_cast<double>(n)) >= 0.003) snapshot = state.snapshot();
    }
    if (!decoderModel_ || !jointModel_) throw ASRError::notInitialized();

    TdtHypothesis first =
        decodePass(request, request.encoderOutput, request.encoderSequenceLength, request.actualFrames, state);
    if (!first.ySequence.empty() || !snapshot)
        return {std::move(first), request.encoderOutput, request.encoderSequenceLength};

    const int64_t dropped = ceilFrames(length) - ceilFrames(trimmedLength(length));
    // Each retry encodes the same buffer as the first pass, never a padded whole window: a 5 s
    // dictation that read as nothing paid for five 15 s windows. So the ladder costs at most a few
    // encodes of the audio itself, whatever its length.
    for (const auto& policy : InferenceLengthPolicy::recoveryLadder()) {
        cancellation.throwIfCancelled();
        if (budget.remaining < 1) break;
        if (repeatsFirstPass(policy, bufferLength, length)) continue;
        --budget.remaining;
        TdtDecoderState retryState = snapshot->snapshot();
        const EncodedChunk encoded = encodeSamples(request.samples, request.validLength, policy);
        const int64_t frames = std::max<int64_t>(
            request.actualFrames - (policy.contains(InferenceLengthPolicy::trimmedTail) ? dropped : 0), 1);
        TdtHypothesis retry =
            decodePass(request, encoded.encoderOutput, encoded.encoderSequenceLength, frames, retryState);
        qCDebug(lcAsrManager) << "empty decode retried with" << policy.description() << "tokens"
                              << retry.ySequence.size();
        if (retry.ySequence.size() >= 2 && !retry.tokenConfidences.empty()) {
            float sum = 0;
            for (float c : retry.tokenConfidences) sum += c;
            if (sum / static_cast<float>(retry.tokenConfidences.size()) >= 0.7f) {
                TdtDecoderState::copyContents(state.hiddenState, retryState.hiddenState);
                TdtDecoderState::copyContents(state.cellState, retryState.cellState);
                TdtDecoderState::copyContents(state.predictorOutputBacking, retryState.predictorOutputBacking);
                state.lastToken = retryState.lastToken;
                state.hasCachedPredictorOutput = retryState.hasCachedPredictorOutput;
                state.timeJump = retryState.timeJump;
                retry.decState = state;
                return {std::move(retry), encoded.encoderOutput, encoded.encoderSequenceLength};
            }
        }
    }
    return {std::move(first), request.encoderOutput, request.encoderSequenceLength};
}

}  // namespace tessaline
