#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <memory>

namespace tessaline {

// Waits on a timer from a coroutine. QCoro's signal awaiter binds QTimer's private-signal tag to a null
// reference, undefined behaviour that the sanitizer builds stop on; these connect a slot that takes
// nothing. Name the awaiter, then await it moved (`auto turn = sleepFor(…); co_await std::move(turn);`),
// as the tasks are.

// Resumes at the timer's next timeout. A frame that goes first leaves the timer unconnected.
class TimeoutWait {
public:
    explicit TimeoutWait(QTimer& timer) : timer_(&timer) {}
    TimeoutWait(TimeoutWait&&) = default;
    TimeoutWait& operator=(TimeoutWait&&) = delete;
    ~TimeoutWait() { QObject::disconnect(resume_); }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        resume_ = QObject::connect(timer_, &QTimer::timeout, timer_, [waiting] { waiting.resume(); },
                                   Qt::SingleShotConnection);
    }
    void await_resume() const noexcept {}

private:
    QTimer* timer_;
    QMetaObject::Connection resume_;
};

inline TimeoutWait nextTimeout(QTimer& timer) {
    return TimeoutWait(timer);
}

// Resumes after `delay`, from this thread's event loop (0: its next turn). The timer is the awaiter's
// own, so a frame destroyed while waiting takes it along.
class SleepWait {
public:
    explicit SleepWait(std::chrono::milliseconds delay) : timer_(std::make_unique<QTimer>()) {
        timer_->setSingleShot(true);
        timer_->setInterval(delay);
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [waiting] { waiting.resume(); });
        timer_->start();
    }
    void await_resume() const noexcept {}

private:
    std::unique_ptr<QTimer> timer_;
};

inline SleepWait sleepFor(std::chrono::milliseconds delay) {
    return SleepWait(delay);
}

}  // namespace tessaline
