#include "TessalineTranscription/ASR/ASRError.h"
#include "TessalineTranscription/ASR/AsrManager.h"

#include "platform/ml/fake/ScriptedModel.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace tessaline;
namespace ml = platform::ml;

namespace {

constexpr int64_t kBlank = 8192;

// Four scripted networks: the preprocessor makes a mel of the whole buffer (one frame per 160
// samples) with "mel_length" from "audio_length"; the encoder gives 188 frames, frame t holding t,
// and encoder_length = ceil(mel_length / 8); the joint answers from `script(encodeIndex, frame, fed)`.
struct FakeSet {
    struct Encode {
        int64_t audioLength;
        int64_t melLength;
        int64_t bufferLength = 0;  // samples handed to the preprocessor
        int64_t melFrames = 0;     // mel frames handed to the encoder
    };
    std::vector<Encode> encodes;
    std::function<std::tuple<int64_t, float, int32_t>(size_t encode, int64_t frame, int64_t fed)> script =
        [](size_t, int64_t, int64_t) {
            return std::tuple<int64_t, float, int32_t>{kBlank, 0.9f, 1};
        };
    AsrModels models;

    FakeSet() {
        auto preprocessor = std::make_shared<ml::ScriptedModel>(ml::ModelDescription{
            {{"audio_signal", ml::DataType::Float32, {1, -1}}, {"audio_length", ml::DataType::Int32, {1}}},
            {{"mel", ml::DataType::Float32, {1, 4, -1}}, {"mel_length", ml::DataType::Int32, {1}}}});
        preprocessor->setHandler([this](const ml::FeatureProvider& in) {
            const auto n = in.featureValue("audio_signal").shape()[1];
            const auto length = static_cast<int64_t>(in.featureValue("audio_length").value(0));
            encodes.push_back({length, 0, n, 0});
            return ml::DictionaryFeatureProvider{
                {"mel", ml::MultiArray({1, 4, n / 160}, ml::DataType::Float32)},
                {"mel_length", ml::makeIntArray({1}, {static_cast<int32_t>(length / 160)})}};
        });
        auto encoder = std::make_shared<ml::ScriptedModel>(ml::ModelDescription{
            {{"mel", ml::DataType::Float32, {1, 4, -1}}, {"mel_length", ml::DataType::Int32, {1}}},
            {{"encoder", ml::DataType::Float32, {1, 1024, 188}}, {"encoder_length", ml::DataType::Int32, {1}}}});
        encoder->setHandler([this](const ml::FeatureProvider& in) {
            const auto melLength = static_cast<int64_t>(in.featureValue("mel_length").value(0));
            encodes.back().melLength = melLength;
            encodes.back().melFrames = in.featureValue("mel").shape()[2];
            ml::MultiArray out({1, 1024, 188}, ml::DataType::Float32);
            for (int64_t t = 0; t < 188; ++t) out.data<float>()[t] = static_cast<float>(t);
            return ml::DictionaryFeatureProvider{
                {"encoder", out},
                {"encoder_length", ml::makeIntArray({1}, {static_cast<int32_t>((melLength + 7) / 8)})}};
        });
        auto decoder =
            std::make_shared<ml::ScriptedModel>(ml::ModelDescription{{{"targets", ml::DataType::Int32, {1, 1}},
                                                                      {"target_length", ml::DataType::Int32, {1}},
                                                                      {"h_in", ml::DataType::Float32, {2, 1, 640}},
                                                                      {"c_in", ml::DataType::Float32, {2, 1, 640}}},
                                                                     {{"decoder", ml::DataType::Float32, {1, 640, 1}},
                                                                      {"h_out", ml::DataType::Float32, {2, 1, 640}},
                                                                      {"c_out", ml::DataType::Float32, {2, 1, 640}}}});
        decoder->setRecordsInputs(false);
        decoder->setHandler([](const ml::FeatureProvider& in) {
            const auto token = static_cast<float>(in.featureValue("targets").value(0));
            ml::MultiArray h({2, 1, 640}, ml::DataType::Float32);
            return ml::DictionaryFeatureProvider{
                {"decoder", ml::makeFloatArray({1, 640, 1}, {token})}, {"h_out", h}, {"c_out", h}};
        });
        auto joint = std::make_shared<ml::ScriptedModel>(
            ml::ModelDescription{{{"encoder_step", ml::DataType::Float32, {1, 1024, 1}},
                                  {"decoder_step", ml::DataType::Float32, {1, 640, 1}}},
                                 {{"token_id", ml::DataType::Int32, {1, 1, 1}},
                                  {"token_prob", ml::DataType::Float32, {1, 1, 1}},
                                  {"duration", ml::DataType::Int32, {1, 1, 1}}}});
        joint->setRecordsInputs(false);
        joint->setHandler([this](const ml::FeatureProvider& in) {
            const auto frame = static_cast<int64_t>(in.featureValue("encoder_step").value(0));
            const auto fed = static_cast<int64_t>(in.featureValue("decoder_step").value(0));
            const auto [token, p, bin] = script(encodes.size() - 1, frame, fed);
            return ml::DictionaryFeatureProvider{
                {"token_id", ml::makeIntArray({1, 1, 1}, {static_cast<int32_t>(token)})},
                {"token_prob", ml::makeFloatArray({1, 1, 1}, {p})},
                {"duration", ml::makeIntArray({1, 1, 1}, {bin})}};
        });
        models.preprocessor = preprocessor;
        models.encoder = encoder;
        models.decoder = decoder;
        models.joint = joint;
        models.vocabulary = {{1, QStringLiteral("\u2581hello")},
                             {2, QStringLiteral("\u2581world")},
                             {3, QStringLiteral("<unk>")},
                             {7883, QStringLiteral(".")}};
    }
};

std::vector<float> tone(int64_t n, float amplitude) {
    std::vector<float> s(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) s[static_cast<size_t>(i)] = (i % 2 ? amplitude : -amplitude);
    return s;
}

}  // namespace

TEST(InferenceLengthPolicyTests, DescriptionsAndLadder) {
    EXPECT_EQ(InferenceLengthPolicy{}.description(), "actual");
    EXPECT_EQ(InferenceLengthPolicy{5}.description(), "encoderFull+trimmedTail");
    EXPECT_EQ(InferenceLengthPolicy{6}.description(), "preprocessorFull+trimmedTail");
    std::vector<int64_t> raw;
    for (const auto& p : InferenceLengthPolicy::recoveryLadder()) raw.push_back(p.rawValue);
    EXPECT_EQ(raw, (std::vector<int64_t>{1, 2, 4, 5, 6}));
}

TEST(AsrManagerTests, RecoveryTriesTheLadderInOrderWithinItsBudget) {
    FakeSet set;
    // The first decode is empty; the retries give one token, the last two confident tokens.
    set.script = [](size_t encode, int64_t frame, int64_t fed) -> std::tuple<int64_t, float, int32_t> {
        if (encode >= 1 && frame == 3 && fed == kBlank) return {1, 0.9f, 1};
        if (encode == 3 && frame == 6 && fed == 1) return {2, 0.5f, 1};
        return {kBlank, 0.9f, 1};
    };
    AsrManager manager;
    manager.initialize(set.models);
    const auto result = manager.transcribe(tone(48000, 0.1f), {}, {});
    EXPECT_EQ(result.text, "hello world");
    // L = 48,640 (3 s rounded up), the buffer as long; trimmed tail T = 44,800. The whole-buffer
    // retries without a trimmed tail would read the first pass again and are not run.
    const std::vector<std::pair<int64_t, int64_t>> expected{{48640, 304}, {44800, 280}, {44800, 304}, {48640, 304}};
    ASSERT_EQ(set.encodes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(set.encodes[i].audioLength, expected[i].first) << i;
        EXPECT_EQ(set.encodes[i].melLength, expected[i].second) << i;
        // Every retry runs on the audio's own length, never on a padded whole window.
        EXPECT_EQ(set.encodes[i].bufferLength, 48640) << i;
    }
}

// Whatever the joint answers, a transcription runs the networks a bounded number of times per second
// of audio: a joint that emits a token of duration 0 on every call, and one that never emits (which
// sends the decode down its retry ladder).
TEST(AsrManagerTests, TheWorkPerSecondOfAudioIsBoundedWhateverTheJointEmits) {
    for (const int64_t seconds : {2, 5, 12}) {
        const int64_t frames = (seconds * 16000 + 1279) / 1280;
        {
            FakeSet set;
            int64_t jointCalls = 0;
            set.script = [&](size_t, int64_t, int64_t) -> std::tuple<int64_t, float, int32_t> {
                ++jointCalls;
                return {1, 0.5f, 0};  // a token, and no move on
            };
            AsrManager manager;
            manager.initialize(set.models);
            const auto result = manager.transcribe(tone(seconds * 16000, 0.1f), {}, {});
            EXPECT_FALSE(result.text.isEmpty());
            // One blank-free step per token, at most one token per frame, and the end's flush.
            EXPECT_LE(jointCalls, 2 * frames + 10) << seconds << " s, always a token";
            EXPECT_EQ(set.encodes.size(), 1u);
        }
        {
            FakeSet set;
            int64_t jointCalls = 0;
            set.script = [&](size_t, int64_t, int64_t) -> std::tuple<int64_t, float, int32_t> {
                ++jointCalls;
                return {kBlank, 0.9f, 1};
            };
            AsrManager manager;
            manager.initialize(set.models);
            manager.transcribe(tone(seconds * 16000, 0.1f), {}, {});
            int64_t encoded = 0;
            for (const auto& e : set.encodes) encoded += e.bufferLength;
            // The first pass and the retries that read something new, each on the audio's own length.
            EXPECT_LE(encoded, 4 * frames * 1280) << seconds << " s, never a token";
            EXPECT_LE(jointCalls, 4 * (frames + 10)) << seconds << " s, never a token";
        }
    }
}

TEST(AsrManagerTests, BudgetLimitsRetriesAndQuietOrShortAudioIsNotRetried) {
    FakeSet set;
    AsrManager manager;
    manager.initialize(set.models);
    const auto samples = tone(48000, 0.1f);
    std::vector<float> window(240000, 0.0f);
    std::copy(samples.begin(), samples.end(), window.begin());
    const auto encoded = manager.encodeSamples(window, 48640, {});
    AsrManager::RecoveryBudget budget{2};
    AsrManager::DecodeRequest request{
        encoded.encoderOutput, encoded.encoderSequenceLength, window, 48640, 38, 0, true, 0};
    auto state = TdtDecoderState::make();
    EXPECT_TRUE(manager.decodeWithRecovery(request, state, budget, {}).hypothesis.ySequence.empty());
    EXPECT_EQ(budget.remaining, 0);
    EXPECT_EQ(set.encodes.size(), 3u);  // the first encode and two retries
    EXPECT_TRUE(manager.decodeWithRecovery(request, state, budget, {}).hypothesis.ySequence.empty());
    EXPECT_EQ(set.encodes.size(), 3u);  // no budget, no snapshot, no retry

    for (const auto& quiet : {tone(48000, 0.001f), tone(24000, 0.1f)}) {
        FakeSet s;
        AsrManager m;
        m.initialize(s.models);
        m.transcribe(quiet, {}, {});
        EXPECT_EQ(s.encodes.size(), 1u);
    }
}

TEST(AsrManagerTests, WindowLengthsAndValidFrames) {
    struct Case {
        int64_t samples;
        int64_t audioLength;
        int64_t bufferLength;  // whole encoder frames, at most the 15 s window
    };
    for (const Case& c : {Case{5000, 5120, 5120}, Case{16000, 16640, 16640}, Case{80000, 80640, 80640},
                          Case{239900, 239900, 240000}, Case{240000, 240000, 240000}}) {
        FakeSet set;
        std::vector<int64_t> frames;
        set.script = [&](size_t, int64_t frame, int64_t) -> std::tuple<int64_t, float, int32_t> {
            frames.push_back(frame);
            return {kBlank, 0.9f, 1};
        };
        AsrManager manager;
        manager.initialize(set.models);
        manager.transcribe(std::vector<float>(static_cast<size_t>(c.samples), 0.0f), {}, {});
        ASSERT_FALSE(set.encodes.empty());
        EXPECT_EQ(set.encodes[0].audioLength, c.audioLength);
        // A 5 s dictation reaches the encoder as 5 s of mel frames, not as a 15 s window.
        EXPECT_EQ(set.encodes[0].bufferLength, c.bufferLength) << c.samples;
        EXPECT_EQ(set.encodes[0].melFrames, c.bufferLength / 160) << c.samples;
        // The decoder covers ceil(effective / 1,280) frames: 4, 13, 63, 188, 188.
        EXPECT_EQ(*std::max_element(frames.begin(), frames.end()) + 1, (c.audioLength + 1279) / 1280) << c.samples;
    }
    FakeSet set;
    AsrManager manager;
    manager.initialize(set.models);
    EXPECT_THROW(manager.transcribe(std::vector<float>(4799, 0.0f), {}, {}), ASRError);
    EXPECT_NO_THROW(manager.transcribe(std::vector<float>(4800, 0.0f), {}, {}));
    AsrManager empty;
    EXPECT_THROW(empty.transcribe(std::vector<float>(4800, 0.0f), {}, {}), ASRError);
    EXPECT_EQ(empty.warmup({}).message, "models not initialized");
}

TEST(AsrManagerTests, ResultTextConfidenceAndPlaceholders) {
    FakeSet set;
    AsrManager manager;
    manager.initialize(set.models);
    const auto r = manager.makeResult({1, 3, 2}, {0, 2, 5}, {0.9f, 0.2f, 0.8f}, {}, 16000, {}, 0.5);
    EXPECT_EQ(r.text, "hello world");
    EXPECT_NEAR(r.confidence, 0.85f, 1e-6);
    EXPECT_DOUBLE_EQ(r.duration, 1.0);
    ASSERT_TRUE(r.tokenTimings.has_value());
    EXPECT_EQ(r.tokenTimings->at(0).token, " hello");
    EXPECT_EQ(r.tokenTimings->size(), 2u);

    EXPECT_FLOAT_EQ(manager.makeResult({3}, {0}, {0.9f}, {}, 16000, {}, 0).confidence, 0.1f);
    EXPECT_EQ(manager.makeResult({3}, {0}, {0.9f}, {}, 16000, {}, 0).text, "");
    EXPECT_FLOAT_EQ(manager.makeResult({1, 2}, {0, 1}, {0.05f, 0.05f}, {}, 16000, {}, 0).confidence, 0.1f);
    EXPECT_FLOAT_EQ(manager.makeResult({1, 2}, {0, 1}, {0.9f}, {}, 16000, {}, 0).confidence, 0.5f);

    manager.setVocabulary({{1, QStringLiteral("a")}});
    EXPECT_TRUE(manager.punctuationTokenIds().empty());
}

TEST(AsrManagerTests, BiasIsRestoredAfterTranscription) {
    FakeSet set;
    AsrManager manager;
    manager.initialize(set.models);
    DecodeBias bias{{Language::french}, {Script::latin}, 8.0f};
    manager.transcribe(std::vector<float>(16000, 0.0f), bias, {});
    EXPECT_EQ(manager.transcriptionBias(), DecodeBias{});
    EXPECT_THROW(manager.transcribe(std::vector<float>(10, 0.0f), bias, {}), ASRError);
    EXPECT_EQ(manager.transcriptionBias(), DecodeBias{});
    auto cancelled = CancellationToken::make();
    cancelled.cancel();
    EXPECT_EQ(manager.warmup(cancelled).status, AsrManaging::WarmupStatus::cancelled);
    EXPECT_EQ(manager.warmup({}).status, AsrManaging::WarmupStatus::succeeded);
}
