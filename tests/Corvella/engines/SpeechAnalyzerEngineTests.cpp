#include "Corvella/engines/SpeechAnalyzerEngine.h"

#include "FakeEngines.h"
#include "platform/speech/FakeSpeechRecognition.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;
using testsupport::await;
using enginetest::L;
namespace speech = platform::speech;

namespace {

template <typename F>
TranscriptionEngineError analyzerError(F&& f) {
    try {
        f();
    } catch (const TranscriptionEngineError& e) {
        return e;
    }
    ADD_FAILURE() << "no TranscriptionEngineError";
    return TranscriptionEngineError::notPrepared();
}

speech::RecognitionResult final(QString text, std::vector<speech::RecognizedSegment> segments = {}) {
    return {std::move(text), std::move(segments), true};
}

}  // namespace

TEST(SpeechAnalyzerEngineTests, ServesChineseAndKoreanAndAnswersEmptyAudioWithoutTheRecogniser) {
    auto fake = std::make_shared<speech::FakeSpeechRecognition>();
    SpeechAnalyzerEngine engine(fake);
    EXPECT_EQ(engine.supportedLanguages(), (LocaleLanguages{L("zh-Hans"), L("zh-Hant"), L("ko")}));
    EXPECT_FALSE(engine.requiresModelDownload());
    EXPECT_EQ(analyzerError([&] { await(engine.transcribe(std::vector<float>(10), L("en"))); }).kind(),
              TranscriptionEngineErrorCode::unsupportedLanguage);
    EXPECT_EQ(await(engine.transcribe({}, L("ko"))), (Transcript{{{QString(), 0, 0}}, L("ko")}));
    EXPECT_TRUE(fake->recognized.isEmpty());
}

TEST(SpeechAnalyzerEngineTests, TheFirstFinalResultOrErrorAnswersOnce) {
    auto fake = std::make_shared<speech::FakeSpeechRecognition>();
    const auto boom = std::make_exception_ptr(Error(QStringLiteral("Fake"), 1, QStringLiteral("late error")));
    fake->scripts[QStringLiteral("ko")].answers = {
        {speech::RecognitionResult{QStringLiteral("partial"), {}, false}, nullptr},
        {final(QStringLiteral("안녕 하세요"),
               {{QStringLiteral("안녕"), 0.5, 0.25}, {QStringLiteral("하세요"), 1.0, 0.5}}),
         nullptr},
        {std::nullopt, boom},
    };
    SpeechAnalyzerEngine engine(fake);
    EXPECT_EQ(await(engine.transcribe(std::vector<float>(32000), L("ko"))),
              (Transcript{{{QStringLiteral("안녕"), 0.5, 0.75}, {QStringLiteral("하세요"), 1.0, 1.5}}, L("ko")}));
    const auto& request = fake->requests.back();
    EXPECT_TRUE(request.requiresOnDeviceRecognition);
    EXPECT_FALSE(request.shouldReportPartialResults);
    EXPECT_TRUE(request.addsPunctuation);
    EXPECT_EQ(request.samples.size(), 32000u);

    // No segments: the whole text over the whole audio. The preview is the transcript's text.
    fake->scripts[QStringLiteral("zh")].answers = {{final(QStringLiteral("你好")), nullptr}};
    EXPECT_EQ(await(engine.transcribe(std::vector<float>(24000), L("zh-Hans"))),
              (Transcript{{{QStringLiteral("你好"), 0, 1.5}}, L("zh-Hans")}));
    EXPECT_EQ(await(engine.preview(std::vector<float>(24000), L("zh-Hans"))), QStringLiteral("你好"));

    fake->scripts[QStringLiteral("zh")].answers = {{std::nullopt, boom}, {final(QStringLiteral("x")), nullptr}};
    const auto failed = analyzerError([&] { await(engine.transcribe(std::vector<float>(100), L("zh-Hans"))); });
    EXPECT_EQ(failed.kind(), TranscriptionEngineErrorCode::recognitionFailed);
    EXPECT_EQ(failed.reason(), QStringLiteral("late error"));
}

TEST(SpeechAnalyzerEngineTests, PreparationFailures) {
    auto fake = std::make_shared<speech::FakeSpeechRecognition>();
    SpeechAnalyzerEngine engine(fake);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* language;
        TranscriptionEngineErrorCode code;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"no recogniser for the locale", [] {}, "ko", TranscriptionEngineErrorCode::unsupportedLanguage, ""},
        {"permission", [&] { fake->authorization = speech::AuthorizationStatus::denied; }, "ko",
         TranscriptionEngineErrorCode::modelUnavailable, "Speech recognition permission was not granted."},
        {"unavailable",
         [&] {
             fake->authorization = speech::AuthorizationStatus::authorized;
             fake->scripts[QStringLiteral("ko")].isAvailable = false;
         },
         "ko", TranscriptionEngineErrorCode::modelUnavailable, "Speech recognition is unavailable for ko right now."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const auto error = analyzerError([&] { await(engine.prepare(L(c.language))); });
        EXPECT_EQ(error.kind(), c.code);
        EXPECT_EQ(error.reason(), QString::fromUtf8(c.reason));
    }
}

TEST(SpeechAnalyzerEngineTests, WithoutAnOnDeviceModelPrepareNamesTheLanguageAndTranscribeItsIdentifier) {
    // Linux has no on-device recogniser: this is the answer for every language of the engine.
    SpeechAnalyzerEngine engine(std::make_shared<speech::LinuxSpeechRecognition>());
    for (const char* id : {"zh-Hans", "zh-Hant", "ko"}) {
        SCOPED_TRACE(id);
        const auto prepared = analyzerError([&] { await(engine.prepare(L(id))); });
        EXPECT_EQ(prepared.kind(), TranscriptionEngineErrorCode::modelUnavailable);
        EXPECT_EQ(prepared.reason(), QStringLiteral("This computer cannot yet listen in %1 without sending audio away. "
                                                    "No on-device speech recogniser for this language is installed.")
                                         .arg(L(id).displayName()));
        const auto transcribed = analyzerError([&] { await(engine.transcribe(std::vector<float>(100), L(id))); });
        EXPECT_EQ(transcribed.kind(), TranscriptionEngineErrorCode::modelUnavailable);
        EXPECT_EQ(transcribed.reason(), QStringLiteral("No on-device model for %1.").arg(L(id).minimalIdentifier()));
    }
}
