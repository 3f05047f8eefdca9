#pragma once

#include <QThreadPool>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

namespace tessaline {

// A job for `runOnPool`: the callable behind a virtual call, so that callers do not instantiate
// QtConcurrent's machinery for every job type (it was a large share of their compile time).
class PoolJob {
public:
    virtual ~PoolJob() = default;
    virtual void run() = 0;
};

// Runs `job` on `pool`, destroys it there, and resumes the awaiting coroutine on its own thread;
// rethrows whatever the job threw.
QCoro::Task<> runJobOnPool(QThreadPool& pool, std::unique_ptr<PoolJob> job);

// Runs `fn` on `pool` and resumes the caller on its own thread with its value or its exception.
template <typename F, typename R = std::invoke_result_t<F>>
QCoro::Task<R> runOnPool(QThreadPool& pool, F fn) {
    if constexpr (std::is_void_v<R>) {
        struct Job final : PoolJob {
            explicit Job(F f) : fn(std::move(f)) {}
            void run() override { fn(); }
            F fn;
        };
        auto running = runJobOnPool(pool, std::make_unique<Job>(std::move(fn)));
        co_await std::move(running);
    } else {
        // Shared with the job: the value outlives this frame if the caller stops waiting.
        auto value = std::make_shared<std::optional<R>>();
        struct Job final : PoolJob {
            Job(F f, std::shared_ptr<std::optional<R>> v) : fn(std::move(f)), value(std::move(v)) {}
            void run() override { value->emplace(fn()); }
            F fn;
            std::shared_ptr<std::optional<R>> value;
        };
        auto running = runJobOnPool(pool, std::make_unique<Job>(std::move(fn), value));
        co_await std::move(running);
        co_return std::move(**value);
    }
}

}  // namespace tessaline
