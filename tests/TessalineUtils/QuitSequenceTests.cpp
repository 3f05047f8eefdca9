#include "TessalineUtils/QuitSequence.h"
#include "TessalineUtils/LongJobs.h"
#include "support/QuitAsTheApp.h"
#include "support/TestSupport.h"
#include "TessalineUtils/SerialExecutor.h"
#include "TessalineUtils/TimerWaits.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <optional>
#include <thread>

namespace QuitSequence = tessaline::QuitSequence;
using Stage = QuitSequence::Stage;

namespace {
QCoro::Task<> pause(int ms) {
    auto waiting = tessaline::sleepFor(std::chrono::milliseconds(ms));
    co_await std::move(waiting);
}
}  // namespace

// Each stage's steps run side by side and are awaited, with the loop running, before the next stage
// starts; only then does the event loop end.
TEST(QuitSequence, StagesRunInOrderEachAwaitedBeforeTheLoopEnds) {
    QStringList seen;
    const auto record = [&seen](QString what) { seen << what; };
    auto release = QuitSequence::add(Stage::release, QStringLiteral("release"), [&]() -> QCoro::Task<> {
        record(QStringLiteral("release"));
        co_return;
    });
    auto settle = QuitSequence::add(Stage::settle, QStringLiteral("settle"), [&]() -> QCoro::Task<> {
        record(QStringLiteral("settle"));
        // A call queued by a step runs before the loop ends.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { record(QStringLiteral("queued call")); }, Qt::QueuedConnection);
        auto turn = pause(0);
        co_await std::move(turn);
    });
    auto slowCommit = QuitSequence::add(Stage::commit, QStringLiteral("slow commit"), [&]() -> QCoro::Task<> {
        record(QStringLiteral("slow commit begins"));
        auto waiting = pause(50);
        co_await std::move(waiting);
        record(QStringLiteral("slow commit ends"));
    });
    auto commit = QuitSequence::add(Stage::commit, QStringLiteral("commit"), [&]() -> QCoro::Task<> {
        record(QStringLiteral("commit"));
        co_return;
    });
    auto intake = QuitSequence::add(Stage::stopIntake, QStringLiteral("intake"), [&]() -> QCoro::Task<> {
        record(QuitSequence::isQuitting() ? QStringLiteral("intake, quitting") : QStringLiteral("intake"));
        co_return;
    });
    {
        // A step whose owner went before the quit does not run.
        auto gone = QuitSequence::add(Stage::commit, QStringLiteral("gone"), [&]() -> QCoro::Task<> {
            record(QStringLiteral("gone"));
            co_return;
        });
    }
    const testsupport::QuitAsTheApp quit;
    quit();
    EXPECT_EQ(seen, (QStringList{u"intake, quitting"_qs, u"slow commit begins"_qs, u"commit"_qs, u"slow commit ends"_qs,
                                 u"settle"_qs, u"queued call"_qs, u"release"_qs}));
}

// The one entry works from any thread and any number of times: the steps run once, on the main thread.
TEST(QuitSequence, AQuitAskedFromAnotherThreadTwiceRunsOnceOnTheMainThread) {
    int runs = 0;
    QThread* ranOn = nullptr;
    auto step = QuitSequence::add(Stage::commit, QStringLiteral("step"), [&]() -> QCoro::Task<> {
        ++runs;
        ranOn = QThread::currentThread();
        co_return;
    });
    const testsupport::QuitAsTheApp forget;
    std::thread asking([] {
        QuitSequence::quit(QStringLiteral("asked from a worker"));
        QuitSequence::quit(QStringLiteral("asked again"));
    });
    asking.join();
    QCoreApplication::exec();
    QuitSequence::closeEventLoop();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

// Once the loop has returned, a timer or a queued call left behind runs into nothing that is being torn down.
TEST(QuitSequence, WorkLeftForTheLoopAfterItEndedIsDropped) {
    bool timed = false, queued = false, delivered = false;
    QObject target;
    {
        const testsupport::QuitAsTheApp quit;
        quit();
        // As a service's destructor iterating the loop's sources would dispatch them.
        QMetaObject::invokeMethod(&target, [&] { queued = true; }, Qt::QueuedConnection);
        QTimer::singleShot(0, &target, [&] { timed = true; });
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(queued);
        EXPECT_FALSE(timed);
    }
    // Other events still go: the application itself is not broken.
    QMetaObject::invokeMethod(&target, [&] { delivered = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(testsupport::spinUntil([&] { return delivered; }));
}

// Saving has its own time: a commit step that hangs past the commit bound neither keeps the saves from
// starting nor leaves them unwaited for.
TEST(QuitSequence, ASlowCommitStepLeavesTheSavesTheirOwnTime) {
    bool saved = false;
    auto slow = QuitSequence::add(Stage::commit, QStringLiteral("slow commit"), [&]() -> QCoro::Task<> {
        auto waiting = pause(7000);
        co_await std::move(waiting);
    });
    auto save = QuitSequence::add(Stage::settle, QStringLiteral("save"), [&]() -> QCoro::Task<> {
        auto writing = pause(500);
        co_await std::move(writing);
        saved = true;
    });
    const testsupport::QuitAsTheApp quit;
    quit();
    EXPECT_TRUE(saved) << "the save after a slow commit was cut";
}

// Steps go with their owners: one that an earlier step of its stage destroyed does not run, and one added
// while the quit is past its stage (an owner made during the quit) still runs before the loop ends.
TEST(QuitSequence, StepsFollowTheirOwnersThroughTheQuit) {
    QStringList seen;
    std::optional<QuitSequence::Registration> second;
    QuitSequence::Registration late;
    auto first = QuitSequence::add(Stage::commit, QStringLiteral("first"), [&]() -> QCoro::Task<> {
        seen << u"first"_qs;
        second.reset();
        late = QuitSequence::add(Stage::stopIntake, QStringLiteral("late"), [&]() -> QCoro::Task<> {
            auto turn = pause(20);
            co_await std::move(turn);
            seen << u"late"_qs;
        });
        co_return;
    });
    second = QuitSequence::add(Stage::commit, QStringLiteral("second"), [&]() -> QCoro::Task<> {
        seen << u"second"_qs;
        co_return;
    });
    auto settle = QuitSequence::add(Stage::settle, QStringLiteral("settle"), [&]() -> QCoro::Task<> {
        seen << u"settle"_qs;
        co_return;
    });
    const testsupport::QuitAsTheApp quit;
    quit();
    EXPECT_EQ(seen, (QStringList{u"first"_qs, u"late"_qs, u"settle"_qs}));
}

// Work posted to our workers during the quit is done before the loop ends: a job still running in
// teardown would find the application and Qt's shared pool gone.
TEST(QuitSequence, TheQuitWaitsForOurWorkersToRunDry) {
    std::atomic<bool> serialDone = false, sharedDone = false;
    tessaline::SerialExecutor executor(QStringLiteral("quit-test"));
    auto post = QuitSequence::add(Stage::release, QStringLiteral("post"), [&]() -> QCoro::Task<> {
        executor.post([&] {
            QThread::msleep(300);
            serialDone = true;
        });
        QThreadPool::globalInstance()->start([&] {
            QThread::msleep(300);
            sharedDone = true;
        });
        co_return;
    });
    const testsupport::QuitAsTheApp quit;
    quit();
    EXPECT_TRUE(serialDone);
    EXPECT_TRUE(sharedDone);
    executor.waitForIdle();
    QThreadPool::globalInstance()->waitForDone();
}

// A job whose result the quit does not need (a warm-up, a fold) does not hold it: a quit during one ends
// as soon as the long jobs, which may write what the user keeps, are done.
TEST(QuitSequence, TheQuitWaitsForLongJobsButNotForBackgroundOnes) {
    std::atomic<bool> started = false, release = false, written = false;
    tessaline::backgroundJobs().start([&] {
        started = true;
        for (int i = 0; i < 3000 && !release; ++i) QThread::msleep(10);
    });
    ASSERT_TRUE(testsupport::spinUntil([&] { return started.load(); }));
    tessaline::longJobs().start([&] {
        QThread::msleep(300);
        written = true;
    });
    QElapsedTimer took;
    took.start();
    {
        const testsupport::QuitAsTheApp quit;
        quit();
    }
    const qint64 elapsed = took.elapsed();
    release = true;
    tessaline::backgroundJobs().waitForDone();
    EXPECT_TRUE(written) << "the quit did not wait for a long job";
    EXPECT_LT(elapsed, QuitSequence::workersBound.count()) << "the quit waited for a background job";
}

// After the loop has ended, a nested loop waiting on a timer or a queued call (a blocking call's own loop)
// would wait for good: it returns at once instead. Bounded here by a watch that ends it from outside.
TEST(QuitSequence, ANestedLoopAfterTheLoopEndedReturns) {
    const std::function<void(QEventLoop&)> waits[] = {
        [](QEventLoop& loop) { QTimer::singleShot(10, &loop, &QEventLoop::quit); },
        [](QEventLoop& loop) { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); },
    };
    for (const auto& wait : waits) {
        const testsupport::QuitAsTheApp quit;
        quit();
        QEventLoop loop;
        wait(loop);
        std::atomic<bool> returned = false, ended = false;
        std::thread watch([&] {
            for (int i = 0; i < 500 && !returned; ++i) QThread::msleep(10);
            if (!returned) {
                ended = true;
                loop.exit(1);
            }
        });
        loop.exec();
        returned = true;
        watch.join();
        EXPECT_FALSE(ended) << "the nested loop waited for good";
    }
    // Once forgotten, loops run again.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] { loop.exit(7); });
    EXPECT_EQ(loop.exec(), 7);
}

// The application arms its alarm when a quit starts, whatever asked for it.
TEST(QuitSequence, TheStartOfAQuitIsToldOnce) {
    static QStringList told;
    told.clear();
    QuitSequence::setOnQuit([](const QString& why) { told << why; });
    {
        const testsupport::QuitAsTheApp forget;
        QTimer::singleShot(0, [] {
            QuitSequence::quit(QStringLiteral("first"));
            QuitSequence::quit(QStringLiteral("again"));
        });
        QCoreApplication::exec();
        QuitSequence::closeEventLoop();
    }
    QuitSequence::setOnQuit(nullptr);
    EXPECT_EQ(told, QStringList{u"first"_qs});
}

// A quit answered late (a signal that came while the main thread was making a window) has only what is left
// of its time: its stages share it, each its part, though never less than a fifth of its own bound.
TEST(QuitSequence, AQuitAnsweredLateSharesWhatIsLeftOfItsTime) {
    using std::chrono::milliseconds;
    const std::pair<milliseconds, double> shares[] = {
        {milliseconds(-500), 1.0}, {milliseconds(0), 1.0}, {QuitSequence::firstPhaseBound / 2, 0.5},
        {QuitSequence::firstPhaseBound, 0.2}, {milliseconds(60'000), 0.2},
    };
    for (const auto& [late, share] : shares)
        EXPECT_DOUBLE_EQ(QuitSequence::shareOfBounds(late), share) << late.count() << " ms late";

    auto hangs = QuitSequence::add(Stage::commit, QStringLiteral("hangs"), [&]() -> QCoro::Task<> {
        auto waiting = pause(20'000);
        co_await std::move(waiting);
    });
    const testsupport::QuitAsTheApp forget;
    QElapsedTimer took;
    took.start();
    QTimer::singleShot(0, [] {
        QuitSequence::quit(QStringLiteral("asked by a signal 6 s ago"),
                           std::chrono::steady_clock::now() - std::chrono::seconds(6));
    });
    QCoreApplication::exec();
    QuitSequence::closeEventLoop();
    // A fifth of the commit's 3 s; its full bound would be 3 s.
    EXPECT_LT(took.elapsed(), QuitSequence::commitBound.count() * 2 / 3) << "the late quit took its full time";
}

// Forgetting a quit forgets its time too, also in the loop it turns to clear the ended loop's exit: work
// that drains as that loop goes (a library folder's queued writes) is not cut by a quit that is over.
TEST(QuitSequence, AForgottenQuitLeavesNoDeadlineBehind) {
    std::optional<bool> seenForever;
    {
        QTimer::singleShot(0, [] { QuitSequence::quit(QStringLiteral("asked by the test")); });
        QCoreApplication::exec();
        QuitSequence::closeEventLoop();
        EXPECT_FALSE(QuitSequence::endBy().isForever());
        const QMetaObject::Connection seen = QObject::connect(
            QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
            [&seenForever] { seenForever = QuitSequence::endBy().isForever(); });
        QuitSequence::resetForTests();
        QObject::disconnect(seen);
    }
    ASSERT_TRUE(seenForever);
    EXPECT_TRUE(*seenForever) << "the forgotten quit's deadline still ran";
    EXPECT_TRUE(QuitSequence::endBy().isForever());
}
