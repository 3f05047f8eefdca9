#include "TessalineUtils/AnimationClock.h"
#include "TessalineUtils/ClockSubscription.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace tessaline;

namespace {

struct FakeSource final : FrameSource {
    FrameRateRange range;
    bool paused = true;
    int* made;
    int* destroyed;
    FakeSource(int* m, int* d) : made(m), destroyed(d) { ++*made; }
    ~FakeSource() override { ++*destroyed; }
    void setRange(FrameRateRange r) override { range = r; }
    void setPaused(bool p) override { paused = p; }
    bool isPaused() const override { return paused; }
};

struct Fixture : ::testing::Test {
    int made = 0, destroyed = 0;
    bool screenAttached = true;
    double wall = 100;
    AnimationClock clock{[this]() -> std::unique_ptr<FrameSource> {
                             if (!screenAttached) return nullptr;
                             return std::make_unique<FakeSource>(&made, &destroyed);
                         },
                         [this] { return wall; }};
    FakeSource* source() const { return static_cast<FakeSource*>(clock.frameSource()); }
};

using AnimationClockTest = Fixture;

TEST(AnimationClockRate, RangeFollowsTheFastestIntervalWithinLimits) {
    struct Case {
        double interval;
        FrameRateRange expected;
    };
    const Case cases[] = {
        {1.0 / 30, {30, 120, 30}},    {1.0 / 12, {12, 120, 12}}, {1.0 / 60, {60, 120, 60}},
        {1.0 / 120, {120, 120, 120}}, {1.0, {1, 120, 1}},
    };
    for (const auto& c : cases) {
        const auto range = AnimationClock::rateRange(c.interval);
        EXPECT_FLOAT_EQ(range.minimum, c.expected.minimum) << c.interval;
        EXPECT_FLOAT_EQ(range.maximum, c.expected.maximum) << c.interval;
        EXPECT_NEAR(range.preferred, c.expected.preferred, 1e-3) << c.interval;
    }
}

TEST(AnimationClockRate, IntervalsAreClampedAndNonFiniteOnesRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_DOUBLE_EQ(*AnimationClock::sanitizedInterval(0), 1.0 / 120);
    EXPECT_DOUBLE_EQ(*AnimationClock::sanitizedInterval(-1), 1.0 / 120);
    EXPECT_DOUBLE_EQ(*AnimationClock::sanitizedInterval(1.0 / 1000), 1.0 / 120);
    EXPECT_DOUBLE_EQ(*AnimationClock::sanitizedInterval(5), 1.0);
    EXPECT_DOUBLE_EQ(*AnimationClock::sanitizedInterval(1.0 / 30), 1.0 / 30);
    EXPECT_FALSE(AnimationClock::sanitizedInterval(std::nan("")));
    EXPECT_FALSE(AnimationClock::sanitizedInterval(inf));
    EXPECT_FALSE(AnimationClock::sanitizedInterval(-inf));
}

TEST_F(AnimationClockTest, ZeroAndNonFiniteIntervalsNeverDivideByNothing) {
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    clock.subscribe(a, 0);
    ASSERT_TRUE(source());
    EXPECT_FLOAT_EQ(source()->range.minimum, 120);
    EXPECT_FLOAT_EQ(source()->range.preferred, 120);
    clock.subscribe(b, std::nan(""));
    EXPECT_EQ(clock.subscriberCount(), 1u);
}

TEST_F(AnimationClockTest, PacedByTheFastestSubscriberAndPausedWithoutOne) {
    ClockSubscription slow, fast;
    slow.activate(1.0 / 12, clock);
    fast.activate(1.0 / 30, clock);
    ASSERT_TRUE(source());
    EXPECT_EQ(source()->range, (FrameRateRange{30, 120, 30}));
    EXPECT_FALSE(source()->paused);

    fast.deactivate(clock);
    EXPECT_EQ(source()->range, (FrameRateRange{12, 120, 12}));

    slow.deactivate(clock);
    ASSERT_TRUE(source()) << "the source is paused, not dropped";
    EXPECT_TRUE(source()->paused);
    EXPECT_EQ(made, 1);
}

TEST_F(AnimationClockTest, SubscriptionOperations) {
    ClockSubscription s;
    wall = 500;
    clock.frameFired(0, 1.0 / 60);
    EXPECT_EQ(s.animationTime(clock), 0) << "inactive views draw phase 0";

    s.deactivate(clock);  // inactive: the clock is not touched
    EXPECT_EQ(made, 0);

    s.activate(1.0 / 30, clock);
    s.activate(1.0 / 12, clock);  // re-subscribing replaces the interval
    EXPECT_EQ(clock.subscriberCount(), 1u);
    EXPECT_EQ(source()->range.preferred, 12);
    EXPECT_EQ(s.animationTime(clock), 500);

    s.update(false, 1.0 / 30, clock);
    EXPECT_FALSE(s.isActive());
    clock.unsubscribe(QUuid::createUuid());  // absent ids change nothing
    EXPECT_EQ(clock.subscriberCount(), 0u);
}

TEST_F(AnimationClockTest, FramesUpdateTimeAndOnlyPositiveFrameLengths) {
    EXPECT_DOUBLE_EQ(clock.dt(), 1.0 / 60);
    wall = 200;
    clock.frameFired(10, 10.05);
    EXPECT_NEAR(clock.dt(), 0.05, 1e-9);
    EXPECT_DOUBLE_EQ(clock.time(), 200);
    wall = 201;
    clock.frameFired(11, 11);
    EXPECT_NEAR(clock.dt(), 0.05, 1e-9);
    EXPECT_DOUBLE_EQ(clock.time(), 201);
}

TEST_F(AnimationClockTest, DisplaySleepPausesAndWakeMakesAFreshSource) {
    ClockSubscription a, b;
    a.activate(1.0 / 30, clock);
    b.activate(1.0 / 12, clock);
    clock.handleScreensDidSleep();
    EXPECT_TRUE(source()->paused);
    clock.handleScreensDidSleep();
    EXPECT_EQ(made, 1);

    clock.handleScreensDidWake();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(made, 2);
    EXPECT_FALSE(source()->paused);
    EXPECT_EQ(source()->range.preferred, 30);
}

TEST_F(AnimationClockTest, PowerSavingKeepsTheClockStoppedAcrossAWake) {
    ClockSubscription a;
    a.activate(1.0 / 30, clock);
    clock.handleScreensDidSleep();
    clock.handlePowerStateChange(true);
    clock.handleScreensDidWake();
    EXPECT_FALSE(clock.isRunning());
    clock.handlePowerStateChange(true);  // no change
    EXPECT_FALSE(clock.isRunning());
    clock.handlePowerStateChange(false);
    EXPECT_TRUE(clock.isRunning());
}

TEST_F(AnimationClockTest, WaitsForAScreenAndFollowsScreenChanges) {
    screenAttached = false;
    ClockSubscription a;
    a.activate(1.0 / 30, clock);
    EXPECT_FALSE(clock.frameSource());
    screenAttached = true;
    clock.handleScreenChange();
    ASSERT_TRUE(source());
    EXPECT_FALSE(source()->paused);
    clock.handleScreenChange();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(made, 2);
}

}  // namespace
