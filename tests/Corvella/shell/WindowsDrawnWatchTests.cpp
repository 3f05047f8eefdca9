#include "Corvella/shell/WindowsDrawnWatch.h"
#include "Corvella/engines/WarmUpHold.h"
#include "support/LoaderLockHeld.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QQuickWindow>
#include <QVariantAnimation>

using namespace corvella;
using namespace std::chrono_literals;

namespace {

struct DrawnWatch : ::testing::Test {
    tessaline::ManualClock clock;
    std::optional<bool> answer;
    int answers = 0;

    void start(const QList<QQuickWindow*>& windows) {
        WindowsDrawnWatch::start(windows, clock, {1s, 10s}, [this](bool quietInTime) {
            answer = quietInTime;
            ++answers;
        });
    }
    // Frames arrive from the render thread, queued.
    static void present(QQuickWindow& window) {
        emit window.frameSwapped();
        QCoreApplication::processEvents();
    }
};

}  // namespace

TEST_F(DrawnWatch, AnswersOnceEveryWindowHasDrawnAndStayedQuiet) {
    QQuickWindow library, panel;
    start({&library, &panel});
    present(library);
    clock.advance(5s);
    EXPECT_FALSE(answer) << "the panel has not drawn";

    present(panel);
    clock.advance(900ms);
    present(library);  // still drawing: the quiet starts again
    clock.advance(900ms);
    EXPECT_FALSE(answer);
    clock.advance(100ms);
    EXPECT_EQ(answer, true);

    present(library);
    clock.advance(20s);
    EXPECT_EQ(answers, 1) << "answers once";
}

TEST_F(DrawnWatch, HiddenOrClosedWindowsAreNotWaitedFor) {
    auto closing = std::make_unique<QQuickWindow>();
    QQuickWindow hiding;
    start({closing.get(), &hiding});
    closing.reset();
    emit hiding.visibleChanged(false);
    clock.advance(1s);
    EXPECT_EQ(answer, true);
}

TEST_F(DrawnWatch, NoWindowsAnswerAtOnceAndAWindowThatNeverGoesQuietIsGivenUpOn) {
    start({});
    EXPECT_EQ(answer, true);

    answer.reset();
    QQuickWindow spinning;
    start({&spinning});
    for (int i = 0; i < 20; ++i) {
        present(spinning);
        clock.advance(500ms);
    }
    EXPECT_EQ(answer, false) << "given up on at the limit";
}

// Once the launch's windows have drawn, model warm-ups wait for the views to be prepared, and no
// longer than the limit; an answer after the limit changes nothing. The watch only lets go of the
// launch's hold, never takes it again.
TEST(LaunchWarmUps, WaitForTheViewsPreparedAndAtMostTheirLimit) {
    tessaline::ManualClock clock;
    for (const bool answersInTime : {true, false}) {
        SCOPED_TRACE(answersInTime ? "answers in time" : "never answers in time");
        std::function<void()> ready;
        int asked = 0;
        WarmUpHold::shared().hold();  // as the launch does, before its own warm-ups
        holdWarmUpsUntilLaunchDrawn(
            clock,
            [&](std::function<void()> told) {
                ++asked;
                ready = std::move(told);
            },
            10s);
        EXPECT_TRUE(WarmUpHold::shared().isHeld());
        EXPECT_EQ(asked, 0) << "asked only once the launch is back in the event loop";
        QCoreApplication::processEvents();
        ASSERT_EQ(asked, 1);
        EXPECT_TRUE(WarmUpHold::shared().isHeld()) << "held while the views are prepared";
        if (answersInTime) {
            clock.advance(2s);
            ready();
            EXPECT_FALSE(WarmUpHold::shared().isHeld());
        } else {
            clock.advance(9s);
            EXPECT_TRUE(WarmUpHold::shared().isHeld());
            clock.advance(1s);
            EXPECT_FALSE(WarmUpHold::shared().isHeld()) << "let go at the limit";
        }
        WarmUpHold::shared().hold();
        ready();
        clock.advance(20s);
        EXPECT_TRUE(WarmUpHold::shared().isHeld()) << "let go once only";
        WarmUpHold::shared().release();
    }

    // A recording asked for during the launch let the warm-ups go before the watch began: not held again.
    WarmUpHold::shared().hold();
    WarmUpHold::shared().release();
    holdWarmUpsUntilLaunchDrawn(clock, [](std::function<void()> told) { told(); }, 10s);
    EXPECT_FALSE(WarmUpHold::shared().isHeld());
    QCoreApplication::processEvents();
    EXPECT_FALSE(WarmUpHold::shared().isHeld());
}

// While a library's constructors run (the loader's lock held), the main thread's first animation still
// starts: its thread-local timers were made before. Should it wait, the load is let go at its limit and the
// test fails instead of hanging.
TEST(MainThreadLocals, AFirstAnimationDoesNotWaitForALibraryLoadUnderWay) {
    makeMainThreadLocals();
    testsupport::LoaderLockHeld held(CORVELLA_LOADER_LOCK_HOLDER);
    ASSERT_TRUE(held.isHolding());
    {
        QVariantAnimation animation;
        animation.setDuration(50);
        animation.start();
        animation.stop();
    }
    held.letGo();
    EXPECT_FALSE(held.wasLetGoByLimit()) << "the animation waited for the library load";
}
