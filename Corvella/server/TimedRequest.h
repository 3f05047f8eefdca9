#pragma once

#include "Corvella/server/EnhancementClient.h"
#include "Corvella/server/OneShotEvent.h"
#include "TessalineUtils/Cancellation.h"
#include "TessalineUtils/Clock.h"

#include <QObject>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace corvella {

// Runs `operation` against a time limit on `clock`; whichever ends first decides and the other is
// cancelled. Answers the operation's value or the error it threw; running out of time is the client's
// `timedOut` error. An answer that arrives after the limit is dropped.
template <typename T>
QCoro::Task<std::expected<T, std::exception_ptr>> raceAgainstLimit(
    tessaline::Clock& clock, tessaline::Duration limit,
    std::function<QCoro::Task<T>(tessaline::CancellationToken)> operation) {
    struct Race {
        QObject context;
        OneShotEvent decided{&context};
        bool callEnded = false;
        std::optional<T> value;
        std::exception_ptr error;
        void offer(std::optional<T> v, std::exception_ptr e) {
            if (decided.fired()) return;
            value = std::move(v);
            error = e;
            decided.fire();
        }
    };
    auto race = std::make_shared<Race>();
    const tessaline::CancellationToken token = tessaline::CancellationToken::make();
    auto call = [](std::shared_ptr<Race> race, std::function<QCoro::Task<T>(tessaline::CancellationToken)> operation,
                   tessaline::CancellationToken token) -> QCoro::Task<> {
        try {
            auto running = operation(token);
            T value = co_await std::move(running);
            race->offer(std::move(value), nullptr);
        } catch (...) {
            race->offer(std::nullopt, std::current_exception());
        }
        race->callEnded = true;
    };
    auto running = call(race, std::move(operation), token);
    const tessaline::TimerHandle timer = clock.schedule(limit, &race->context, [race] {
        race->offer(std::nullopt,
                    std::make_exception_ptr(EnhancementClient::ClientError(EnhancementClient::ErrorKind::timedOut)));
    });
    co_await race->decided;
    timer.cancel();
    if (!race->callEnded) token.cancel();
    if (race->value) co_return std::move(*race->value);
    co_return std::unexpected(race->error);
}

}  // namespace corvella
