#include "TessalineUtils/Clock.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <ctime>

namespace tessaline {

namespace {
Duration readClock(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}
} // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

QCoro::Task<> Clock::sleep(Duration delay, CancellationToken token) {
    token.throwIfCancelled();
    struct Awaiter {
        Clock* clock;
        Duration delay;
        CancellationToken token;
        TimerHandle handle{};
        std::shared_ptr<std::atomic<bool>> resumed = std::make_shared<std::atomic<bool>>(false);
        QObject* context = nullptr;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            auto once = resumed;
            auto resume = [h, once] {
                if (!once->exchange(true)) h.resume();
            };
            handle = clock->schedule(delay, context, resume);
            auto timer = handle;
            token.onCancel([timer, resume, ctx = QPointer<QObject>(context)] {
                timer.cancel();
                if (ctx)
                    QMetaObject::invokeMethod(ctx, resume, Qt::QueuedConnection);
                else
                    resume();
            });
        }
        void await_resume() const {}
    };
    // A private context object keeps the resumption on this coroutine's thread.
    QObject context;
    // A named awaiter: g++ 12 destroys temporaries inside a co_await expression twice.
    Awaiter awaiter{this, delay, token, {}, std::make_shared<std::atomic<bool>>(false), &context};
    co_await awaiter;
    token.throwIfCancelled();
}

QDateTime SystemClock::now() const { return QDateTime::currentDateTimeUtc(); }
Duration SystemClock::monotonic() const { return readClock(CLOCK_MONOTONIC); }
Duration SystemClock::continuous() const { return readClock(CLOCK_BOOTTIME); }

TimerHandle SystemClock::schedule(Duration delay, QObject* context, std::function<void()> fn) {
    TimerHandle handle;
    auto cancelled = handle.cancelled_;
    auto fired = handle.fired_;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Duration::zero()));
    QObject* target = context ? context : QCoreApplication::instance();
    auto arm = [ms, cancelled, fired, fn = std::move(fn), target, hasContext = context != nullptr]() mutable {
        QTimer::singleShot(ms, Qt::PreciseTimer, target, [cancelled, fired, fn = std::move(fn)] {
            if (*cancelled) return;
            *fired = true;
            fn();
        });
        (void)hasContext;
    };
    if (target && target->thread() != QThread::currentThread())
        QMetaObject::invokeMethod(target, std::move(arm), Qt::QueuedConnection);
    else
        arm();
    return handle;
}

ManualClock::ManualClock(QDateTime start) : wall_(std::move(start)) {}

QDateTime ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return wall_;
}
Duration ManualClock::monotonic() const {
    std::lock_guard lock(mutex_);
    return mono_;
}
Duration ManualClock::continuous() const {
    std::lock_guard lock(mutex_);
    return cont_;
}

TimerHandle ManualClock::schedule(Duration delay, QObject* context, std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    TimerHandle handle;
    timers_.emplace(cont_ + std::max(delay, Duration::zero()),
                    Pending{QPointer<QObject>(context), context != nullptr, std::move(fn), handle});
    return handle;
}

void ManualClock::advance(Duration by) {
    Duration target;
    {
        std::lock_guard lock(mutex_);
        target = cont_ + by;
    }
    for (;;) {
        Pending next;
        {
            std::lock_guard lock(mutex_);
            auto it = timers_.begin();
            if (it == timers_.end() || it->first > target) break;
            auto step = it->first - cont_;
            cont_ += step;
            mono_ += step;
            wall_ = wall_.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(step).count());
            next = std::move(it->second);
            timers_.erase(it);
        }
        if (*next.handle.cancelled_) continue;
        if (next.hasContext && !next.context) continue;
        *next.handle.fired_ = true;
        next.fn();
    }
    std::lock_guard lock(mutex_);
    auto rest = target - cont_;
    cont_ += rest;
    mono_ += rest;
    wall_ = wall_.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(rest).count());
}

void ManualClock::sleepSystem(Duration by) {
    std::lock_guard lock(mutex_);
    cont_ += by;
    wall_ = wall_.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(by).count());
}

void ManualClock::setNow(const QDateTime& wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

int ManualClock::pendingTimers() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (auto& [due, p] : timers_)
        if (!*p.handle.cancelled_ && (!p.hasContext || p.context)) ++n;
    return n;
}

} // namespace tessaline
