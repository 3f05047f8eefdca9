#include "Corvella/engines/WindowedTranscriber.h"

#include "FakeEngines.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;
using namespace enginetest;
using namespace std::chrono_literals;
using testsupport::await;

namespace {

struct WindowedFixture {
    tessaline::ManualClock clock;
    AsrGate gate{clock};
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>(languages({"en"}));
    std::vector<int64_t> windows;  // sample counts handed to the engine
    int failures = 0;              // the next calls that fail
    std::vector<double> settles;   // pendingStart at each onSettle
    std::unique_ptr<WindowedTranscriber> transcriber;

    WindowedFixture() {
        engine->transcribeHook = [this](tessaline::SharedSamples samples,
                                        LocaleLanguage language) -> QCoro::Task<Transcript> {
            windows.push_back(static_cast<int64_t>(samples.size()));
            if (failures > 0) {
                --failures;
                throw TranscriptionEngineError::recognitionFailed(QStringLiteral("window failed"));
            }
            const double seconds = static_cast<double>(samples.size()) / 16000.0;
            co_return Transcript{{{QStringLiteral("w%1").arg(windows.size()), 1.0, seconds}}, language};
        };
        transcriber = std::make_unique<WindowedTranscriber>(
            std::make_shared<EngineRouter>(std::vector<EnginePtr>{engine}), LocaleLanguage(QStringLiteral("en")),
            AsrGate::Priority::background,
            [this](const std::vector<TranscriptSegment>&, double start) { settles.push_back(start); }, gate);
    }
};

std::vector<float> loud(int64_t count) {
    return std::vector<float>(static_cast<size_t>(count), 0.5f);
}

}  // namespace

TEST(WindowedTranscriberTests, AFullWindowEndsInTheMiddleOfItsQuietestFrame) {
    WindowedFixture f;
    auto samples = loud(480000);
    std::fill(samples.begin() + 432000, samples.begin() + 433600, 0.0f);  // quiet around 27 s
    await(f.transcriber->append(samples));
    EXPECT_EQ(f.windows, (std::vector<int64_t>{432800}));
    EXPECT_EQ(f.transcriber->pending().size(), 480000u - 432800u);
    EXPECT_DOUBLE_EQ(f.transcriber->pendingStart(), 27.05);
    EXPECT_FALSE(f.gate.isBusy());

    // Two equally quiet frames: the later one is the cut.
    WindowedFixture g;
    auto twin = loud(480000);
    std::fill(twin.begin() + 400000, twin.begin() + 401600, 0.0f);
    std::fill(twin.begin() + 440000, twin.begin() + 441600, 0.0f);
    await(g.transcriber->append(twin));
    EXPECT_EQ(g.windows, (std::vector<int64_t>{440800}));
}

TEST(WindowedTranscriberTests, ShortPendingAudioIsOneWindowOnTheResumedTimeline) {
    WindowedFixture f;
    f.transcriber->resume({{QStringLiteral("before"), 590, 600}}, 600);
    await(f.transcriber->append(loud(385599)));
    EXPECT_TRUE(f.windows.empty());  // below a full window: nothing yet
    await(f.transcriber->transcribePending(false));
    EXPECT_EQ(f.windows, (std::vector<int64_t>{385599}));
    ASSERT_EQ(f.transcriber->segments().size(), 2u);
    EXPECT_DOUBLE_EQ(f.transcriber->segments()[1].start, 601.0);
    EXPECT_EQ(f.transcriber->settledText(), QStringLiteral("before w1"));
    EXPECT_TRUE(f.transcriber->pending().empty());
}

TEST(WindowedTranscriberTests, TheThirdFailureDropsTheWindowAndRecordsTheLoss) {
    WindowedFixture f;
    f.failures = 3;
    await(f.transcriber->append(loud(100000)));
    for (int attempt = 1; attempt <= 3; ++attempt) {
        EXPECT_THROW(await(f.transcriber->transcribePending(false)), TranscriptionEngineError);
        EXPECT_EQ(f.transcriber->attempts(), attempt % 3);
    }
    EXPECT_TRUE(f.transcriber->pending().empty());
    EXPECT_DOUBLE_EQ(f.transcriber->pendingStart(), 6.25);
    EXPECT_EQ(f.transcriber->lostSpans(),
              (std::vector<WindowedTranscriber::LostSpan>{
                  {0, 6.25, QStringLiteral("Corvella could not make out the words: window failed")}}));
}

TEST(WindowedTranscriberTests, FlushReportsAFailedFinalWindowInsteadOfDroppingItSilently) {
    WindowedFixture f;
    await(f.transcriber->append(loud(32000)));
    await(f.transcriber->transcribePending(false));
    await(f.transcriber->append(loud(48000)));
    f.failures = 1;
    const auto lost = await(f.transcriber->flush(16000));
    EXPECT_EQ(lost, (std::vector<WindowedTranscriber::LostSpan>{
                        {2.0, 5.0, QStringLiteral("Corvella could not make out the words: window failed")}}));
    EXPECT_EQ(f.transcriber->lostSpans(), lost);
    EXPECT_DOUBLE_EQ(f.transcriber->pendingStart(), 6.0);  // past the lost audio and the skipped second
    EXPECT_DOUBLE_EQ(f.settles.back(), 6.0);
    EXPECT_EQ(f.transcriber->attempts(), 0);

    // A flush that succeeds loses nothing.
    await(f.transcriber->append(loud(8000)));
    EXPECT_TRUE(await(f.transcriber->flush(0)).empty());
    EXPECT_EQ(f.transcriber->segments().back().start, 7.0);
}

TEST(WindowedTranscriberTests, FlushOfTooLittleAudioOnlyAdvancesTheTimeline) {
    WindowedFixture f;
    await(f.transcriber->append(loud(4799)));
    EXPECT_TRUE(await(f.transcriber->flush(16000)).empty());
    EXPECT_TRUE(f.windows.empty());
    EXPECT_DOUBLE_EQ(f.transcriber->pendingStart(), (4799.0 + 16000.0) / 16000.0);
    // Appending with skipped samples flushes first.
    await(f.transcriber->append(loud(100), 1600));
    EXPECT_DOUBLE_EQ(f.transcriber->pendingStart(), (4799.0 + 16000.0 + 1600.0) / 16000.0);
}

TEST(WindowedTranscriberTests, EmptySegmentsStillSeparateTheSettledText) {
    WindowedFixture f;
    f.transcriber->settle({{QStringLiteral("a"), 0, 1}, {QString(), 1, 2}, {QStringLiteral("b"), 2, 3}});
    EXPECT_EQ(f.transcriber->settledText(), QStringLiteral("a  b"));
}

TEST(WindowedTranscriberTests, ConcurrentConsumersTakeTurns) {
    WindowedFixture f;
    int started = 0;
    f.engine->transcribeHook = [&](tessaline::SharedSamples samples,
                                   LocaleLanguage language) -> QCoro::Task<Transcript> {
        f.windows.push_back(static_cast<int64_t>(samples.size()));
        ++started;
        auto sleeping = f.clock.sleep(1s);
        co_await std::move(sleeping);
        co_return Transcript{{{QStringLiteral("x"), 0, 1}}, language};
    };
    await(f.transcriber->append(loud(20000)));
    auto first = f.transcriber->transcribePending(true);
    await(f.transcriber->append(loud(5000)));
    auto second = f.transcriber->transcribePending(true);
    EXPECT_EQ(started, 1);  // the second waits its turn
    f.clock.advance(1s);
    // The second cuts its own window from the new head of the pending audio.
    ASSERT_TRUE(testsupport::spinUntil([&] { return started == 2; }));
    EXPECT_EQ(f.windows, (std::vector<int64_t>{20000, 5000}));
    f.clock.advance(1s);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !f.gate.isBusy(); }));
    EXPECT_TRUE(f.transcriber->pending().empty());
    EXPECT_EQ(f.transcriber->segments().size(), 2u);
}
