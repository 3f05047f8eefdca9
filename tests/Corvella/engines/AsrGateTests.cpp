#include "Corvella/engines/AsrGate.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;
using P = AsrGate::Priority;

namespace {

// A user that takes the gate, notes when it got it and releases on request.
QCoro::Task<> user(AsrGate& gate, P priority, QString name, QStringList& order) {
    auto acquiring = gate.acquire(priority);
    co_await std::move(acquiring);
    order.append(name);
}

}  // namespace

TEST(AsrGateTests, HandsOverInteractiveFirstThenArrivalOrder) {
    tessaline::ManualClock clock;
    AsrGate gate(clock);
    QStringList order;
    auto a = user(gate, P::background, QStringLiteral("A"), order);
    EXPECT_EQ(order, QStringList{"A"});  // a free gate is taken at once
    auto b = user(gate, P::background, QStringLiteral("B"), order);
    auto c = user(gate, P::interactive, QStringLiteral("C"), order);
    auto d = user(gate, P::background, QStringLiteral("D"), order);
    auto e = user(gate, P::interactive, QStringLiteral("E"), order);
    EXPECT_EQ(gate.waitingPriorities(), (std::vector<P>{P::interactive, P::interactive, P::background, P::background}));

    for (const QString expected : {"C", "E", "B", "D"}) {
        gate.release();
        EXPECT_TRUE(gate.isBusy());  // handed over, never free in between
        EXPECT_FALSE(gate.tryTakeIfIdle());
        ASSERT_TRUE(testsupport::spinUntil([&] { return order.last() == expected; }));
    }
    EXPECT_EQ(order, (QStringList{"A", "C", "E", "B", "D"}));
    gate.release();
    EXPECT_FALSE(gate.isBusy());
}

TEST(AsrGateTests, PreviewTakesOnlyAnIdleGateAndWaitersQueueBehindIt) {
    tessaline::ManualClock clock;
    AsrGate gate(clock);
    ASSERT_TRUE(gate.tryTakeIfIdle());
    EXPECT_FALSE(gate.tryTakeIfIdle());
    QStringList order;
    auto dictation = user(gate, P::interactive, QStringLiteral("dictation"), order);
    EXPECT_TRUE(order.isEmpty());
    gate.release();  // the preview ends
    ASSERT_TRUE(testsupport::spinUntil([&] { return !order.isEmpty(); }));
    EXPECT_TRUE(gate.isBusy());
    gate.release();
    EXPECT_FALSE(gate.isBusy());
    EXPECT_TRUE(gate.tryTakeIfIdle());
    gate.release();
}

TEST(AsrGateTests, PriorityRawValues) {
    EXPECT_EQ(AsrGate::priorityFromRawValue(0), P::background);
    EXPECT_EQ(AsrGate::priorityFromRawValue(1), P::interactive);
    EXPECT_EQ(AsrGate::priorityFromRawValue(2), std::nullopt);
}
