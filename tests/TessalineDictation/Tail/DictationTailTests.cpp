#include "TessalineDictation/Tail/DictationTail.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace tessaline;
using namespace std::chrono_literals;

namespace {

// A source scripted by time: level(t), samples(t). Sleeping moves the fake time.
struct ScriptedSource : DictationTailSource {
    Duration* now = nullptr;
    std::function<float(Duration)> levelAt = [](Duration) { return 0.f; };
    std::optional<Duration> quiet;
    std::function<std::int64_t(Duration)> samplesAt = [](Duration) { return 0; };
    float level() const override { return levelAt(*now); }
    std::optional<Duration> quietStart() const override { return quiet; }
    std::int64_t sampleCount() const override { return samplesAt(*now); }
};

struct Run {
    DictationTailEnd end;
    Duration elapsed;
    int sleeps;
};

Run runTail(ScriptedSource& source, Duration releasedAt, Duration startAt, std::optional<std::int64_t> samplesAtRelease,
            int cancelAfterSleeps = -1) {
    Duration t = startAt;
    source.now = &t;
    int sleeps = 0;
    auto now = [&] { return t; };
    auto sleep = [&](Duration d) -> QCoro::Task<> {
        t += d;
        ++sleeps;
        co_return;
    };
    auto cancelled = [&] { return cancelAfterSleeps >= 0 && sleeps >= cancelAfterSleeps; };
    const auto end =
        testsupport::await(DictationTail::wait(source, releasedAt, samplesAtRelease, now, sleep, cancelled));
    return {end, t - startAt, sleeps};
}

const Duration release = 10s;

TEST(DictationTail, AlreadyQuietWithAFreshBufferReturnsAtOnce) {
    ScriptedSource s;
    s.quiet = release - 200ms;
    s.levelAt = [](Duration) { return 0.05f; };
    s.samplesAt = [](Duration) { return 1100; };
    const auto r = runTail(s, release, release, 1000);
    EXPECT_EQ(r.end, DictationTailEnd::alreadyQuiet);
    EXPECT_EQ(r.sleeps, 0);
}

TEST(DictationTail, InFlightWaitPollsUntilABufferArrivesOr80ms) {
    ScriptedSource s;
    s.quiet = release - 200ms;
    s.samplesAt = [](Duration t) { return t >= release + 10ms ? 1100 : 1000; };
    auto r = runTail(s, release, release, std::nullopt);  // baseline read at the start
    EXPECT_EQ(r.end, DictationTailEnd::alreadyQuiet);
    EXPECT_EQ(r.elapsed, 10ms);
    s.samplesAt = [](Duration) { return 1000; };
    r = runTail(s, release, release, 1000);
    EXPECT_EQ(r.end, DictationTailEnd::alreadyQuiet);
    EXPECT_EQ(r.elapsed, 80ms);
}

TEST(DictationTail, QuietRunEndsOnTheNinthQuietPoll) {
    ScriptedSource s;
    s.quiet = release - 100ms;  // not long enough for already-quiet
    const auto r = runTail(s, release, release, 0);
    EXPECT_EQ(r.end, DictationTailEnd::quietRun);
    EXPECT_EQ(r.sleeps, 9);
    EXPECT_EQ(r.elapsed, 180ms);
}

TEST(DictationTail, LoudAfterTheInFlightWaitFallsThroughToTheQuietRun) {
    ScriptedSource s;
    s.quiet = release - 200ms;
    s.samplesAt = [](Duration) { return 5; };
    s.levelAt = [](Duration t) { return t < release + 40ms ? 0.2f : 0.01f; };
    const auto r = runTail(s, release, release, 4);
    EXPECT_EQ(r.end, DictationTailEnd::quietRun);
}

TEST(DictationTail, LoudSourceHitsTheCeilingAtTheFirstTestAfterIt) {
    ScriptedSource s;
    s.levelAt = [](Duration) { return std::nanf(""); };
    auto r = runTail(s, release, release, 0);
    EXPECT_EQ(r.end, DictationTailEnd::ceiling);
    EXPECT_EQ(r.elapsed, 500ms);
    r = runTail(s, release, release + 600ms, 0);  // deadline already gone
    EXPECT_EQ(r.end, DictationTailEnd::ceiling);
    EXPECT_EQ(r.sleeps, 0);
}

TEST(DictationTail, OneLoudPollRestartsTheQuietCount) {
    ScriptedSource s;
    s.levelAt = [](Duration t) { return t == release + 100ms ? 0.5f : 0.f; };
    const auto r = runTail(s, release, release, 0);
    EXPECT_EQ(r.end, DictationTailEnd::quietRun);
    EXPECT_EQ(r.elapsed, 120ms + 160ms);
}

TEST(DictationTail, CancellationDuringASleepEndsTheWait) {
    ScriptedSource s;
    s.levelAt = [](Duration) { return 1.f; };
    EXPECT_EQ(runTail(s, release, release, 0, 3).end, DictationTailEnd::cancelled);
    s.quiet = release - 1s;
    EXPECT_EQ(runTail(s, release, release, 0, 1).end, DictationTailEnd::cancelled);
}

TEST(DictationTail, EndRawValues) {
    EXPECT_EQ(dictationTailEndFromString(QStringLiteral("quiet-run")), DictationTailEnd::quietRun);
    EXPECT_EQ(toString(DictationTailEnd::alreadyQuiet), QStringLiteral("already-quiet"));
    EXPECT_FALSE(dictationTailEndFromString(QStringLiteral("quietRun")));
}

TEST(DictationTail, RealClockFormWaitsOnTheManualClock) {
    ManualClock clock;
    ScriptedSource s;
    Duration t{};
    s.now = &t;
    s.levelAt = [](Duration) { return 1.f; };
    std::optional<DictationTailEnd> end;
    auto task = [&]() -> QCoro::Task<> { end = co_await DictationTail::wait(s, clock.continuous(), 0, {}, clock); };
    auto running = task();
    for (int i = 0; i < 40 && !end; ++i) {
        clock.advance(20ms);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, DictationTailEnd::ceiling);
}

}  // namespace
