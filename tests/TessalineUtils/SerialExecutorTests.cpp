#include "TessalineUtils/SerialExecutor.h"
#include "support/TestSupport.h"

#include <QThread>
#include <gtest/gtest.h>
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
