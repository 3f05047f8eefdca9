#include "Corvella/engines/EngineRouter.h"
#include "Corvella/engines/ParakeetEngine.h"
#include "Corvella/engines/SpeechModelStatus.h"

#include "FakeEngines.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;
using namespace enginetest;
using namespace std::chrono_literals;
using StatusPhase = SpeechModelStatus::Phase;

namespace {

struct StatusFixture {
    tessaline::ManualClock clock;
    ModelState parakeet = ModelState::notDownloaded();
    bool japaneseInstalled = false;
    std::optional<double> japaneseProgress;
    int rechecks = 0;
    std::function<void()> recheck;
    tessaline::DownloadAmount parakeetAmount;
    std::optional<tessaline::DownloadAmount> japaneseAmount;
    SpeechModelStatus status{{[this] { return parakeet; }, [this] { return japaneseInstalled; },
                              [this] { return japaneseProgress; },
                              [this] {
                                  ++rechecks;
                                  if (recheck) recheck();
                              },
                              [this] { return parakeetAmount; }, [this] { return japaneseAmount; }},
                             clock};
    int phaseChanges = 0;
    StatusFixture() {
        QObject::connect(&status, &SpeechModelStatus::phaseChanged, [this] { ++phaseChanges; });
    }
};

}  // namespace

TEST(SpeechModelStatusTests, CombinesThePhasesOfTheTrackedLanguages) {
    struct Case {
        const char* name;
        std::vector<StatusPhase> phases;
        StatusPhase expected;
    };
    const std::vector<Case> cases{
        {"none", {}, StatusPhase::notNeeded()},
        {"only not needed", {StatusPhase::notNeeded(), StatusPhase::notNeeded()}, StatusPhase::notNeeded()},
        {"first failure wins", {StatusPhase::ready(), StatusPhase::failed("a"), StatusPhase::failed("b")}, StatusPhase::failed("a")},
        {"ready and half-way Japanese", {StatusPhase::ready(), StatusPhase::downloading(0.5)}, StatusPhase::downloading(0.75)},
        {"preparing counts as done", {StatusPhase::preparing(), StatusPhase::downloading(0.5), StatusPhase::notNeeded()}, StatusPhase::downloading(0.75)},
        {"preparing", {StatusPhase::preparing(), StatusPhase::ready()}, StatusPhase::preparing()},
        {"ready", {StatusPhase::ready(), StatusPhase::notNeeded()}, StatusPhase::ready()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SpeechModelStatus::combine(c.phases), c.expected);
    }
    EXPECT_EQ(SpeechModelStatus::phaseOf(ModelState::updateAvailable("v4", "v5")), StatusPhase::ready());
    EXPECT_EQ(SpeechModelStatus::phaseOf(ModelState::cancelled()), StatusPhase::downloading(0));
    EXPECT_EQ(SpeechModelStatus::phaseOf(ModelState::error("Disk full")), StatusPhase::failed("Disk full"));
}

TEST(SpeechModelStatusTests, PollsUntilTheModelsSettle) {
    StatusFixture f;
    f.status.track({L("en-US")});
    EXPECT_EQ(f.status.phase(), StatusPhase::downloading(0));
    EXPECT_EQ(f.status.downloadCount(), 1);
    EXPECT_TRUE(f.status.isPolling());

    f.status.track({L("en"), L("ja")});
    f.parakeet = ModelState::ready();
    f.japaneseProgress = 0.5;
    f.clock.advance(400ms);
    EXPECT_EQ(f.status.phase(), StatusPhase::downloading(0.75));
    EXPECT_EQ(f.status.downloadCount(), 2);

    f.parakeet = ModelState::loading();
    f.japaneseInstalled = true;
    f.clock.advance(400ms);
    EXPECT_EQ(f.status.phase(), StatusPhase::preparing());
    const int changes = f.phaseChanges;
    f.clock.advance(400ms);  // the same result notifies nobody
    EXPECT_EQ(f.phaseChanges, changes);
    f.parakeet = ModelState::ready();
    f.clock.advance(400ms);
    EXPECT_EQ(f.status.phase(), StatusPhase::ready());
    EXPECT_FALSE(f.status.isPolling());
    EXPECT_EQ(f.clock.pendingTimers(), 0);
}

// On a slow line a whole percent takes minutes: the phase carries the bytes, so it changes as they come.
// The shared model, heard by several languages, counts once; a model whose size is not known yet
// leaves the bytes unsaid rather than showing a part as the whole.
TEST(SpeechModelStatusTests, TheBytesOfASlowDownloadMoveThePhase) {
    StatusFixture f;
    f.parakeet = ModelState::downloading(0);
    f.parakeetAmount = {1'200, 600'000'000};
    f.japaneseAmount = tessaline::DownloadAmount{300, 1'000'000};
    f.status.track({L("en"), L("fr"), L("ja")});
    EXPECT_EQ(f.status.phase(), StatusPhase::downloading(0, {1'500, 601'000'000}));
    const int changes = f.phaseChanges;
    f.parakeetAmount.received = 1'500;
    f.clock.advance(400ms);
    EXPECT_EQ(f.status.phase(), StatusPhase::downloading(0, {1'800, 601'000'000}));
    EXPECT_EQ(f.phaseChanges, changes + 1);
    f.parakeetAmount = {};  // its manifest is still on its way
    f.clock.advance(400ms);
    EXPECT_EQ(f.status.phase(), StatusPhase::downloading(0));
}

TEST(SpeechModelStatusTests, AFailureIsFollowedUntilTheModelArrives) {
    StatusFixture f;
    f.parakeet = ModelState::error(QStringLiteral("Failed to download metadata.json"));
    f.japaneseInstalled = true;
    f.status.track({L("en"), L("ja")});
    EXPECT_EQ(f.status.phase(), StatusPhase::failed(QStringLiteral("Failed to download metadata.json")));
    EXPECT_TRUE(f.status.isPolling());
    for (int i = 1; i < SpeechModelStatus::recheckEvery; ++i) f.clock.advance(400ms);
    EXPECT_EQ(f.rechecks, 0) << "the disk is not read at every poll";
    // The model is installed by hand: the next look at the disk takes it up.
    f.recheck = [&] { f.parakeet = ModelState::downloaded(); };
    f.clock.advance(400ms);
    EXPECT_EQ(f.rechecks, 1);
    EXPECT_EQ(f.status.phase(), StatusPhase::preparing());
    f.parakeet = ModelState::ready();  // a dictation loaded it
    f.clock.advance(400ms);
    EXPECT_EQ(f.status.phase(), StatusPhase::ready());
    EXPECT_FALSE(f.status.isPolling());
    EXPECT_EQ(f.clock.pendingTimers(), 0);
}

TEST(SpeechModelStatusTests, LanguagesWithoutModelsEndThePoll) {
    StatusFixture f;

    f.status.track({L("ko"), L("zh-Hans")});
    EXPECT_EQ(f.status.phase(), StatusPhase::notNeeded());
    EXPECT_EQ(f.status.downloadCount(), 0);
    EXPECT_FALSE(f.status.isPolling());

    f.parakeet = ModelState::notDownloaded();
    f.status.track({L("en")});
    EXPECT_TRUE(f.status.isPolling());
    f.status.track({});  // cancels the running poll
    EXPECT_EQ(f.status.phase(), StatusPhase::notNeeded());
    EXPECT_EQ(f.status.downloadCount(), 0);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !f.status.isPolling(); }));
}

TEST(AppEnginesTests, RoutesByTheApplicationsOrder) {
    EngineRouter router(EngineRouter::appEngines());
    EXPECT_EQ(&EngineRouter::appEngines(), &EngineRouter::appEngines());
    const auto& engines = EngineRouter::appEngines();
    struct Case {
        const char* asked;
        size_t engine;
        const char* matched;
    };
    for (const auto& c : {Case{"de", 0, "de"}, Case{"de-DE", 0, "de"}, Case{"en-US", 0, "en"}, Case{"ja", 1, "ja"},
                          Case{"ja-JP", 1, "ja"}, Case{"ko", 2, "ko"}, Case{"zh-Hant", 2, "zh-Hant"}}) {
        SCOPED_TRACE(c.asked);
        const auto match = router.route(L(c.asked));
        EXPECT_EQ(match.engine, engines[c.engine]);
        EXPECT_EQ(match.language, L(c.matched));
    }
    EXPECT_THROW(router.route(L("de-AT")), TranscriptionEngineError);
    EXPECT_FALSE(router.previewingEngine(L("ja")));
    ASSERT_TRUE(router.stretchingEngine(L("en")));
    EXPECT_EQ(std::dynamic_pointer_cast<TranscriptionEngine>(router.stretchingEngine(L("en"))->engine), engines[0]);
    EXPECT_EQ(router.supportedLanguages().size(), 22);
}

TEST(AppEnginesTests, DetectsTheSpokenLanguageAmongTheEnginesLanguages) {
    EngineRouter router(EngineRouter::appEngines());
    const QString russian = QString::fromUtf8(
        "Вчера вечером мы долго гуляли по набережной, разговаривали о книгах и планировали поездку в горы на "
        "следующей неделе, если погода будет хорошей.");
    EXPECT_EQ(router.detectLanguage(russian, L("en")), L("ru"));
    EXPECT_EQ(router.detectLanguage(QStringLiteral("nein danke"), L("en")), L("en"));
    EXPECT_EQ(router.detectLanguage(russian, L("ja")), L("ja"));
    EXPECT_EQ(router.detectLanguage(russian, L("tlh")), L("tlh"));
}
