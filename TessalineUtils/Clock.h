#pragma once

#include "TessalineUtils/Cancellation.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <chrono>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <qcoro/qcorotask.h>

namespace tessaline {

using Duration = std::chrono::nanoseconds;

// A scheduled callback; cancelling it (or dropping every copy after cancel) keeps it from running.
class TimerHandle {
public:
    TimerHandle() = default;
    void cancel() const {
        if (cancelled_) *cancelled_ = true;
    }
    bool isActive() const { return cancelled_ && !*cancelled_ && !*fired_; }

private:
    friend class SystemClock;
    friend class ManualClock;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> fired_ = std::make_shared<std::atomic<bool>>(false);
};

// Injectable time source. Production code takes a Clock& (usually Clock::system());
// tests pass a ManualClock so that no test sleeps for real.
class Clock {
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;        // wall clock, UTC
    virtual Duration monotonic() const = 0;   // stops while suspended
    virtual Duration continuous() const = 0;  // keeps counting across suspend (CLOCK_BOOTTIME)

    // Runs `fn` on `context`'s thread once `delay` has passed, unless cancelled or `context` is gone.
    virtual TimerHandle schedule(Duration delay, QObject* context, std::function<void()> fn) = 0;

    // Suspends the calling coroutine; throws CancellationError when the token fires first.
    QCoro::Task<> sleep(Duration delay, CancellationToken token = {});

    static Clock& system();
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    Duration monotonic() const override;
    Duration continuous() const override;
    TimerHandle schedule(Duration delay, QObject* context, std::function<void()> fn) override;
};

// Time moves only when a test calls advance(); due callbacks run in due order, each seeing its own due time.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC));

    QDateTime now() const override;
    Duration monotonic() const override;
    Duration continuous() const override;
    TimerHandle schedule(Duration delay, QObject* context, std::function<void()> fn) override;

    void advance(Duration by);
    // Moves wall and continuous time but not monotonic time, as a sleep does.
    void sleepSystem(Duration by);
    void setNow(const QDateTime& wall);
    int pendingTimers() const;

private:
    struct Pending {
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> fn;
        TimerHandle handle;
    };
    mutable std::recursive_mutex mutex_;
    QDateTime wall_;
    Duration mono_{Duration::zero()};
    Duration cont_{Duration::zero()};
    std::multimap<Duration, Pending> timers_;  // keyed by continuous due time
};

} // namespace tessaline
