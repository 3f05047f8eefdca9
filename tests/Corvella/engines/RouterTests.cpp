#include "Corvella/engines/EngineRouter.h"
#include "Corvella/engines/WarmUpHold.h"

#include "FakeEngines.h"
#include "platform/language/LanguageRecognizer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;
using namespace enginetest;
using testsupport::await;

TEST(LocaleLanguageTests, MinimalIdentifiersAndCodes) {
    const std::vector<std::tuple<const char*, const char*, const char*>> table{
        {"en", "en", "en"},       {"en-US", "en", "en"},    {"en-GB", "en-GB", "en"}, {"de-DE", "de", "de"},
        {"de-AT", "de-AT", "de"}, {"ja-JP", "ja", "ja"},    {"zh-Hans", "zh", "zh"},  {"zh-Hant", "zh-TW", "zh"},
        {"pt-BR", "pt", "pt"},    {"pt-PT", "pt-PT", "pt"}, {"en_US", "en", "en"},
    };
    for (const auto& [id, minimal, code] : table) {
        SCOPED_TRACE(id);
        EXPECT_EQ(L(id).minimalIdentifier(), QString::fromLatin1(minimal));
        EXPECT_EQ(L(id).languageCode(), QString::fromLatin1(code));
    }
    EXPECT_EQ(L("en_US"), L("en-US"));
    EXPECT_NE(L("en"), L("en-US"));
}

TEST(TranscriptTests, TextJoinsSegmentsAndLanguageTakesPartInEquality) {
    const TranscriptSegment a{QStringLiteral("Hello there."), 0, 1};
    const TranscriptSegment b{QStringLiteral("Bye."), 1, 2};
    EXPECT_EQ((Transcript{{a, b}, L("en")}.text()), QStringLiteral("Hello there. Bye."));
    EXPECT_EQ((Transcript{{a}, L("en")}.text()), QStringLiteral("Hello there."));
    EXPECT_EQ((Transcript{{}, L("en")}.text()), QString());
    EXPECT_NE((Transcript{{a}, L("en")}), (Transcript{{a}, L("de")}));
}

TEST(TranscriptTests, ErrorMessages) {
    EXPECT_EQ(TranscriptionEngineError::unsupportedLanguage(L("xx")).message(),
              QStringLiteral("Corvella cannot listen in xx."));
    EXPECT_TRUE(TranscriptionEngineError::unsupportedLanguage(L("de-DE"))
                    .message()
                    .startsWith(QStringLiteral("Corvella cannot listen in ")));
    EXPECT_TRUE(TranscriptionEngineError::unsupportedLanguage(L("de-DE")).message().endsWith(u'.'));
    EXPECT_EQ(TranscriptionEngineError::modelUnavailable(QString()).message(),
              QStringLiteral("Corvella cannot listen yet: "));
    EXPECT_EQ(TranscriptionEngineError::recognitionFailed(QStringLiteral("boom")).message(),
              QStringLiteral("Corvella could not make out the words: boom"));
    EXPECT_EQ(TranscriptionEngineError::notPrepared().message(),
              QStringLiteral("Corvella was asked to listen before it had finished getting ready."));
}

TEST(EngineRouterTests, ExactMatchComesBeforeMinimalIdentifier) {
    auto regional = std::make_shared<FakeEngine>(languages({"pt-BR"}), QStringLiteral("regional"));
    auto plain = std::make_shared<FakeEngine>(languages({"pt"}), QStringLiteral("plain"));
    EngineRouter router({regional, plain});

    const auto exact = router.route(L("pt"));
    EXPECT_EQ(exact.engine, plain);
    EXPECT_EQ(exact.language, L("pt"));

    // Another variant whose minimal identifier is "pt": the first engine, with its own language.
    const auto minimal = router.route(L("pt-Latn-BR"));
    EXPECT_EQ(minimal.engine, regional);
    EXPECT_EQ(minimal.language, L("pt-BR"));

    const auto transcript = await(router.transcribe(std::vector<float>(16000), L("pt-Latn-BR")));
    EXPECT_EQ(transcript.locale, L("pt-BR"));
    EXPECT_EQ(regional->calls, (QStringList{"prepare pt-BR", "transcribe pt-BR"}));

    const auto error = engineError([&] { router.route(L("de-AT")); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TranscriptionEngineErrorCode::unsupportedLanguage);
    EXPECT_EQ(error->language(), L("de-AT"));
}

TEST(EngineRouterTests, PrepareRecordsOnlySuccessPrewarmRecordsAlways) {
    auto engine = std::make_shared<FakeEngine>(languages({"en", "de"}));
    EngineRouter router({engine});

    await(router.prepare(L("en")));
    await(router.prepare(L("en")));
    await(router.prepare(L("en-US")));
    EXPECT_EQ(engine->calls, (QStringList{"prepare en"}));

    engine->failPrepare = true;
    EXPECT_THROW(await(router.prepare(L("de"))), TranscriptionEngineError);
    EXPECT_THROW(await(router.prepare(L("de"))), TranscriptionEngineError);
    EXPECT_FALSE(router.prepared().contains(QStringLiteral("de")));
    EXPECT_EQ(engine->calls.count(QStringLiteral("prepare de")), 2);

    // A failing prewarm is swallowed and still recorded, so the next prepare skips the engine.
    engine->calls.clear();
    await(router.prewarm(L("de")));
    EXPECT_TRUE(router.prepared().contains(QStringLiteral("de")));
    await(router.prepare(L("de")));
    await(router.prewarm(L("de")));
    EXPECT_EQ(engine->calls, (QStringList{"prewarm de", "prewarm de"}));

    // Unknown languages: prewarm is quiet, prepare and transcribe fail.
    await(router.prewarm(L("ko")));
    EXPECT_THROW(await(router.prepare(L("ko"))), TranscriptionEngineError);
    EXPECT_THROW(await(router.transcribe({}, L("ko"))), TranscriptionEngineError);
}

// The launch's hold on model warm-ups, let go at the end of each case whatever happened; warm-ups
// started through `warm` count themselves once through.
struct HeldWarmUps : ::testing::Test {
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>(languages({"en", "fr"}));
    EngineRouter router{std::vector<EnginePtr>{engine}};
    WarmUpHold& hold = WarmUpHold::shared();
    int warmed = 0;

    HeldWarmUps() { hold.hold(); }
    ~HeldWarmUps() override { hold.release(); }
    QCoro::Task<> warm(const char* code) {
        auto warming = router.prewarm(L(code));
        co_await std::move(warming);
        ++warmed;
    }
};

// While the launch holds warm-ups they wait, in order, and reach the engine once let go; what a
// dictation needs (prepare, transcribe) never waits.
TEST_F(HeldWarmUps, WaitButDictationsDoNot) {
    auto english = warm("en");
    auto french = warm("fr");
    QCoreApplication::processEvents();
    EXPECT_EQ(warmed, 0);
    EXPECT_TRUE(engine->calls.isEmpty());

    EXPECT_EQ(await(router.transcribe(std::vector<float>(16000), L("en"))).locale, L("en"));
    EXPECT_EQ(engine->calls, (QStringList{"prepare en", "transcribe en"}));

    hold.release();
    EXPECT_EQ(warmed, 0) << "let go from the event loop, not inside the release";
    ASSERT_TRUE(testsupport::spinUntil([&] { return warmed == 2; }));
    EXPECT_EQ(engine->calls, (QStringList{"prepare en", "transcribe en", "prewarm en", "prewarm fr"}));

    await(router.prewarm(L("fr")));
    EXPECT_EQ(engine->calls.last(), "prewarm fr") << "not held: straight through";
}

// A recording asked for while the launch holds warm-ups warms its language at once and lets the held
// warm-ups go with it; with nothing held it is a plain warm-up.
TEST_F(HeldWarmUps, ARecordingAskedForLetsThemGo) {
    auto launchWarmUp = warm("fr");
    QCoreApplication::processEvents();
    ASSERT_EQ(warmed, 0);

    auto asked = router.prewarmNow(L("en"));
    EXPECT_FALSE(hold.isHeld()) << "let go as the recording is asked for, not once the window has drawn";
    EXPECT_EQ(engine->calls, QStringList{"prewarm en"}) << "the recording's own warm-up waits for nothing";
    ASSERT_TRUE(testsupport::spinUntil([&] { return warmed == 1; }));
    EXPECT_EQ(engine->calls, (QStringList{"prewarm en", "prewarm fr"}));

    await(router.prewarmNow(L("fr")));
    EXPECT_FALSE(hold.isHeld());
    EXPECT_EQ(engine->calls.last(), "prewarm fr");
}

TEST(EngineRouterTests, TranscribeFailsWhenPreparationFails) {
    auto engine = std::make_shared<FakeEngine>(languages({"en"}));
    engine->failPrepare = true;
    EngineRouter router({engine});
    EXPECT_THROW(await(router.transcribe(std::vector<float>(10), L("en"))), TranscriptionEngineError);
    EXPECT_EQ(engine->calls, (QStringList{"prepare en"}));
}

TEST(EngineRouterTests, RolesAndLanguageList) {
    auto previewing = std::make_shared<FakePreviewingEngine>(languages({"en", "fr"}));
    auto plain = std::make_shared<FakeEngine>(languages({"ja", "en"}));
    EngineRouter router({previewing, plain});
    ASSERT_TRUE(router.previewingEngine(L("en-US")));
    EXPECT_EQ(router.previewingEngine(L("en-US"))->language, L("en"));
    EXPECT_FALSE(router.previewingEngine(L("ja")));
    EXPECT_FALSE(router.stretchingEngine(L("en")));
    EXPECT_FALSE(router.previewingEngine(L("ko")));
    EXPECT_EQ(router.supportedLanguages(), languages({"en", "fr", "ja"}));
}

TEST(EngineRouterTests, DetectLanguageStaysWithinTheEnginesLanguages) {
    auto many = std::make_shared<FakeEngine>(languages({"en", "ru", "de"}));
    auto single = std::make_shared<FakeEngine>(languages({"ja"}));
    auto recognizer = std::make_shared<FakeLanguageRecognizer>();
    EngineRouter router({many, single}, recognizer);

    struct Case {
        const char* asked;
        std::optional<LanguageHypothesis> answer;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"en", LanguageHypothesis{"ru", 0.9}, "ru"},
        {"en", LanguageHypothesis{"ru", 0.6}, "ru"},
        {"en", LanguageHypothesis{"ru", 0.59}, "en"},
        {"en-US", std::nullopt, "en"},                       // nothing recognised: the matched language
        {"en-US", LanguageHypothesis{"fr", 0.99}, "en"},     // not a candidate
        {"ja-JP", LanguageHypothesis{"ru", 0.99}, "ja-JP"},  // one language: the caller's, unchanged
        {"ko", LanguageHypothesis{"ru", 0.99}, "ko"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        recognizer->answer = c.answer;
        EXPECT_EQ(router.detectLanguage(QStringLiteral("some text"), L(c.asked)), L(c.expected));
    }
}
