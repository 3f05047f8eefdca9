#include "TessalineUtils/SerialExecutor.h"
#include "TessalineUtils/ProcessEnd.h"
#include "support/TestSupport.h"

#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <future>
#include <numeric>
#include <stdexcept>

using tessaline::SerialExecutor;

TEST(SerialExecutor, RunsJobsInOrderOnOneThreadAndResumesOnCaller) {
    SerialExecutor exec("test-exec");
    std::vector<int> order;
    std::vector<QThread*> threads;
    for (int i = 0; i < 20; ++i)
        exec.post([&, i] {
            order.push_back(i);
            threads.push_back(QThread::currentThread());
        });
    auto caller = QThread::currentThread();
    auto task = [&]() -> QCoro::Task<int> {
        int v = co_await exec.run([&] { return exec.isCurrentThread() ? 42 : -1; });
        EXPECT_EQ(QThread::currentThread(), caller);
        co_return v;
    };
    EXPECT_EQ(testsupport::await(task()), 42);
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    for (auto* t : threads) EXPECT_EQ(t, threads.front());
    EXPECT_NE(threads.front(), caller);
}

TEST(SerialExecutor, RethrowsTheJobsError) {
    SerialExecutor exec("test-exec");
    auto task = [&]() -> QCoro::Task<> { co_await exec.run([] { throw std::runtime_error("boom"); }); };
    EXPECT_THROW(testsupport::await(task()), std::runtime_error);
    auto valued = [&]() -> QCoro::Task<int> { co_return co_await exec.run([]() -> int { throw std::logic_error("x"); }); };
    EXPECT_THROW(testsupport::await(valued()), std::logic_error);
}

// Work left running at the quit is not waited for, and the process is then ended without the exit handlers
// that work may still be using: leaving it running says both, so no caller can forget the second.
TEST(SerialExecutor, WorkLeftRunningIsNotAwaitedAndEndsTheProcessWithoutExitHandlers) {
    tessaline::ProcessEnd::resetForTests();
    SerialExecutor exec(QStringLiteral("left-exec"));
    std::promise<void> release;
    std::atomic<bool> started{false};
    exec.post([&started, held = release.get_future().share()] {
        started = true;
        held.wait();
    });
    ASSERT_TRUE(testsupport::spinUntil([&] { return started.load(); }));
    EXPECT_TRUE(SerialExecutor::awaitedByTheQuit().contains(QStringLiteral("left-exec")));
    EXPECT_FALSE(tessaline::ProcessEnd::isWorkLeftRunning());

    exec.leaveRunning();
    EXPECT_FALSE(SerialExecutor::awaitedByTheQuit().contains(QStringLiteral("left-exec")));
    EXPECT_TRUE(SerialExecutor::busy().contains(QStringLiteral("left-exec")));
    EXPECT_TRUE(tessaline::ProcessEnd::isWorkLeftRunning());

    release.set_value();
    exec.waitForIdle();
    tessaline::ProcessEnd::resetForTests();
}
