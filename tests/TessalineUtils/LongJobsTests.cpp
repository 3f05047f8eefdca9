#include "TessalineUtils/LongJobs.h"
#include "TessalineUtils/ProcessEnd.h"
#include "TessalineUtils/QuitSequence.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <numeric>
#include <thread>
#include <vector>

namespace {

int niceOf(id_t thread) {
    return ::getpriority(PRIO_PROCESS, thread);
}
id_t thisThread() {
    return static_cast<id_t>(::syscall(SYS_gettid));
}

// A background job gives way on the pool's thread it runs on, and only there: never the thread that asks
// for the jobs, one that works beside them in a blocking map, or another thread of the process.
TEST(LongJobs, ABackgroundJobGivesWayOnItsOwnThreadOnly) {
    const id_t main = thisThread();
    const int mainBefore = niceOf(main);
    // A process started lowered as far already (`nice` on the test run) has nothing to give way.
    if (mainBefore >= tessaline::longJobsNice)
        GTEST_SKIP() << "started at a nice value of " << mainBefore << ": the jobs cannot give way further";

    tessaline::asLongJob();
    EXPECT_EQ(niceOf(main), mainBefore) << "called off the pool: nothing changes";

    std::atomic<int> otherNice{-100};
    std::thread other([&] {
        tessaline::asLongJob();
        otherNice = niceOf(thisThread());
    });
    other.join();
    EXPECT_EQ(otherNice, mainBefore) << "a thread of ours that is not the pool's keeps its priority";

    // Many items, so that the pool's threads and this one all take some.
    std::vector<int> items(2000);
    std::iota(items.begin(), items.end(), 0);
    std::atomic<int> onPool{0}, poolGaveWay{0}, besideKept{0}, besideChanged{0};
    QtConcurrent::blockingMap(&tessaline::backgroundJobs(), items, [&](int) {
        tessaline::asLongJob();
        const bool pool = tessaline::backgroundJobs().contains(QThread::currentThread());
        const int now = niceOf(thisThread());
        if (pool) {
            ++onPool;
            poolGaveWay += now == tessaline::longJobsNice;
        } else {
            (now == mainBefore ? besideKept : besideChanged) += 1;
        }
    });
    EXPECT_GT(onPool.load(), 0);
    EXPECT_EQ(poolGaveWay.load(), onPool.load()) << "a pool thread ran a heavy job at its old priority";
    EXPECT_EQ(besideChanged.load(), 0) << "the thread beside the pool was made to give way";
    EXPECT_EQ(niceOf(main), mainBefore) << "the asking thread was made to give way";
}

// A thread cannot take back a priority it gave up (without privileges): a job the interface waits on must
// never run on a thread that an earlier job lowered. On one thread of the long jobs, a job that asks to give
// way and then one that does not.
TEST(LongJobs, AJobOfTheLongJobsNeverRunsLowered) {
    QThreadPool& pool = tessaline::longJobs();
    const int before = niceOf(thisThread());
    const int threads = pool.maxThreadCount();
    // Its threads end, and with one at most the two jobs run on the same new one.
    ASSERT_TRUE(pool.waitForDone(30'000));
    pool.setMaxThreadCount(1);
    std::atomic<id_t> heavyThread{0}, nextThread{0};
    std::atomic<int> nextNice{-100};
    pool.start([&] {
        tessaline::asLongJob();
        heavyThread = thisThread();
    });
    pool.start([&] {
        nextThread = thisThread();
        nextNice = niceOf(thisThread());
    });
    const bool done = pool.waitForDone(30'000);
    pool.setMaxThreadCount(threads);
    ASSERT_TRUE(done);
    ASSERT_EQ(heavyThread.load(), nextThread.load()) << "the jobs ran on two threads";
    EXPECT_EQ(nextNice.load(), before) << "the next job ran at the priority the one before gave up";
}

// The application's end with a background job running and a long job under way: 0 when it waited for the
// long job only, promptly, and left the background one running.
int endDuringABackgroundJob() {
    static std::atomic<bool> started = false;
    static std::atomic<bool> release = false;
    static std::atomic<bool> written = false;
    tessaline::backgroundJobs().start([] {
        started = true;
        // Work that would outlast the quit many times over.
        for (int i = 0; i < 3000 && !release; ++i) QThread::msleep(10);
    });
    if (!testsupport::spinUntil([] { return started.load(); })) return 81;
    tessaline::longJobs().start([] {
        QThread::msleep(200);
        written = true;
    });
    QElapsedTimer took;
    took.start();
    const int left = tessaline::endLongJobs();
    const qint64 elapsed = took.elapsed();
    release = true;
    if (!written) return 82;
    if (left != 1 || !tessaline::ProcessEnd::isWorkLeftRunning()) return 83;
    if (elapsed >= tessaline::QuitSequence::teardownBound.count()) return 84;
    if (tessaline::postToApplication([] {})) return 85;
    return 0;
}

class LongJobsAtTheEnd : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The application's end (its post routine) waits for the long jobs, which may write what the user keeps,
// but not for a background job (a warm-up, a fold), which is left running: the process then ends without
// exit handlers, and what the job would hand back is dropped. In a process of its own: the end is for good.
TEST_F(LongJobsAtTheEnd, WaitsForLongJobsAndLeavesBackgroundOnesRunning) {
    EXPECT_EXIT(std::_Exit(endDuringABackgroundJob()), testing::ExitedWithCode(0), "");
}

}  // namespace
