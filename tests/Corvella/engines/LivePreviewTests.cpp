#include "Corvella/engines/LivePreview.h"

#include "FakeEngines.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;
using namespace enginetest;
using namespace std::chrono_literals;

TEST(LivePreviewTests, StitchesAtTheLastOccurrenceOfAProbe) {
    struct Case {
        const char* earlier;
        const char* fragment;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"", "hello world", "hello world"},
        // The first min(n/2, 24) characters are found (in any case): replace from their last occurrence.
        {"we went to the shop and the Shop was shut", "the shop was closed today",
         "we went to the shop and the shop was closed today"},
        // The long probe ("the market wa") is missing, the short one ("the mark") is found.
        {"we walked to the mark", "the market was busy", "we walked to the market was busy"},
        // No probe found: appended after a space, or directly for text without spaces.
        {"good morning", "xyz abc", "good morning xyz abc"},
        {"こんにちは", "世界です", "こんにちは世界です"},
        // A shorter result keeps the earlier text.
        {"one two three four five six", "one", "one two three four five six"},
        // A one-character fragment probes one character.
        {"ab", "b", "ab"},
        {"abc", "x", "abcx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fragment);
        const QString expected = QString::fromUtf8(c.expected);
        EXPECT_EQ(LivePreview::stitchPreviewText(QString::fromUtf8(c.earlier), QString::fromUtf8(c.fragment)),
                  expected);
    }
}

namespace {

struct PreviewFixture {
    tessaline::ManualClock clock;
    LivePreview preview{clock};
    std::shared_ptr<FakePreviewingEngine> engine = std::make_shared<FakePreviewingEngine>(languages({"en"}));
    int64_t recorded = 0;
    QStringList shown;

    void start() {
        preview.start(
            engine, LocaleLanguage(QStringLiteral("en")), [this] { return std::vector<float>(recorded, 0.1f); },
            [this](const QString& text) { shown.append(text); });
    }
    void tick() { clock.advance(LivePreview::pollPeriod); }
};

}  // namespace

TEST(LivePreviewTests, PreviewsTheLatestTwelveSecondsAndDropsTheCutWord) {
    PreviewFixture f;
    f.engine->previewAnswers = {"hello there", "ignored start of window", "zz"};
    f.recorded = 4000;  // too short: nothing asked
    f.start();
    f.tick();
    EXPECT_TRUE(f.engine->previewSizes.empty());

    f.recorded = 10 * 16000;
    f.tick();
    EXPECT_EQ(f.engine->previewSizes, (std::vector<int64_t>{160000}));
    EXPECT_EQ(f.shown, QStringList{"hello there"});

    f.recorded = 20 * 16000;
    f.tick();
    EXPECT_EQ(f.engine->previewSizes.back(), 192000);
    EXPECT_EQ(f.shown.last(), QStringLiteral("hello there start of window"));

    // A preview with no space after its cut word is left whole, an empty one is no news.
    f.tick();
    EXPECT_EQ(f.shown.last(), QStringLiteral("hello there start of window zz"));
    f.tick();
    EXPECT_EQ(f.shown.size(), 3);
    testsupport::await(f.preview.stop());
    EXPECT_FALSE(f.preview.hasTask());
    EXPECT_EQ(f.preview.kept(), QStringLiteral("hello there start of window zz"));
}

TEST(LivePreviewTests, FailuresAreSkippedAndTheCeilingEndsTheLoop) {
    PreviewFixture f;
    f.engine->previewAnswers = {"!fail", "after failure"};
    f.recorded = 16000;
    f.start();
    f.tick();
    EXPECT_TRUE(f.shown.isEmpty());
    f.tick();
    EXPECT_EQ(f.shown, QStringList{"after failure"});

    f.recorded = 31 * 16000;
    f.tick();
    f.recorded = 16000;
    f.tick();
    EXPECT_EQ(f.engine->previewSizes.size(), 2u);  // nothing after the ceiling
    EXPECT_TRUE(f.preview.hasTask());
    f.start();  // the ended task stays until stop: a new start does nothing
    f.tick();
    EXPECT_EQ(f.engine->previewSizes.size(), 2u);
    testsupport::await(f.preview.stop());

    f.engine->previewAnswers = {"fresh"};
    f.start();
    EXPECT_TRUE(f.preview.kept().isEmpty());
    f.tick();
    EXPECT_EQ(f.shown.last(), QStringLiteral("fresh"));
    testsupport::await(f.preview.stop());
}

TEST(LivePreviewTests, StopWaitsForTheLoopAndNothingReachesTheSinkAfterwards) {
    PreviewFixture f;
    f.recorded = 16000;
    f.start();
    f.start();  // a second start keeps the first task
    testsupport::await(f.preview.stop());
    f.engine->previewAnswers = {"late"};
    f.tick();
    f.tick();
    EXPECT_TRUE(f.shown.isEmpty());
    EXPECT_TRUE(f.engine->previewSizes.empty());
    EXPECT_EQ(f.clock.pendingTimers(), 0);
}
