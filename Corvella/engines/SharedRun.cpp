#include "Corvella/engines/SharedRun.h"

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

namespace corvella {

struct SharedRun::Turn {
    QPromise<void> promise;
    std::exception_ptr failure;
};

SharedRun::SharedRun() = default;
SharedRun::~SharedRun() = default;

QCoro::Task<> SharedRun::run(std::function<QCoro::Task<>()> work) {
    if (const std::shared_ptr<Turn> joined = turn_) {
        QFuture<void> ended = joined->promise.future();
        co_await ended;
        if (joined->failure) std::rethrow_exception(joined->failure);
        co_return;
    }
    const auto turn = std::make_shared<Turn>();
    turn->promise.start();
    turn_ = turn;
    try {
        auto working = work();
        co_await std::move(working);
    } catch (...) {
        turn->failure = std::current_exception();
    }
    if (turn_ == turn) turn_.reset();
    turn->promise.finish();
    if (turn->failure) std::rethrow_exception(turn->failure);
}

}  // namespace corvella
