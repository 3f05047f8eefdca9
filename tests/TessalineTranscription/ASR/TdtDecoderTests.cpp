#include "TessalineTranscription/ASR/ASRError.h"
#include "TessalineTranscription/ASR/TdtDecoderV3.h"

#include "platform/ml/fake/ScriptedModel.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace tessaline;
namespace ml = platform::ml;

namespace {

constexpr int64_t kTdtBlank = 8192;

struct Reply {
    int64_t token = kTdtBlank;
    float probability = 0.9f;
    int32_t bin = 1;
    std::vector<int32_t> topIds;
    std::vector<float> topLogits;
};

ml::ModelDescription decoderDescription() {
    return {{{"targets", ml::DataType::Int32, {1, 1}},
             {"target_length", ml::DataType::Int32, {1}},
             {"h_in", ml::DataType::Float32, {2, 1, 640}},
             {"c_in", ml::DataType::Float32, {2, 1, 640}}},
            {{"decoder", ml::DataType::Float32, {1, 640, 1}},
             {"h_out", ml::DataType::Float32, {2, 1, 640}},
             {"c_out", ml::DataType::Float32, {2, 1, 640}}}};
}

ml::ModelDescription jointDescription() {
    return {
        {{"encoder_step", ml::DataType::Float32, {1, 1024, 1}}, {"decoder_step", ml::DataType::Float32, {1, 640, 1}}},
        {{"token_id", ml::DataType::Int32, {1, 1, 1}},
         {"token_prob", ml::DataType::Float32, {1, 1, 1}},
         {"duration", ml::DataType::Int32, {1, 1, 1}},
         {"top_k_ids", ml::DataType::Int32, {1, 1, 1, 64}},
         {"top_k_logits", ml::DataType::Float32, {1, 1, 1, 64}}}};
}

// Scripted prediction network and joint: frame t of the encoder output carries t in its first
// hidden value, the projection carries the token it was made from, and the joint answers from a
// script keyed by (frame, fed token) and records every frame it was asked about.
struct Harness {
    std::shared_ptr<ml::ScriptedModel> decoder = std::make_shared<ml::ScriptedModel>(decoderDescription());
    std::shared_ptr<ml::ScriptedModel> joint = std::make_shared<ml::ScriptedModel>(jointDescription());
    std::function<Reply(int64_t frame, int64_t fed)> script = [](int64_t, int64_t) { return Reply{}; };
    std::vector<int64_t> jointFrames;
    std::vector<int64_t> decoderTokens;
    TdtDecoderState state = TdtDecoderState::make();
    JointBuffers buffers;
    TdtConfig tdt;

    Harness() {
        decoder->setRecordsInputs(false);
        joint->setRecordsInputs(false);
        decoder->setHandler([this](const ml::FeatureProvider& in) {
            const auto token = static_cast<int64_t>(in.featureValue("targets").value(0));
            decoderTokens.push_back(token);
            auto h = ml::MultiArray({2, 1, 640}, ml::DataType::Float32);
            h.fill(static_cast<double>(token));
            return ml::DictionaryFeatureProvider{
                {"decoder", ml::makeFloatArray({1, 640, 1}, {static_cast<float>(token)})}, {"h_out", h}, {"c_out", h}};
        });
        joint->setHandler([this](const ml::FeatureProvider& in) {
            const auto frame = static_cast<int64_t>(in.featureValue("encoder_step").value(0));
            const auto fed = static_cast<int64_t>(in.featureValue("decoder_step").value(0));
            jointFrames.push_back(frame);
            const Reply r = script(frame, fed);
            auto ids = ml::MultiArray({1, 1, 1, 64}, ml::DataType::Int32);
            auto logits = ml::MultiArray({1, 1, 1, 64}, ml::DataType::Float32);
            for (size_t i = 0; i < 64; ++i) {
                ids.setValue(static_cast<int64_t>(i), i < r.topIds.size() ? r.topIds[i] : kTdtBlank);
                logits.setValue(static_cast<int64_t>(i), i < r.topLogits.size() ? r.topLogits[i] : -100.0);
            }
            return ml::DictionaryFeatureProvider{
                {"token_id", ml::makeIntArray({1, 1, 1}, {static_cast<int32_t>(r.token)})},
                {"token_prob", ml::makeFloatArray({1, 1, 1}, {r.probability})},
                {"duration", ml::makeIntArray({1, 1, 1}, {r.bin})},
                {"top_k_ids", ids},
                {"top_k_logits", logits}};
        });
        buffers.encoderStep = ANEMemoryUtils::makeAlignedArray({1, 1024, 1}, ml::DataType::Float32, false);
        buffers.decoderStep = ANEMemoryUtils::makeAlignedArray({1, 640, 1}, ml::DataType::Float32, false);
        buffers.tokenIdBacking = ml::MultiArray({1, 1, 1}, ml::DataType::Int32);
        buffers.tokenProbBacking = ml::MultiArray({1, 1, 1}, ml::DataType::Float32);
        buffers.durationBacking = ml::MultiArray({1, 1, 1}, ml::DataType::Int32);
    }

    void enableTopK() {
        buffers.topKIdsBacking = ml::MultiArray({1, 1, 1, 64}, ml::DataType::Int32);
        buffers.topKLogitsBacking = ml::MultiArray({1, 1, 1, 64}, ml::DataType::Float32);
        buffers.topKScratch = std::make_shared<TopKScratch>();
    }

    static ml::MultiArray encoderOutput(int64_t frames) {
        ml::MultiArray out({1, 1024, frames}, ml::DataType::Float32);
        for (int64_t t = 0; t < frames; ++t) out.data<float>()[t] = static_cast<float>(t);  // hidden 0, frame t
        return out;
    }

    TdtHypothesis decode(int64_t frames, TdtDecoderV3::ChunkInput input = {}) {
        input.encoderOutput = encoderOutput(frames);
        if (input.encoderSequenceLength == 0) input.encoderSequenceLength = frames;
        if (input.actualFrames == 0) input.actualFrames = frames;
        ASRConfig config;
        config.tdtConfig = tdt;
        return TdtDecoderV3(config).decodeChunk(input, *decoder, *joint, state, buffers);
    }
};

TdtDecoderV3::ChunkInput notLast(int64_t contextFrames = 0) {
    TdtDecoderV3::ChunkInput input;
    input.isLastChunk = false;
    input.contextFrames = contextFrames;
    return input;
}

}  // namespace

TEST(TdtDecoderTests, StartFrameFromTimeJumpAndContext) {
    struct Case {
        std::optional<int64_t> timeJump;
        int64_t contextFrames;
        int64_t expectedStart;
    };
    for (const Case& c : {Case{std::nullopt, 2, 2}, Case{0, 0, 25}, Case{3, 0, 3}, Case{-4, 2, 0}}) {
        Harness h;
        h.state.timeJump = c.timeJump;
        h.state.lastToken = 5;
        h.state.hasCachedPredictorOutput = true;
        h.decode(40, notLast(c.contextFrames));
        ASSERT_FALSE(h.jointFrames.empty());
        EXPECT_EQ(h.jointFrames.front(), c.expectedStart);
    }
}

TEST(TdtDecoderTests, ShortOutputOrLateStartLeavesTheStateUntouched) {
    Harness h;
    TdtDecoderV3::ChunkInput input = notLast();
    input.encoderSequenceLength = 1;
    EXPECT_TRUE(h.decode(10, input).ySequence.empty());
    h.state.timeJump = 0;  // starts at frame 25, past the 10 frames
    h.state.lastToken = 7;
    const auto hyp = h.decode(10, notLast());
    EXPECT_TRUE(hyp.ySequence.empty());
    EXPECT_EQ(h.decoder->callCount(), 0);  // no priming
    EXPECT_EQ(h.state.timeJump, 0);
}

TEST(TdtDecoderTests, BlankSkippingAndTimestampOfTheFoundFrame) {
    Harness h;
    // Blank with bin 0 still advances one frame; a blank with bin 2 skips two; token 11 at frame 5.
    h.script = [](int64_t frame, int64_t fed) {
        if (frame == 0) return Reply{kTdtBlank, 0.9f, 0};
        if (frame == 1) return Reply{kTdtBlank, 0.9f, 2};
        if (frame == 3) return Reply{kTdtBlank, 0.9f, 2};
        if (frame == 5 && fed == kTdtBlank) return Reply{11, 0.8f, 3};
        return Reply{kTdtBlank, 0.9f, 1};
    };
    TdtDecoderV3::ChunkInput input = notLast();
    const auto hyp = h.decode(12, input);
    EXPECT_EQ(h.jointFrames, (std::vector<int64_t>{0, 1, 3, 5, 8, 9, 10, 11}));
    ASSERT_EQ(hyp.ySequence, (std::vector<int64_t>{11}));
    EXPECT_EQ(hyp.timestamps, (std::vector<int64_t>{5}));
    EXPECT_EQ(hyp.tokenDurations, (std::vector<int64_t>{3}));
    EXPECT_FLOAT_EQ(hyp.tokenConfidences[0], 0.8f);
    // Priming ran the prediction network on the blank, the emission on the token.
    EXPECT_EQ(h.decoderTokens, (std::vector<int64_t>{kTdtBlank, 11}));
    EXPECT_EQ(h.state.lastToken, 11);
    EXPECT_TRUE(h.state.hasCachedPredictorOutput);
    EXPECT_EQ(h.state.timeJump, 0);  // the last blank at frame 11 advanced exactly to the end
}

TEST(TdtDecoderTests, DurationZeroEmissionsShareTheFrame) {
    Harness h;
    // At frame 2: token 20 (bin 0), then token 21 (bin 0) fed 20; then blanks.
    h.script = [](int64_t frame, int64_t fed) {
        if (frame == 2 && fed == kTdtBlank) return Reply{20, 0.9f, 0};
        if (frame == 2 && fed == 20) return Reply{21, 0.9f, 0};
        return Reply{kTdtBlank, 0.9f, 1};
    };
    const auto hyp = h.decode(8, notLast());
    EXPECT_EQ(hyp.ySequence, (std::vector<int64_t>{20, 21}));
    EXPECT_EQ(hyp.timestamps, (std::vector<int64_t>{2, 2}));
    EXPECT_EQ(hyp.tokenDurations, (std::vector<int64_t>{0, 1}));  // the second is forced on by one frame
}

TEST(TdtDecoderTests, TokenAtTheLastFrameOnlyWithDurationZero) {
    for (int32_t bin : {1, 0}) {
        Harness h;
        h.script = [bin](int64_t frame, int64_t fed) {
            if (frame == 5 && fed == kTdtBlank) return Reply{30, 0.9f, bin};
            return Reply{kTdtBlank, 0.9f, 1};
        };
        const auto hyp = h.decode(6, notLast());
        EXPECT_EQ(hyp.ySequence.size(), bin == 0 ? 1u : 0u) << "bin " << bin;
    }
}

TEST(TdtDecoderTests, PerChunkTokenCapLeavesANegativeTimeJump) {
    Harness h;
    h.script = [](int64_t, int64_t) { return Reply{40, 0.9f, 1}; };  // a token on every frame
    const auto hyp = h.decode(180, notLast());
    EXPECT_EQ(hyp.ySequence.size(), 150u);
    EXPECT_EQ(hyp.timestamps.back(), 149);
    EXPECT_EQ(h.state.timeJump, 151 - 180);
}

TEST(TdtDecoderTests, MaxSymbolsPerStepForcesTheFrameOn) {
    Harness h;
    h.tdt.maxSymbolsPerStep = 3;
    h.script = [](int64_t frame, int64_t) { return frame == 1 ? Reply{50, 0.9f, 0} : Reply{kTdtBlank, 0.9f, 1}; };
    const auto hyp = h.decode(6, notLast());
    // Frame 1 keeps answering a token of duration 0: first at frame 1, second forced on by one, ...
    EXPECT_EQ(hyp.timestamps.front(), 1);
    EXPECT_LE(hyp.ySequence.size(), 3u);
}

TEST(TdtDecoderTests, PunctuationCarryOverClearsTheCache) {
    Harness h;
    const std::unordered_set<int64_t> punctuation{7883};
    h.script = [](int64_t frame, int64_t fed) {
        if (frame == 3 && fed == kTdtBlank) return Reply{7883, 0.9f, 1};
        return Reply{kTdtBlank, 0.9f, 1};
    };
    TdtDecoderV3::ChunkInput input = notLast();
    input.punctuationTokenIds = &punctuation;
    h.decode(8, input);
    EXPECT_EQ(h.state.lastToken, 7883);
    EXPECT_FALSE(h.state.hasCachedPredictorOutput);
    // The next chunk first runs the prediction network on the punctuation token.
    h.decoderTokens.clear();
    h.decode(8, notLast(1));
    ASSERT_FALSE(h.decoderTokens.empty());
    EXPECT_EQ(h.decoderTokens.front(), 7883);
}

TEST(TdtDecoderTests, ACarriedTokenRunsThePredictionNetworkOnceOverAllBlankSteps) {
    Harness h;
    h.state.lastToken = 7883;  // carried over without its projection, as after punctuation
    std::vector<int64_t> fed;
    h.script = [&](int64_t, int64_t token) {
        fed.push_back(token);
        return Reply{kTdtBlank, 0.9f, 1};
    };
    const auto hyp = h.decode(12, {});  // the last chunk: blank steps in the loop and the final flush
    EXPECT_TRUE(hyp.ySequence.empty());
    EXPECT_EQ(h.decoderTokens, (std::vector<int64_t>{7883}));
    ASSERT_GT(fed.size(), 12u);
    EXPECT_EQ(std::count(fed.begin(), fed.end(), 7883), static_cast<long>(fed.size()));
}

TEST(TdtDecoderTests, FinalFlushCyclesTheEndFrames) {
    Harness h;
    // Main loop: blanks of bin 4 run past the end. Flush: token 60 once at the last frame, then blanks.
    int flushTokens = 0;
    h.script = [&](int64_t frame, int64_t fed) {
        if (frame == 9 && fed == kTdtBlank && flushTokens == 0) {
            ++flushTokens;
            return Reply{60, 0.7f, 2};
        }
        return Reply{kTdtBlank, 0.9f, 4};
    };
    const auto hyp = h.decode(10, {});
    ASSERT_EQ(hyp.ySequence, (std::vector<int64_t>{60}));
    EXPECT_EQ(hyp.timestamps, (std::vector<int64_t>{9}));
    EXPECT_EQ(hyp.tokenDurations, (std::vector<int64_t>{2}));
    EXPECT_FALSE(h.state.timeJump.has_value());
    EXPECT_FALSE(h.state.hasCachedPredictorOutput);
    // After the token, five blanks in a row end the flush; the frames cycle over [t, last, E-2].
    const std::vector<int64_t> tail(h.jointFrames.end() - 6, h.jointFrames.end());
    EXPECT_EQ(tail, (std::vector<int64_t>{9, 9, 8, 9, 9, 8}));
}

TEST(TdtDecoderTests, MalformedJointAnswers) {
    {
        Harness h;
        h.script = [](int64_t, int64_t) { return Reply{kTdtBlank, 0.9f, 5}; };
        try {
            h.decode(6, notLast());
            FAIL();
        } catch (const ASRError& e) {
            EXPECT_EQ(e.detail(), "Duration bin index out of range: 5");
        }
    }
    {
        Harness h;
        h.joint->setHandler([](const ml::FeatureProvider&) {
            return ml::DictionaryFeatureProvider{{"token_prob", ml::makeFloatArray({1, 1, 1}, {0.5f})},
                                                 {"duration", ml::makeIntArray({1, 1, 1}, {1})}};
        });
        try {
            h.decode(6, notLast());
            FAIL();
        } catch (const ASRError& e) {
            EXPECT_EQ(e.detail(), "Joint decision output missing token_id");
        }
    }
}

TEST(TdtDecoderTests, BiasReplacesAnOffScriptTokenFromTheTopCandidates) {
    const Vocabulary vocabulary{{70, QStringLiteral("\u2581\u0434\u0430")}, {71, QStringLiteral("\u2581da")}};
    for (float margin : {1.0f, 0.3f}) {
        Harness h;
        h.enableTopK();
        h.script = [](int64_t frame, int64_t fed) {
            if (frame == 2 && fed == kTdtBlank) return Reply{70, 0.6f, 1, {70, 71}, {3.0f, 2.5f}};
            return Reply{kTdtBlank, 0.9f, 1};
        };
        TdtDecoderV3::ChunkInput input = notLast();
        input.preferredScripts = {Script::latin};
        input.vocabulary = &vocabulary;
        input.biasMargin = margin;
        const auto hyp = h.decode(6, input);
        ASSERT_EQ(hyp.ySequence.size(), 1u);
        // Within the margin the Latin candidate wins with its softmax share; beyond it the answer stays.
        EXPECT_EQ(hyp.ySequence[0], margin == 1.0f ? 71 : 70);
        EXPECT_EQ(h.buffers.topKScratch->ids.size(), 64u);
    }
}
