#include "TessalineTranscription/ASR/ASRConfig.h"
#include "TessalineTranscription/ASR/ASRConstants.h"
#include "TessalineTranscription/ASR/ASRError.h"
#include "TessalineTranscription/ASR/ASRResult.h"
#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineTranscription/ASR/TranscriptionEnvironment.h"
#include "TessalineTranscription/ASR/TranscriptionError.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

using namespace tessaline;

TEST(ASRConfigTests, DefaultsDoNotDependOnVersion) {
    EXPECT_EQ(TdtConfig(AsrModelVersion::v3), TdtConfig::defaultConfig());
    EXPECT_EQ(TdtConfig(AsrModelVersion::ultra), TdtConfig::defaultConfig());
    const ASRConfig& config = ASRConfig::defaultConfig();
    EXPECT_EQ(config.tdtConfig.durationBins, (std::vector<int64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(config.modelVersion, AsrModelVersion::ultra);
    EXPECT_EQ(config.sampleRate, 16000);
    EXPECT_EQ(ASRConfig(16000, std::nullopt, AsrModelVersion::v3).tdtConfig.blankId, 8192);
    EXPECT_EQ(AsrModelVersions::folderName(AsrModelVersion::v3), "parakeet-tdt-0.6b-v3-coreml");
    EXPECT_EQ(AsrModelVersions::folderName(AsrModelVersion::ultra), "parakeet-ultra-coreml");
}

TEST(ASRResultTests, TokenTimingsKeyOnlyWhenPresent) {
    ASRResult result{QStringLiteral("hi"), 0.5f, 1.0, 0.25, std::nullopt};
    const QJsonObject json = toJson(result);
    EXPECT_FALSE(json.contains(QStringLiteral("tokenTimings")));
    EXPECT_EQ(ASRResult::fromJson(json), result);

    result.tokenTimings = std::vector<TokenTiming>{{QStringLiteral(" hi"), 7, 0.0, 0.08, 0.75f}};
    EXPECT_EQ(ASRResult::fromJson(toJson(result)), result);

    QJsonObject broken = toJson(result);
    broken.remove(QStringLiteral("text"));
    EXPECT_THROW(ASRResult::fromJson(broken), DecodingError);
}

TEST(ASRConstantsTests, PunctuationDropsOneLeadingMarkOnly) {
    const Vocabulary vocabulary{{1, QStringLiteral("\u2581.")}, {2, QStringLiteral(".")},
                                {3, QStringLiteral(" ?")},      {4, QStringLiteral("\u2581\u2581.")},
                                {5, QStringLiteral("..")},      {6, QStringLiteral("\u3002")},
                                {7, QStringLiteral("\u2581a")}};
    EXPECT_EQ(ASRConstants::punctuationTokenIds(vocabulary), (std::unordered_set<int64_t>{1, 2, 3, 6}));
}

TEST(ASRConstantsTests, EncoderFrames) {
    EXPECT_EQ(ASRConstants::calculateEncoderFrames(0), 0);
    EXPECT_EQ(ASRConstants::calculateEncoderFrames(1), 1);
    EXPECT_EQ(ASRConstants::calculateEncoderFrames(1280), 1);
    EXPECT_EQ(ASRConstants::calculateEncoderFrames(1281), 2);
}

TEST(TokenTimingsTests, EndTimesFollowDurationsOrNextToken) {
    const Vocabulary vocabulary{{1, QStringLiteral("\u2581hi")}};
    struct Case {
        std::vector<int64_t> frames;
        std::vector<int64_t> durations;
        std::vector<std::pair<double, double>> expected;
    };
    const std::vector<Case> cases{
        {{0, 5}, {}, {{0.0, 0.4}, {0.4, 0.48}}},
        {{0, 5}, {2, 0}, {{0.0, 0.16}, {0.4, 0.48}}},
        {{3, 3}, {}, {{0.24, 0.32}, {0.24, 0.32}}},
    };
    for (const auto& c : cases) {
        const std::vector<int64_t> ids{1, 99};
        const std::vector<float> confidences{0.9f, 0.8f};
        const auto timings = makeTokenTimings(ids, c.frames, confidences, c.durations, vocabulary, 16000);
        ASSERT_EQ(timings.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(timings[i].startTime, c.expected[i].first, 1e-9);
            EXPECT_NEAR(timings[i].endTime, c.expected[i].second, 1e-9);
        }
        EXPECT_EQ(timings[0].token, " hi");
        EXPECT_EQ(timings[1].token, "token_99");
    }
    const std::vector<int64_t> ids{1, 2};
    const std::vector<int64_t> shortFrames{0};
    const std::vector<float> confidences{0.9f, 0.8f};
    EXPECT_TRUE(makeTokenTimings(ids, shortFrames, confidences, {}, vocabulary, 16000).empty());
}

TEST(ASRErrorTests, Messages) {
    EXPECT_EQ(ASRError::processingFailed(QStringLiteral("x")).message(), "ASR processing failed: x");
    EXPECT_EQ(ASRError::notInitialized().message(), "AsrManager not initialized. Call initialize() first.");
    EXPECT_EQ(TranscriptionError::modelNotReady().message(),
              "Transcription model not loaded. Download it in Settings.");
    EXPECT_EQ(TranscriptionError::emptyAudio().message(), "No audio recorded.");
}

TEST(TranscriptionEnvironmentTests, InstallAndReadBack) {
    const auto saved = TranscriptionRuntime::environment();
    TranscriptionRuntime::setEnvironment(std::nullopt);
    EXPECT_FALSE(TranscriptionRuntime::environment().has_value());
    TranscriptionRuntime::use({QStringLiteral("CorvellaTranscribe"), QStringLiteral("com.corvella.app"), std::nullopt});
    ASSERT_TRUE(TranscriptionRuntime::environment().has_value());
    EXPECT_FALSE(TranscriptionRuntime::environment()->models.has_value());
    EXPECT_EQ(TranscriptionRuntime::environment()->storageFolderName, "CorvellaTranscribe");
    TranscriptionRuntime::setEnvironment(saved);
}

// The installer's speed record names the thread count measured fastest; anything else is no record.
TEST(AsrModelsTests, MeasuredThreadsFromTheSpeedRecord) {
    struct Case {
        QByteArray record;  // empty: no file
        std::optional<int> expected;
    };
    for (const Case& c : {
             Case{R"({"threads": 4, "seconds": {"1": 1.02, "4": 0.30}})", 4},
             Case{R"({"threads": 1})", 1},
             Case{"", std::nullopt},
             Case{R"({"threads": 0})", std::nullopt},
             Case{R"({"threads": -2})", std::nullopt},
             Case{R"({"threads": 2.5})", std::nullopt},
             Case{R"({"threads": "4"})", std::nullopt},
             Case{R"({"threads": 1e12})", std::nullopt},
             Case{"not json", std::nullopt},
         }) {
        QTemporaryDir folder;
        if (!c.record.isEmpty()) {
            QFile file(folder.filePath(AsrModels::speedRecordName));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.record);
        }
        EXPECT_EQ(AsrModels::measuredThreads(folder.path()), c.expected) << c.record.constData();
    }
}
