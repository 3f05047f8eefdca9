#include "Corvella/diagnostics/MainThreadWatchdog.h"

#include "TessalineErrors/LogFormats.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <fstream>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcMainThreadWatchdog, "com.corvella.MainThreadWatchdog")

namespace corvella {

using namespace std::chrono_literals;

namespace {
// The thread's schedstat: nanoseconds on a core, then nanoseconds runnable on a run queue, not running.
std::optional<MainThreadWatchdog::ThreadTimes> mainThreadTimes() {
    static const std::string path = "/proc/self/task/" + std::to_string(::getpid()) + "/schedstat";
    std::ifstream in(path);
    unsigned long long onCore = 0, waiting = 0;
    if (!(in >> onCore >> waiting)) return std::nullopt;
    return MainThreadWatchdog::ThreadTimes{std::chrono::nanoseconds(onCore), std::chrono::nanoseconds(waiting)};
}
} // namespace

MainThreadWatchdog::MainThreadWatchdog(tessaline::Clock& clock, QObject* mainContext, Log log,
                                       tessaline::Duration limit, ThreadClock threadClock)
    : clock_(clock), limit_(limit), tick_(std::min<tessaline::Duration>(1s, limit / 4)), mainContext_(mainContext),
      log_(std::move(log)), threadClock_(std::move(threadClock)) {
    if (!log_) log_ = [](const QString& line) { qCCritical(lcMainThreadWatchdog).noquote() << line; };
}

MainThreadWatchdog::ThreadTimes MainThreadWatchdog::threadTimes() const {
    return threadClock_ ? threadClock_().value_or(ThreadTimes{}) : ThreadTimes{};
}

MainThreadWatchdog::~MainThreadWatchdog() {
    QObject::disconnect(stopAtQuit_);
    stop();
}

MainThreadWatchdog& MainThreadWatchdog::shared() {
    const int limitMs = qEnvironmentVariableIntValue("CORVELLA_MAIN_STALL_LIMIT_MS");
    static auto* watchdog =
        new MainThreadWatchdog(tessaline::Clock::system(), QCoreApplication::instance(), {},
                               limitMs > 0 ? tessaline::Duration(std::chrono::milliseconds(limitMs)) : 2s,
                               mainThreadTimes);
    return *watchdog;
}

void MainThreadWatchdog::start() {
    if (thread_) return;
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("main-watchdog"));
    timerContext_ = new QObject;
    timerContext_->moveToThread(thread_.get());
    QObject::connect(thread_.get(), &QThread::finished, timerContext_, &QObject::deleteLater);
    thread_->start(QThread::LowPriority);
    if (QCoreApplication* app = QCoreApplication::instance())
        stopAtQuit_ = QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { stop(); });
    scheduleNext();
}

void MainThreadWatchdog::stop() {
    if (!thread_) return;
    thread_->quit();
    thread_->wait();
    thread_.reset();
    timerContext_ = nullptr;
}

void MainThreadWatchdog::scheduleNext() {
    clock_.schedule(tick_, timerContext_, [this] {
        tick();
        scheduleNext();
    });
}

void MainThreadWatchdog::tick() {
    const auto now = clock_.monotonic();  // stops while the machine sleeps
    const ThreadTimes times = threadTimes();
    std::optional<tessaline::Duration> stalledFor;
    ThreadTimes during;
    {
        std::lock_guard lock(mutex_);
        if (!pending_.sentAt) {
            pending_.sentAt = now;
            pending_.timesAtSend = times;
            if (mainContext_) QMetaObject::invokeMethod(mainContext_, [this] { answer(); }, Qt::QueuedConnection);
        } else if (!pending_.reported) {
            const auto sinceSend = now - *pending_.sentAt;
            const auto share = [&](tessaline::Duration later, tessaline::Duration earlier) {
                return std::clamp(later - earlier, tessaline::Duration::zero(), sinceSend);
            };
            const ThreadTimes spent{share(times.onCore, pending_.timesAtSend.onCore),
                                    share(times.waitingForCore, pending_.timesAtSend.waitingForCore)};
            if (sinceSend - spent.waitingForCore >= limit_) {
                pending_.reported = true;
                stalledFor = sinceSend;
                during = spent;
            }
        }
    }
    if (stalledFor) {
        QString line = QStringLiteral("main thread stalled: no answer for %1").arg(tessaline::formatLogDuration(*stalledFor));
        if (threadClock_)
            line += QStringLiteral(" (%1 of it on a core, %2 waiting for one)")
                        .arg(tessaline::formatLogDuration(during.onCore), tessaline::formatLogDuration(during.waitingForCore));
        log_(line);
        if (hooks_.noticed) hooks_.noticed();
    }
}

void MainThreadWatchdog::answer() {
    const auto now = clock_.monotonic();
    std::optional<tessaline::Duration> endedAfter;
    {
        std::lock_guard lock(mutex_);
        if (pending_.reported && pending_.sentAt) endedAfter = now - *pending_.sentAt;
        pending_ = {};
    }
    if (endedAfter) {
        log_(QStringLiteral("main thread stall ended after %1").arg(tessaline::formatLogDuration(*endedAfter)));
        if (hooks_.ended) hooks_.ended(*endedAfter);
    }
}

} // namespace corvella
