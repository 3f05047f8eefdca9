#pragma once

#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <type_traits>
#include <variant>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace tessaline {

// The executor of an actor-like object: work runs one job at a time, in submission order,
// on one private thread. `run` resumes the awaiting coroutine on its own thread and
// rethrows whatever the job threw.
class SerialExecutor {
public:
    explicit SerialExecutor(const QString& name);
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    template <typename F>
    auto run(F fn) -> QCoro::Task<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        if constexpr (std::is_void_v<R>) {
            auto future = QtConcurrent::run(&pool_, [fn = std::move(fn)]() mutable -> std::exception_ptr {
                try {
                    fn();
                    return nullptr;
                } catch (...) {
                    return std::current_exception();
                }
            });
            std::exception_ptr error = co_await future;
            if (error) std::rethrow_exception(error);
        } else {
            using Outcome = std::variant<std::exception_ptr, R>;
            auto future = QtConcurrent::run(&pool_, [fn = std::move(fn)]() mutable -> Outcome {
                try {
                    return Outcome(std::in_place_index<1>, fn());
                } catch (...) {
                    return Outcome(std::in_place_index<0>, std::current_exception());
                }
            });
            Outcome outcome = co_await future;
            if (outcome.index() == 0) std::rethrow_exception(std::get<0>(outcome));
            co_return std::move(std::get<1>(outcome));
        }
    }

    // Fire and forget; exceptions are the job's own business.
    template <typename F>
    void post(F fn) {
        pool_.start(std::move(fn));
    }

    // Blocks until every submitted job has finished (tests and shutdown).
    void waitForIdle() { pool_.waitForDone(); }
    bool isCurrentThread() const;

private:
    QThreadPool pool_;
};

} // namespace tessaline
