#include "TessalineUtils/Clock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace tessaline;
using namespace std::chrono_literals;

TEST(ManualClock, FiresDueTimersInOrderAtTheirOwnTime) {
    ManualClock clock;
    QObject ctx;
    std::vector<std::pair<int, Duration>> fired;
    clock.schedule(300ms, &ctx, [&] { fired.push_back({3, clock.continuous()}); });
    clock.schedule(100ms, &ctx, [&] { fired.push_back({1, clock.continuous()}); });
    auto cancelled = clock.schedule(200ms, &ctx, [&] { fired.push_back({2, clock.continuous()}); });
    cancelled.cancel();
    clock.advance(250ms);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].first, 1);
    EXPECT_EQ(fired[0].second, 100ms);
    EXPECT_EQ(clock.continuous(), 250ms);
    clock.advance(1s);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[1].second, 300ms);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(ManualClock, TimerScheduledFromACallbackFiresInTheSameAdvance) {
    ManualClock clock;
    QObject ctx;
    int count = 0;
    std::function<void()> tick = [&] {
        if (++count < 5) clock.schedule(1s, &ctx, tick);
    };
    clock.schedule(1s, &ctx, tick);
    clock.advance(10s);
    EXPECT_EQ(count, 5);
}

TEST(ManualClock, DestroyedContextDropsItsTimers) {
    ManualClock clock;
    int count = 0;
    {
        QObject ctx;
        clock.schedule(1s, &ctx, [&] { ++count; });
    }
    clock.advance(2s);
    EXPECT_EQ(count, 0);
}

TEST(ManualClock, SleepingMachineMovesContinuousButNotMonotonic) {
    ManualClock clock;
    clock.sleepSystem(1h);
    EXPECT_EQ(clock.continuous(), 1h);
    EXPECT_EQ(clock.monotonic(), 0s);
}

TEST(ClockSleep, ResumesWhenManualTimeAdvancesAndThrowsOnCancel) {
    ManualClock clock;
    bool done = false;
    auto body = [&]() -> QCoro::Task<> {
        co_await clock.sleep(5s);
        done = true;
    };
    auto task = body();
    clock.advance(4s);
    EXPECT_FALSE(done);
    clock.advance(1s);
    EXPECT_TRUE(done);

    auto token = CancellationToken::make();
    bool threw = false;
    auto cancellable = [&]() -> QCoro::Task<> {
        try {
            co_await clock.sleep(5s, token);
        } catch (const CancellationError&) {
            threw = true;
        }
    };
    auto cancelled = cancellable();
    token.cancel();
    ASSERT_TRUE(testsupport::spinUntil([&] { return threw; }));
}

TEST(SystemClock, SleepsForRealOnlyBriefly) {
    auto& clock = Clock::system();
    auto start = clock.monotonic();
    testsupport::await(clock.sleep(20ms));
    EXPECT_GE(clock.monotonic() - start, 19ms);
    EXPECT_GE(clock.continuous(), clock.monotonic());
}
