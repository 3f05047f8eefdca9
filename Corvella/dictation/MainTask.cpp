#include "Corvella/dictation/MainTask.h"

#include "TessalineUtils/Logging.h"

Q_DECLARE_LOGGING_CATEGORY(lcMainTask)
CORVELLA_LOG(lcMainTask, "MainTask")

namespace corvella {

MainTask MainTask::start(Body body) {
    MainTask task;
    task.state_ = std::make_shared<State>();
    // The returned coroutine object may go: the frame lives on until the body ends.
    auto running = run(task.state_, std::move(body));
    return task;
}

QCoro::Task<> MainTask::run(std::shared_ptr<State> state, Body body) {
    try {
        auto work = body(state->token);
        co_await std::move(work);
    } catch (const tessaline::CancellationError&) {
    } catch (const std::exception& e) {
        qCWarning(lcMainTask, "a task ended with an error: %s", e.what());
    }
    state->done = true;
    auto waiters = std::move(state->waiters);
    state->waiters.clear();
    for (auto h : waiters) h.resume();
}

QCoro::Task<> MainTask::finished() const {
    if (!state_ || state_->done) co_return;
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
    Awaiter awaiter{state_};
    co_await awaiter;
}

}  // namespace corvella
