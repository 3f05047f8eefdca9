#include "Corvella/shell/WindowsDrawnWatch.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QQuickWindow>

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
