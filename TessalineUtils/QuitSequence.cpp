#include "TessalineUtils/QuitSequence.h"

#include "TessalineUtils/Logging.h"
#include "TessalineUtils/LongJobs.h"
#include "TessalineUtils/SerialExecutor.h"
#include "TessalineUtils/TimerWaits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <vector>

#include <qcoro/qcorosignal.h>

TESSALINE_LOG(lcQuitSequence, "Quit")

namespace tessaline::QuitSequence {

struct Registration::Entry {
    Stage stage;
    QString name;
    Step step;
};

namespace {

// Main thread only.
std::vector<std::weak_ptr<Registration::Entry>>& entries() {
    static std::vector<std::weak_ptr<Registration::Entry>> all;
    return all;
}
bool started = false;
std::atomic<bool> quitting{false};
QPointer<QObject> loopClosed;
void (*toldOfQuit)(const QString&) = nullptr;

// One stage's steps under way; the timer fires at once when the last one is done, or at the bound.
struct StageRun {
    QPointer<QTimer> wake;
    QStringList unfinished;
};

// The stage under way while the steps run, which a step added late joins; none before and after.
std::optional<Stage> stageUnderWay;
std::shared_ptr<StageRun> stageRun;
bool stepsDone = false;
QDeadlineTimer quitEndsBy(QDeadlineTimer::Forever);

QCoro::Task<> runStep(std::weak_ptr<Registration::Entry> weak, QString name, std::shared_ptr<StageRun> run) {
    // Taken only now: an earlier step may have destroyed this step's owner. Held while the step runs, for
    // a lambda coroutine keeps its captures in the entry.
    if (const std::shared_ptr<Registration::Entry> entry = weak.lock()) {
        try {
            auto stepping = entry->step();
            co_await std::move(stepping);
        } catch (const std::exception& e) {
            qCWarning(lcQuitSequence, "%s failed while quitting: %s", qUtf8Printable(name), e.what());
        } catch (...) {
            qCWarning(lcQuitSequence, "%s failed while quitting", qUtf8Printable(name));
        }
    }
    run->unfinished.removeOne(name);
    if (run->unfinished.isEmpty() && run->wake) run->wake->start(0);
}

// What of ours still runs or waits on a worker thread. An idle pool keeps its threads: asking it to wait
// for nothing would end them, and an executor's thread-local state with them. Our background jobs are not
// waited for: the quit needs nothing they make (LongJobs.h).
QStringList busyWorkers() {
    QStringList busy = SerialExecutor::awaitedByTheQuit();
    if (QThreadPool::globalInstance()->activeThreadCount() > 0) busy << QStringLiteral("the shared thread pool");
    if (longJobs().activeThreadCount() > 0) busy << longJobs().objectName();
    return busy;
}

// Waits until the run's steps are done or the deadline; a step added meanwhile is waited for too.
QCoro::Task<> awaitStage(std::shared_ptr<StageRun> run, QDeadlineTimer deadline) {
    QTimer wake;
    wake.setSingleShot(true);
    run->wake = &wake;
    while (!run->unfinished.isEmpty() && !deadline.hasExpired()) {
        wake.start(std::chrono::milliseconds(deadline.remainingTime()));
        auto woken = nextTimeout(wake);
        co_await std::move(woken);
    }
    if (!run->unfinished.isEmpty())
        qCWarning(lcQuitSequence, "quitting without waiting longer for: %s",
                  qUtf8Printable(run->unfinished.join(u", ")));
}

// After the event loop: what is still posted or timed for the main thread would run into teardown.
class ClosedLoop final : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Timer && type != QEvent::MetaCall) return false;
        if (receiver->thread() != thread()) return false;
        if (!told_) {
            told_ = true;
            qCWarning(lcQuitSequence, "dropped work left for the event loop after it ended (%s to a %s)",
                      type == QEvent::Timer ? "a timer" : "a queued call", receiver->metaObject()->className());
        }
        return true;
    }

private:
    bool told_ = false;
};

}  // namespace

Registration::Registration(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
Registration::Registration(Registration&&) noexcept = default;
Registration& Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        Registration gone(std::move(*this));
        entry_ = std::move(other.entry_);
    }
    return *this;
}

Registration::~Registration() {
    if (!entry_) return;
    std::erase_if(entries(), [this](const std::weak_ptr<Entry>& e) {
        const auto held = e.lock();
        return !held || held == entry_;
    });
}

Registration add(Stage stage, QString name, Step step) {
    auto entry = std::make_shared<Registration::Entry>(Registration::Entry{stage, name, std::move(step)});
    entries().push_back(entry);
    if (stageUnderWay && stage <= *stageUnderWay) {
        // Its stage has begun or passed: it joins the stage under way, on the next turn, once its owner
        // is made.
        stageRun->unfinished << name;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak = std::weak_ptr(entry), name, run = stageRun] {
                auto stepping = runStep(weak, name, run);
                Q_UNUSED(stepping);
            },
            Qt::QueuedConnection);
    } else if (stepsDone) {
        qCWarning(lcQuitSequence, "%s was added after the quit's steps ran and does not run", qUtf8Printable(name));
    }
    return Registration(std::move(entry));
}

bool isQuitting() {
    return quitting.load();
}

double shareOfBounds(std::chrono::milliseconds late) {
    const double left = double((firstPhaseBound - late).count()) / double(firstPhaseBound.count());
    return std::clamp(left, 0.2, 1.0);
}

namespace {
std::chrono::milliseconds scaled(std::chrono::milliseconds bound, double share) {
    return std::chrono::milliseconds(std::llround(double(bound.count()) * share));
}
}  // namespace

QCoro::Task<> prepareToQuit(std::chrono::steady_clock::time_point askedAt) {
    quitting.store(true);
    QElapsedTimer elapsed;
    elapsed.start();
    const auto late =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - askedAt);
    const double share = shareOfBounds(late);
    if (share < 1.0)
        qCInfo(lcQuitSequence, "the quit was asked %lld ms before it could start; its stages get %d%% of their time",
               static_cast<long long>(late.count()), int(std::lround(share * 100)));
    const QDeadlineTimer committed(scaled(commitBound, share));
    for (const Stage stage : {Stage::stopIntake, Stage::commit, Stage::settle, Stage::release}) {
        auto run = std::make_shared<StageRun>();
        stageUnderWay = stage;
        stageRun = run;
        std::vector<std::pair<std::weak_ptr<Registration::Entry>, QString>> due;
        for (const auto& weak : entries())
            if (auto entry = weak.lock(); entry && entry->stage == stage) {
                run->unfinished << entry->name;
                due.emplace_back(weak, entry->name);
            }
        for (const auto& [weak, name] : due) {
            auto stepping = runStep(weak, name, run);
            Q_UNUSED(stepping);
        }
        const QDeadlineTimer deadline = stage == Stage::settle    ? QDeadlineTimer(scaled(settleBound, share))
                                        : stage == Stage::release ? QDeadlineTimer(scaled(releaseBound, share))
                                                                  : committed;
        auto waiting = awaitStage(run, deadline);
        co_await std::move(waiting);
    }
    stageUnderWay.reset();
    stageRun.reset();
    stepsDone = true;
    // Our workers' queues run dry before the loop ends: a job ending later would wait on, or resume into,
    // what teardown destroys (Qt's shared pool goes with the application object). Waited for without
    // turning the loop, so that nothing on this thread (a transcription, a save) goes on past the steps.
    const QDeadlineTimer drained(scaled(workersBound, share));
    QStringList busy = busyWorkers();
    while (!busy.isEmpty() && !drained.hasExpired()) {
        QThread::msleep(5);
        busy = busyWorkers();
    }
    if (!busy.isEmpty())
        qCWarning(lcQuitSequence, "quitting with workers still busy: %s", qUtf8Printable(busy.join(u", ")));
    qCInfo(lcQuitSequence, "ready to quit after %lld ms", static_cast<long long>(elapsed.elapsed()));
}

void quit(const QString& why, std::chrono::steady_clock::time_point askedAt) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [why, askedAt] { quit(why, askedAt); }, Qt::QueuedConnection);
        return;
    }
    if (started) {
        qCInfo(lcQuitSequence, "already quitting; also %s", qUtf8Printable(why));
        return;
    }
    started = true;
    quitEndsBy = QDeadlineTimer(askedAt + firstPhaseBound + teardownBound);
    qCInfo(lcQuitSequence, "quitting: %s", qUtf8Printable(why));
    if (toldOfQuit) toldOfQuit(why);
    // Taken as a parameter, which the coroutine keeps: a lambda's captures go with the lambda.
    auto quitting = [](std::chrono::steady_clock::time_point asked) -> QCoro::Task<> {
        auto preparing = prepareToQuit(asked);
        co_await std::move(preparing);
        QCoreApplication::quit();
    }(askedAt);
    Q_UNUSED(quitting);
}

QDeadlineTimer endBy() {
    return quitEndsBy;
}

void setOnQuit(void (*told)(const QString& why)) {
    toldOfQuit = told;
}

void closeEventLoop() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    quitting.store(true);
    if (loopClosed) return;
    // What a nested loop would wait for (a timer, a queued call, a reply) is dropped from now on: told
    // that its thread exits, every later QEventLoop::exec on it returns at once.
    app->thread()->exit(0);
    auto* filter = new ClosedLoop;
    // Goes with the application.
    filter->setParent(app);
    app->installEventFilter(filter);
    loopClosed = filter;
}

void resetForTests() {
    QCoreApplication* app = QCoreApplication::instance();
    // Before the loop below, whose end drains the folders again: the quit's time is over with the quit.
    quitEndsBy = QDeadlineTimer(QDeadlineTimer::Forever);
    if (loopClosed && app) {
        delete loopClosed.data();
        // The application's loop clears the exit that closing asked of the thread.
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
        QCoreApplication::exec();
    }
    started = false;
    stepsDone = false;
    quitting.store(false);
}

}  // namespace tessaline::QuitSequence
