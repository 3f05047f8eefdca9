#include "TessalineUtils/TimerWaits.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

namespace {

QCoro::Task<> sleepThenCount(int& count) {
    auto turn = tessaline::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(turn);
    ++count;
}

QCoro::Task<> awaitTimeoutThenCount(QTimer& timer, int& count) {
    auto woken = tessaline::nextTimeout(timer);
    co_await std::move(woken);
    ++count;
}

}  // namespace

// A sleep resumes from the event loop, never at once; a timeout wait resumes once, at the next timeout,
// however often the timer fires after it.
TEST(TimerWaits, ResumeFromTheLoopAndOnlyOnce) {
    int slept = 0;
    auto sleeping = sleepThenCount(slept);
    EXPECT_EQ(slept, 0);
    EXPECT_TRUE(testsupport::spinUntil([&] { return slept == 1; }));

    QTimer timer;
    timer.setInterval(1);
    int woken = 0;
    auto waiting = awaitTimeoutThenCount(timer, woken);
    timer.start();
    EXPECT_TRUE(testsupport::spinUntil([&] { return woken == 1; }));
    QElapsedTimer more;
    more.start();
    while (more.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(woken, 1);
}
