#pragma once

#include <QMetaObject>
#include <QObject>
#include <coroutine>
#include <utility>

namespace corvella {

// A one-shot event a coroutine can wait for. Waiters resume from the event loop, never inside
// the code that fires, so the firing coroutine always finishes first.
class OneShotEvent {
public:
    explicit OneShotEvent(QObject* context) : context_(context) {}
    void fire() {
        if (fired_) return;
        fired_ = true;
        if (waiter_) {
            auto h = std::exchange(waiter_, {});
            QMetaObject::invokeMethod(
                context_, [h] { h.resume(); }, Qt::QueuedConnection);
        }
    }
    bool fired() const { return fired_; }
    auto operator co_await() {
        struct Awaiter {
            OneShotEvent& event;
            bool await_ready() const { return event.fired_; }
            void await_suspend(std::coroutine_handle<> h) { event.waiter_ = h; }
            void await_resume() const {}
        };
        return Awaiter{*this};
    }

private:
    QObject* context_;
    bool fired_ = false;
    std::coroutine_handle<> waiter_;
};

}  // namespace corvella
