#pragma once

#include "TessalineUtils/Cancellation.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

namespace corvella {

// A main-thread task that others can cancel and wait for. The body starts at once and runs up to
// its first suspension inside `start`; dropping the handle neither cancels nor stops it.
class MainTask {
public:
    using Body = std::function<QCoro::Task<>(tessaline::CancellationToken)>;

    MainTask() = default;
    static MainTask start(Body body);

    bool isValid() const { return state_ != nullptr; }
    bool isDone() const { return state_ && state_->done; }
    bool isCancelled() const { return state_ && state_->token.isCancelled(); }
    void cancel() const {
        if (state_) state_->token.cancel();
    }
    // Resumes once the body has ended (at once when it already has); never throws.
    QCoro::Task<> finished() const;

    bool operator==(const MainTask& other) const { return state_ == other.state_; }

private:
    struct State {
        tessaline::CancellationToken token = tessaline::CancellationToken::make();
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };
    static QCoro::Task<> run(std::shared_ptr<State> state, Body body);
    std::shared_ptr<State> state_;
};

}  // namespace corvella
