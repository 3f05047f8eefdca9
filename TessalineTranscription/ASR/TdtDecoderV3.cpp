#include "TessalineTranscription/ASR/TdtDecoderV3.h"

#include "TessalineTranscription/ASR/ASRError.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tessaline {
namespace {

float clampedConfidence(float p) {
    if (!std::isfinite(p) || p < 0) return 0;
    return p > 1 ? 1 : p;
}

// Frame arithmetic fails rather than wrapping.
int64_t checkedAdd(int64_t a, int64_t b) {
    int64_t out;
    if (__builtin_add_overflow(a, b, &out)) throw ASRError::processingFailed(QStringLiteral("Frame index overflow"));
    return out;
}

struct JointAnswer {
    int64_t token;
    int64_t bin;
    float probability;
};

// Everything one decodeChunk hands to each decoder and joint call; built once per chunk.
struct DecodeContext {
    const TdtConfig& tdt;
    ml::Model& decoderModel;
    ml::Model& jointModel;
    TdtDecoderState& state;
    const JointBuffers& buffers;
    const EncoderFrameView& view;
    ReusableDecoderInput decoderInput;
    ReusableJointInput jointInput;
    ReusableCachedDecoderProvider cached;
    ml::PredictionOptions decoderOptions;
    ml::PredictionOptions jointOptions;
    float* encoderDest;
    int64_t encoderDestStride;
    bool biasOn;
    const std::set<Script>& scripts;
    const Vocabulary* vocabulary;
    const TokenBlocklist* blocklist;
    float margin;

    // Runs the prediction network on `token`; the new state lands in the state's arrays.
    ml::MultiArray decoderStep(int64_t token) {
        decoderInput.targets.data<int32_t>()[0] = static_cast<int32_t>(token);
        const auto outputs = decoderModel.prediction(decoderInput, decoderOptions);
        state.update(outputs);
        return multiArrayOutput("decoder", QStringLiteral("Invalid decoder output"), outputs);
    }

    void cacheProjection(const ml::MultiArray& projection) {
        if (!projection.isSameArray(state.predictorOutputBacking))
            TdtDecoderState::copyContents(state.predictorOutputBacking, projection);
        state.hasCachedPredictorOutput = true;
    }

    static int64_t single(const ml::MultiArray& array) {
        if (array.count() != 1)
            throw ASRError::processingFailed(QStringLiteral("Joint decision returned unexpected tensor shapes"));
        return static_cast<int64_t>(array.value(0));
    }

    JointAnswer joint(int64_t frame) {
        view.copyFrame(frame, encoderDest, encoderDestStride);
        const auto outputs = jointModel.prediction(jointInput, jointOptions);
        const auto tokenArray =
            multiArrayOutput("token_id", QStringLiteral("Joint decision output missing token_id"), outputs);
        const auto probArray =
            multiArrayOutput("token_prob", QStringLiteral("Joint decision output missing token_prob"), outputs);
        const auto durationArray =
            multiArrayOutput("duration", QStringLiteral("Joint decision output missing duration"), outputs);
        if (tokenArray.count() != 1 || probArray.count() != 1 || durationArray.count() != 1)
            throw ASRError::processingFailed(QStringLiteral("Joint decision returned unexpected tensor shapes"));
        JointAnswer answer{single(tokenArray), single(durationArray), static_cast<float>(probArray.value(0))};
        if (!biasOn) return answer;

        const auto topIds = outputs.featureValue("top_k_ids");
        const auto topLogits = outputs.featureValue("top_k_logits");
        if (!topIds || !topLogits) return answer;
        TopKScratch& scratch = *buffers.topKScratch;
        bool loaded = false;
        if (!scripts.empty() && answer.token != tdt.blankId) {
            const auto it = vocabulary->find(answer.token);
            if (it != vocabulary->end() && TokenLanguageFilter::isOffScript(it->second, scripts)) {
                scratch.load(topIds, topLogits);
                loaded = true;
                if (auto r =
                        TokenLanguageFilter::replacement(scratch.ids, scratch.logits, *vocabulary, scripts, margin)) {
                    answer.token = r->token;
                    answer.probability = r->probability;
                }
            }
        }
        if (blocklist && answer.token != tdt.blankId && blocklist->blockedIds.contains(answer.token)) {
            if (!loaded) scratch.load(topIds, topLogits);
            if (auto r = TokenBlocklist::replacement(answer.token, scratch.ids, scratch.logits, *vocabulary,
                                                     tdt.blankId, *blocklist, margin)) {
                answer.token = r->token;
                answer.probability = r->probability;
            }
        }
        return answer;
    }
};

}  // namespace

ml::MultiArray multiArrayOutput(std::string_view name, const QString& message, const ml::FeatureProvider& provider) {
    auto value = provider.featureValue(name);
    if (!value) throw ASRError::processingFailed(message);
    return value;
}

int64_t TdtDecoderV3::durationForBin(int64_t bin, const std::vector<int64_t>& durationBins) {
    if (bin < 0 || bin >= static_cast<int64_t>(durationBins.size()))
        throw ASRError::processingFailed(QStringLiteral("Duration bin index out of range: %1").arg(bin));
    return durationBins[static_cast<size_t>(bin)];
}

QString TdtDecoderV3::shapeDescription(const ml::MultiArray& array) {
    QStringList parts;
    for (auto d : array.shape()) parts << QString::number(d);
    return parts.join(u'x');
}

void TdtDecoderV3::prepareDecoderStep(const ml::MultiArray& projection, const ml::MultiArray& destination) {
    const auto& shape = projection.shape();
    auto shapeText = [&] { return QString::fromStdString(ml::shapeText(shape)); };
    if (shape.size() != 3)
        throw ASRError::processingFailed(QStringLiteral("Invalid decoder projection rank: ") + shapeText());
    if (shape[0] != 1)
        throw ASRError::processingFailed(QStringLiteral("Unsupported decoder batch dimension: %1").arg(shape[0]));
    if (projection.dataType() != ml::DataType::Float32)
        throw ASRError::processingFailed(QStringLiteral("Unsupported decoder projection type: ") +
                                         QString::fromLatin1(ml::toString(projection.dataType())));
    const auto& destShape = destination.shape();
    if (destination.dataType() != ml::DataType::Float32 || destShape.size() != 3 || destShape[0] != 1 ||
        destShape[1] != ASRConstants::decoderHiddenSize || destShape[2] != 1)
        throw ASRError::processingFailed(QStringLiteral("Prepared decoder step shape mismatch: ") +
                                         shapeDescription(destination));
    const int64_t hidden = ASRConstants::decoderHiddenSize;
    size_t hiddenAxis, timeAxis;
    if (shape[2] == hidden) {
        hiddenAxis = 2;
        timeAxis = 1;
    } else if (shape[1] == hidden) {
        hiddenAxis = 1;
        timeAxis = 2;
    } else {
        throw ASRError::processingFailed(QStringLiteral("Decoder projection hidden size mismatch: ") + shapeText());
    }
    if (shape[timeAxis] != 1)
        throw ASRError::processingFailed(QStringLiteral("Decoder projection time axis must be 1: ") + shapeText());
    const auto& strides = projection.strides();
    int64_t start = 0;
    if (strides[0] < 0) start += strides[0] * (shape[0] - 1);
    if (strides[timeAxis] < 0) start += strides[timeAxis] * (shape[timeAxis] - 1);
    const int64_t step = strides[hiddenAxis];
    const int64_t first = start;
    const int64_t lastIndex = start + step * (hidden - 1);
    // The elements the layout can address: the storage spans count elements from the data pointer.
    const int64_t extent = projection.count();
    auto outside = [&](int64_t i) { return i < 0 || i >= extent; };
    if (outside(first) || outside(lastIndex))
        throw ASRError::processingFailed(QStringLiteral("Decoder projection stride exceeds buffer bounds"));
    const float* source = projection.data<const float>() + start;
    float* dest = destination.data<float>();
    const int64_t destStep = destination.strides()[1];
    if (step == 1 && destStep == 1) {
        if (dest != source) std::memcpy(dest, source, static_cast<size_t>(hidden) * sizeof(float));
        return;
    }
    for (int64_t i = 0; i < hidden; ++i) dest[i * destStep] = source[i * step];
}

TdtHypothesis TdtDecoderV3::decodeChunk(const ChunkInput& input, ml::Model& decoderModel, ml::Model& jointModel,
                                        TdtDecoderState& state, const JointBuffers& buffers) const {
    const TdtConfig& tdt = config_.tdtConfig;
    TdtHypothesis hyp;
    if (input.encoderSequenceLength < 2) {
        hyp.decState = state;
        return hyp;
    }
    const EncoderFrameView view(input.encoderOutput, input.encoderSequenceLength);

    int64_t t0;
    if (!state.timeJump)
        t0 = input.contextFrames;
    else if (*state.timeJump == 0 && input.contextFrames == 0)
        t0 = 25;
    else
        t0 = std::max<int64_t>(0, checkedAdd(*state.timeJump, input.contextFrames));

    const int64_t E = std::min(input.actualFrames, input.encoderSequenceLength);
    const int64_t lastFrame = E - 1;
    if (t0 >= E) {
        hyp.decState = state;
        return hyp;
    }

    const bool biasOn = !input.preferredScripts.empty() && input.biasMargin > 0 && input.vocabulary &&
                        buffers.topKIdsBacking && buffers.topKLogitsBacking && buffers.topKScratch;
    DecodeContext ctx{
        tdt,
        decoderModel,
        jointModel,
        state,
        buffers,
        view,
        ReusableDecoderInput(ml::MultiArray({1, 1}, ml::DataType::Int32), ml::MultiArray({1}, ml::DataType::Int32),
                             state.hiddenState, state.cellState),
        ReusableJointInput(buffers.encoderStep, buffers.decoderStep),
        ReusableCachedDecoderProvider(state.predictorOutputBacking),
        {},
        {},
        buffers.encoderStep.data<float>(),
        buffers.encoderStep.strides()[1],
        biasOn,
        input.preferredScripts,
        biasOn ? input.vocabulary : nullptr,
        biasOn ? input.tokenBlocklist : nullptr,
        input.biasMargin};
    ctx.decoderInput.targetLength.data<int32_t>()[0] = 1;
    // The projection lands in the cache directly: no new array and no copy per emitted token.
    ctx.decoderOptions.outputBackings = {
        {"decoder", state.predictorOutputBacking}, {"h_out", state.hiddenState}, {"c_out", state.cellState}};
    ctx.jointOptions.outputBackings = {{"token_id", buffers.tokenIdBacking},
                                       {"token_prob", buffers.tokenProbBacking},
                                       {"duration", buffers.durationBacking}};
    if (biasOn) {
        ctx.jointOptions.outputBackings.emplace("top_k_ids", buffers.topKIdsBacking);
        ctx.jointOptions.outputBackings.emplace("top_k_logits", buffers.topKLogitsBacking);
    }

    const size_t capacity = static_cast<size_t>(std::max<int64_t>(tdt.maxTokensPerChunk, 0) +
                                                std::max<int64_t>(tdt.maxSymbolsPerStep, 0) + 1);
    hyp.ySequence.reserve(capacity);
    hyp.timestamps.reserve(capacity);
    hyp.tokenDurations.reserve(capacity);
    hyp.tokenConfidences.reserve(capacity);

    // Priming: a fresh state runs the prediction network once on the blank.
    if (!state.lastToken && !state.hasCachedPredictorOutput) {
        TdtDecoderState::fill(state.hiddenState, 0);
        TdtDecoderState::fill(state.cellState, 0);
        ctx.cacheProjection(ctx.decoderStep(tdt.blankId));
    }
    bool cachedValid = state.hasCachedPredictorOutput;
    int64_t feed = state.lastToken.value_or(tdt.blankId);
    hyp.lastToken = state.lastToken;

    // The prediction network runs once per fed token: blank steps reuse its output, and running it
    // again would also advance the recurrent state a second time on the same token.
    auto projection = [&]() -> ml::MultiArray {
        if (!cachedValid) {
            ctx.cacheProjection(ctx.decoderStep(feed));
            cachedValid = true;
        }
        return ctx.cached.featureValue("decoder");
    };
    auto emitToken = [&](int64_t token, int64_t frame, int64_t duration, float p) {
        hyp.ySequence.push_back(token);
        hyp.timestamps.push_back(checkedAdd(frame, input.globalFrameOffset));
        hyp.tokenDurations.push_back(duration);
        hyp.tokenConfidences.push_back(p);
        hyp.score += p;
        feed = token;
        hyp.lastToken = token;
        ctx.cacheProjection(ctx.decoderStep(token));
        cachedValid = true;
    };

    // Whatever the joint answers, a chunk costs a bounded number of network runs per second of audio:
    // at most one token per encoder frame decoded on average (12.5 a second, twice fast speech), never
    // fewer than one frame's symbols. A joint that kept emitting used to run the prediction network
    // the whole chunk's cap of times even over a short dictation, and again for every retry.
    const int64_t tokenBudget = std::min(tdt.maxTokensPerChunk, std::max(E - t0, tdt.maxSymbolsPerStep));
    int64_t t = t0;
    int64_t emitted = 0;
    int64_t lastEmitFrame = -1;
    int64_t emitsAtFrame = 0;
    while (t < E) {
        prepareDecoderStep(projection(), buffers.decoderStep);
        JointAnswer answer = ctx.joint(std::min(lastFrame, t));
        float p = clampedConfidence(answer.probability);
        int64_t d = durationForBin(answer.bin, tdt.durationBins);
        int64_t a;
        if (answer.token == tdt.blankId)
            a = std::max<int64_t>(d, 1);
        else if (d > 0)
            a = d;
        else
            a = (t == lastEmitFrame && emitsAtFrame > 0) ? 1 : 0;

        int64_t f = t;
        int64_t n = checkedAdd(t, a);
        while (n < E && answer.token == tdt.blankId) {
            answer = ctx.joint(std::min(lastFrame, n));
            p = clampedConfidence(answer.probability);
            d = durationForBin(answer.bin, tdt.durationBins);
            a = answer.token == tdt.blankId ? std::max<int64_t>(d, 1) : d;
            f = n;
            n = checkedAdd(n, a);
        }
        if (n >= E) {
            t = n;
            break;
        }
        if (emitted + 1 > tokenBudget) {
            t = n;
            break;
        }
        emitToken(answer.token, f, a, p);
        ++emitted;

        bool force = false;
        if (f == lastEmitFrame) {
            ++emitsAtFrame;
            force = emitsAtFrame >= tdt.maxSymbolsPerStep;
        } else {
            lastEmitFrame = f;
            if (tdt.maxSymbolsPerStep >= 2)
                emitsAtFrame = 1;
            else
                force = true;
        }
        if (force) {
            t = std::min(lastFrame, n + 1);
            lastEmitFrame = -1;
            emitsAtFrame = 0;
        } else {
            t = n;
        }
    }

    if (input.isLastChunk) {
        if (tdt.maxSymbolsPerStep >= 1 && tdt.consecutiveBlankLimit >= 1) {
            const int64_t V = view.count - 1;
            int64_t blanks = 0;
            for (int64_t k = 0; k < tdt.maxSymbolsPerStep; ++k) {
                const int64_t frames[3] = {std::min(V, t), std::min(V, lastFrame),
                                           std::min(V, std::max<int64_t>(0, E - 2))};
                prepareDecoderStep(projection(), buffers.decoderStep);
                const JointAnswer answer = ctx.joint(frames[k % 3]);
                const float p = clampedConfidence(answer.probability);
                const int64_t d = durationForBin(answer.bin, tdt.durationBins);
                if (answer.token == tdt.blankId) {
                    ++blanks;
                } else {
                    emitToken(answer.token, std::min(lastFrame, t), d, p);
                    blanks = 0;
                }
                t = std::min(E, checkedAdd(t, std::max<int64_t>(d, 1)));
                if (blanks >= tdt.consecutiveBlankLimit) break;
            }
        }
        state.hasCachedPredictorOutput = false;
        state.timeJump.reset();
        state.lastToken = feed;
    } else {
        state.lastToken = feed;
        state.hasCachedPredictorOutput =
            cachedValid && !(input.punctuationTokenIds && input.punctuationTokenIds->contains(feed));
        state.timeJump = t - E;
    }
    hyp.decState = state;
    return hyp;
}

}  // namespace tessaline
