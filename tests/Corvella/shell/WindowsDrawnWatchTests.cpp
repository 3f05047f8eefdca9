#include "Corvella/shell/WindowsDrawnWatch.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QQuickWindow>
#include <QVariantAnimation>
#include <dlfcn.h>
#include <unistd.h>
#include <atomic>
#include <thread>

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

// While a library's constructors run (the loader's lock held), the main thread's first animation still
// starts: its thread-local timers were made before. Should it wait, the load is let go after 10 s and the
// test fails instead of hanging.
TEST(MainThreadLocals, AFirstAnimationDoesNotWaitForALibraryLoadUnderWay) {
    makeMainThreadLocals();
    int entered[2], release[2];
    ASSERT_EQ(::pipe(entered), 0);
    ASSERT_EQ(::pipe(release), 0);
    ::setenv("CORVELLA_TEST_ENTERED_FD", QByteArray::number(entered[1]).constData(), 1);
    ::setenv("CORVELLA_TEST_RELEASE_FD", QByteArray::number(release[0]).constData(), 1);
    std::thread loader([] { ::dlopen(CORVELLA_LOADER_LOCK_HOLDER, RTLD_NOW | RTLD_LOCAL); });
    char byte = 0;
    ASSERT_EQ(::read(entered[0], &byte, 1), 1);
    std::atomic<bool> animated{false}, letGoFirst{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 1000 && !animated; ++i) std::this_thread::sleep_for(10ms);
        letGoFirst = !animated;
        const char go = 1;
        EXPECT_EQ(::write(release[1], &go, 1), 1);
    });
    {
        QVariantAnimation animation;
        animation.setDuration(50);
        animation.start();
        animation.stop();
    }
    animated = true;
    watchdog.join();
    loader.join();
    EXPECT_FALSE(letGoFirst) << "the animation waited for the library load";
    for (int fd : {entered[0], entered[1], release[0], release[1]}) ::close(fd);
}
