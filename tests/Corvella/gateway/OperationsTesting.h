#pragma once

#include "Corvella/gateway/RemoteOperations.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>

namespace gatewaytest {

// The message a library refusal carries; empty when `call` is accepted.
inline QString refusalOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const corvella::gateway::LibraryError& e) {
        return e.message();
    }
    return {};
}

// Operations performed over a temporary library.
class OperationsTest : public ::testing::Test {
protected:
    corvella::gateway::JSONValue run(const QString& name,
                                     const corvella::gateway::JSONValue& args = corvella::gateway::JSONValue::object({})) {
        return testsupport::await(ops.perform(name, args, {}));
    }
    QString refusal(const QString& name, const corvella::gateway::JSONValue& args) {
        return refusalOf([&] { run(name, args); });
    }
    QTemporaryDir tmp;
    corvella::gateway::RemoteOperations ops;
};

}  // namespace gatewaytest
