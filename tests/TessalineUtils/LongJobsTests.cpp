#include "TessalineUtils/LongJobs.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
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

// A job of ours gives way on the pool's thread it runs on, and only there: never the thread that asks
// for the jobs, one that works beside them in a blocking map, or another thread of the process.
TEST(LongJobs, AHeavyJobGivesWayOnItsOwnThreadOnly) {
    const id_t main = thisThread();
    const int mainBefore = niceOf(main);
    ASSERT_LT(mainBefore, tessaline::longJobsNice);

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
    QtConcurrent::blockingMap(&tessaline::longJobs(), items, [&](int) {
        tessaline::asLongJob();
        const bool pool = tessaline::longJobs().contains(QThread::currentThread());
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

}  // namespace
