#include "Corvella/engines/WarmUpHold.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <utility>

namespace corvella {

// Plain members only: g++ 12 may destroy a co_await operand with a destructor twice.
struct WarmUpHold::Enqueue {
    WarmUpHold* hold;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { hold->waiting_.push_back(handle); }
    void await_resume() const noexcept {}
};

WarmUpHold& WarmUpHold::shared() {
    static WarmUpHold hold;
    return hold;
}

void WarmUpHold::hold() {
    held_ = true;
}

void WarmUpHold::release() {
    held_ = false;
    // Resumed from the event loop, not inside the caller's turn.
    for (const std::coroutine_handle<> waiting : std::exchange(waiting_, {}))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<> WarmUpHold::wait() {
    if (!held_) co_return;
    co_await Enqueue{this};
}

}  // namespace corvella
