#include "TessalineUtils/QuitSequence.h"
#include "support/QuitAsTheApp.h"
#include "support/TestSupport.h"
#include "TessalineUtils/TimerWaits.h"

#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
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
