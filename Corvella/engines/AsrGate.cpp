#include "Corvella/engines/AsrGate.h"

#include "Corvella/engines/EnginesLog.h"

#include "TessalineErrors/LogFormats.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace corvella {

// Plain members only: g++ 12 may destroy a co_await operand with a destructor twice.
struct AsrGate::Enqueue {
    AsrGate* gate;
    Priority priority;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        auto& queue = gate->waiting_;
        auto at = std::find_if(queue.begin(), queue.end(), [this](const Waiter& w) {
            return static_cast<int>(w.priority) < static_cast<int>(priority);
        });
        queue.insert(at, Waiter{QUuid::createUuid(), priority, handle});
    }
    void await_resume() const noexcept {}
};

std::optional<AsrGate::Priority> AsrGate::priorityFromRawValue(int raw) {
    switch (raw) {
        case 0:
            return Priority::background;
        case 1:
            return Priority::interactive;
        default:
            return std::nullopt;
    }
}

AsrGate::AsrGate(tessaline::Clock& clock) : clock_(clock) {}

AsrGate& AsrGate::shared() {
    static AsrGate gate;
    return gate;
}

QCoro::Task<> AsrGate::acquire(Priority priority) {
    if (!isBusy_) {
        isBusy_ = true;
        co_return;
    }
    const tessaline::Duration start = clock_.continuous();
    co_await Enqueue{this, priority};
    qCInfo(lcAsrGate, "waited %s for the recogniser",
           qUtf8Printable(tessaline::formatLogDuration(clock_.continuous() - start)));
}

void AsrGate::release() {
    if (waiting_.empty()) {
        isBusy_ = false;
        return;
    }
    // The gate stays busy: it passes from hand to hand, so no newcomer takes it in between. The
    // waiter resumes from the event loop, not inside its predecessor's release.
    const std::coroutine_handle<> next = waiting_.front().resume;
    waiting_.erase(waiting_.begin());
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
}

bool AsrGate::tryTakeIfIdle() {
    if (isBusy_ || !waiting_.empty()) return false;
    isBusy_ = true;
    return true;
}

std::vector<AsrGate::Priority> AsrGate::waitingPriorities() const {
    std::vector<Priority> out;
    for (const auto& w : waiting_) out.push_back(w.priority);
    return out;
}

}  // namespace corvella
