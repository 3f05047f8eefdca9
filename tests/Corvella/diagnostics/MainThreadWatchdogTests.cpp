#include "Corvella/diagnostics/MainThreadWatchdog.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using corvella::MainThreadWatchdog;

namespace {
struct Harness {
    tessaline::ManualClock clock;
    QObject mainContext;
    QStringList lines;
    MainThreadWatchdog watchdog{clock, &mainContext, [this](const QString& l) { lines << l; }};

    // One second passes with the main thread blocked (answers stay queued).
    void blockedSecond() {
        clock.advance(1s);
        watchdog.tick();
    }
    void mainThreadRuns() { QCoreApplication::processEvents(); }
};
} // namespace

TEST(MainThreadWatchdog, ShortBusySpellLogsNothing) {
    Harness h;
    h.watchdog.tick();  // ping sent
    h.clock.advance(1500ms);
    h.watchdog.tick();  // 1.5 s old: nothing
    h.mainThreadRuns();
    EXPECT_TRUE(h.lines.isEmpty());
}

TEST(MainThreadWatchdog, LongStallLogsOnePairWithTimeSinceThePing) {
    Harness h;
    h.watchdog.tick();  // ping at t=0
    for (int i = 0; i < 5; ++i) h.blockedSecond();
    ASSERT_EQ(h.lines.size(), 1);
    EXPECT_EQ(h.lines[0], "main thread stalled: no answer for 2.00s");
    h.mainThreadRuns();
    ASSERT_EQ(h.lines.size(), 2);
    EXPECT_EQ(h.lines[1], "main thread stall ended after 5.00s");

    // A responsive spell, then a second stall gets its own pair.
    h.watchdog.tick();
    h.mainThreadRuns();
    h.watchdog.tick();
    for (int i = 0; i < 3; ++i) h.blockedSecond();
    h.mainThreadRuns();
    EXPECT_EQ(h.lines.size(), 4);
}

TEST(MainThreadWatchdog, SleepingMachineIsNoStall) {
    Harness h;
    h.watchdog.tick();
    h.clock.sleepSystem(std::chrono::hours(8));
    h.watchdog.tick();
    h.mainThreadRuns();
    EXPECT_TRUE(h.lines.isEmpty());
}

TEST(MainThreadWatchdog, StartTicksFromItsOwnThread) {
    tessaline::ManualClock clock;
    QObject mainContext;
    QStringList lines;
    MainThreadWatchdog watchdog(clock, &mainContext, [&](const QString& l) { lines << l; });
    watchdog.start();
    EXPECT_EQ(clock.pendingTimers(), 1);
}

// A stricter limit (a test holding the interface to half a second) ticks often enough to see a stall of
// little more than the limit, and says nothing of a shorter one.
TEST(MainThreadWatchdog, AStricterLimitSeesShorterStalls) {
    tessaline::ManualClock clock;
    QObject mainContext;
    QStringList lines;
    MainThreadWatchdog watchdog(clock, &mainContext, [&](const QString& l) { lines << l; }, 400ms);
    const auto tick = [&](std::chrono::milliseconds after) {
        clock.advance(after);
        watchdog.tick();
    };
    tick(0ms);
    tick(100ms);
    tick(100ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(lines.isEmpty()) << "0.2 s is under the limit";
    tick(0ms);
    for (int i = 0; i < 5; ++i) tick(100ms);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "main thread stalled: no answer for 400ms");
}

// A main thread ready to run but given no core (a loaded machine) is not held by anything of ours: that
// time does not count towards the limit. The line says how the stall was spent.
TEST(MainThreadWatchdog, TimeWaitingForACoreIsNoStall) {
    struct Case {
        const char* name;
        std::chrono::milliseconds onCorePerSecond, waitingPerSecond;
        const char* expected;  // logged in five seconds without an answer
    };
    const Case cases[] = {
        {"all of it waiting for a core", 0ms, 1000ms, ""},
        {"half of it", 100ms, 500ms, "main thread stalled: no answer for 4.00s (400ms of it on a core, 2.00s waiting for one)"},
        {"none of it", 1000ms, 0ms, "main thread stalled: no answer for 2.00s (2.00s of it on a core, 0ms waiting for one)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tessaline::ManualClock clock;
        QObject mainContext;
        QStringList lines;
        MainThreadWatchdog::ThreadTimes times;
        MainThreadWatchdog watchdog(clock, &mainContext, [&](const QString& l) { lines << l; }, 2s,
                                    [&] { return std::optional(times); });
        watchdog.tick();
        for (int i = 0; i < 5; ++i) {
            clock.advance(1s);
            times.onCore += c.onCorePerSecond;
            times.waitingForCore += c.waitingPerSecond;
            watchdog.tick();
        }
        EXPECT_EQ(lines.join(u'\n').toStdString(), c.expected);
        QCoreApplication::processEvents();
    }
}

// The shared watchdog is never destroyed, while the clock and application it ticks against are: its
// ticks end with the event loop, before either goes.
TEST(MainThreadWatchdog, TicksEndWithTheEventLoop) {
    tessaline::ManualClock clock;
    QObject mainContext;
    MainThreadWatchdog watchdog(clock, &mainContext, [](const QString&) {});
    watchdog.start();
    ASSERT_TRUE(watchdog.isRunning());
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    QCoreApplication::exec();
    EXPECT_FALSE(watchdog.isRunning());
}
