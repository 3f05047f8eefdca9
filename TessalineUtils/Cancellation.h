#pragma once

#include "TessalineUtils/Error.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tessaline {

// A cancellation flag shared between the owner of a long task and the task itself.
// Copies share state; a default-constructed token can never be cancelled.
class CancellationToken {
public:
    CancellationToken() = default;
    static CancellationToken make() {
        CancellationToken t;
        t.state_ = std::make_shared<State>();
        return t;
    }

    void cancel() const {
        if (!state_) return;
        std::vector<std::function<void()>> handlers;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->cancelled.exchange(true)) return;
            handlers.swap(state_->handlers);
        }
        for (auto& h : handlers) h();
    }
    bool isCancelled() const { return state_ && state_->cancelled.load(); }
    void throwIfCancelled() const {
        if (isCancelled()) throw CancellationError();
    }
    // Runs `handler` once on cancellation (at once, if already cancelled).
    void onCancel(std::function<void()> handler) const {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->cancelled.load()) {
                state_->handlers.push_back(std::move(handler));
                return;
            }
        }
        handler();
    }

private:
    struct State {
        std::atomic<bool> cancelled{false};
        std::mutex mutex;
        std::vector<std::function<void()>> handlers;
    };
    std::shared_ptr<State> state_;
};

} // namespace tessaline
