#pragma once

#include "TessalineUtils/Clock.h"

#include <QUuid>
#include <coroutine>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace corvella {

// The one door to the on-device recogniser: one holder at a time, handed straight to the next waiter,
// interactive before background, first come first served within a priority. Main thread.
class AsrGate {
public:
    enum class Priority { background = 0, interactive = 1 };
    static std::optional<Priority> priorityFromRawValue(int raw);

    explicit AsrGate(tessaline::Clock& clock = tessaline::Clock::system());
    AsrGate(const AsrGate&) = delete;
    AsrGate& operator=(const AsrGate&) = delete;

    static AsrGate& shared();

    // Returns once the caller holds the gate; pair every acquire with exactly one release.
    QCoro::Task<> acquire(Priority priority);
    void release();
    // Takes a free gate with nobody waiting, without queueing (the preview's way in).
    bool tryTakeIfIdle();

    bool isBusy() const { return isBusy_; }
    bool hasWaiters() const { return !waiting_.empty(); }
    // Priorities of the queue, in hand-over order.
    std::vector<Priority> waitingPriorities() const;

private:
    struct Waiter {
        QUuid id;
        Priority priority;
        std::coroutine_handle<> resume;
    };
    struct Enqueue;

    tessaline::Clock& clock_;
    bool isBusy_ = false;
    std::vector<Waiter> waiting_;
};

}  // namespace corvella
