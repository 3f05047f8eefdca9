#include "TessalineUtils/Debouncer.h"

#include <gtest/gtest.h>
#include <QStringList>

using namespace tessaline;
using namespace std::chrono_literals;

namespace {

struct DebouncerTest : ::testing::Test {
    ManualClock clock;
    Debouncer debouncer{clock};
    QStringList ran;
    std::function<void()> record(const QString& name) {
        return [this, name] { ran << name; };
    }
};

TEST_F(DebouncerTest, ABurstRunsOnlyTheLastActionOneQuietPeriodAfterIt) {
    debouncer.debounce("a", 300ms, record("a1"));
    clock.advance(100ms);
    debouncer.debounce("a", 300ms, record("a2"));
    debouncer.debounce("b", 300ms, record("b"));
    clock.advance(100ms);
    debouncer.debounce("a", 300ms, record("a3"));
    clock.advance(299ms);
    EXPECT_EQ(ran, QStringList{"b"});
    clock.advance(1ms);
    EXPECT_EQ(ran, (QStringList{"b", "a3"}));
    EXPECT_FALSE(debouncer.isPending("a"));
    EXPECT_FALSE(debouncer.isPending("b"));
}

TEST_F(DebouncerTest, CancelledKeysNeverRun) {
    debouncer.debounce("a", 300ms, record("a"));
    debouncer.debounce("b", 300ms, record("b"));
    debouncer.cancel("a");
    debouncer.cancel("missing");
    clock.advance(1s);
    EXPECT_EQ(ran, QStringList{"b"});

    debouncer.debounce("a", 300ms, record("a"));
    debouncer.debounce("b", 300ms, record("b"));
    debouncer.cancelAll();
    clock.advance(1s);
    EXPECT_EQ(ran, QStringList{"b"});
    EXPECT_FALSE(debouncer.isPending("a"));
}

TEST_F(DebouncerTest, AnActionThatDebouncesItselfAgainStaysCancellable) {
    debouncer.debounce("poll", 100ms, [this] {
        ran << "first";
        debouncer.debounce("poll", 100ms, record("second"));
    });
    clock.advance(100ms);
    ASSERT_TRUE(debouncer.isPending("poll"));
    debouncer.cancel("poll");
    clock.advance(1s);
    EXPECT_EQ(ran, QStringList{"first"});
}

}  // namespace
