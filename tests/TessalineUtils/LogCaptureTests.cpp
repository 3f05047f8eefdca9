#include "support/LogCapture.h"

#include <QSet>
#include <QThread>
#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <vector>

namespace {

// Qt hands each thread's log line to the handler on that thread, and two threads' lines at once: a
// library's worker logs a failed write while the interface thread logs its own. Each line is kept, once.
TEST(LogCapture, KeepsEveryLineOfThreadsLoggingAtOnce) {
    constexpr int threads = 4;
    constexpr int linesEach = 5000;
    testsupport::LogCapture log;
    std::latch start(threads + 1);
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back(QThread::create([&start, t] {
            start.arrive_and_wait();
            for (int i = 0; i < linesEach; ++i) qInfo("worker %d line %d", t, i);
        }));
        workers.back()->start();
    }
    start.arrive_and_wait();
    for (int i = 0; i < linesEach; ++i) qInfo("main line %d", i);
    for (const auto& worker : workers) worker->wait();

    const QStringList lines = log.lines();
    EXPECT_EQ(lines.size(), (threads + 1) * linesEach);
    EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()).size(), (threads + 1) * linesEach) << "a line kept twice";
    EXPECT_TRUE(log.contains(QStringLiteral("worker 3 line 4999")));
    EXPECT_EQ(log.count(QStringLiteral("main line 4999")), 1);
}

}  // namespace
