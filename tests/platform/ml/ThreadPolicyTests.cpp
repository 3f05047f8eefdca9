#include "platform/ml/ModelConfiguration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace platform::ml;

TEST(ThreadPolicy, FollowsTheIdleCoresAndSpinsOnlyWithACoreToSpare) {
    struct Case {
        int allowed;       // cores in the process's affinity mask
        int machineCores;  // cores online (0: as many as allowed)
        double load;       // the machine's one-minute load average
        ThreadPolicy expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {
             // Every core usable.
             Case{8, 8, 0.2, {4, false}},   // idle: four threads, spinning is cheap
             Case{16, 16, 0.0, {4, false}},  // no more than four
             Case{8, 8, 3.5, {4, true}},    // four fit, but nothing is left over
             Case{8, 8, 5.0, {3, true}}, Case{8, 8, 6.5, {1, true}},
             Case{8, 8, 20.0, {1, true}},  // no idle core: one thread, nothing to wait for
             Case{4, 4, 0.0, {4, true}},   // every core in use by the recogniser
             Case{2, 0, 0.0, {2, true}}, Case{1, 0, 0.0, {1, true}},
             Case{0, 0, 0.0, {1, true}},   // a nonsensical count counts as one core
             Case{8, 8, nan, {4, false}},  // an unreadable load counts as none
             Case{8, 8, -1.0, {4, false}},
             // Pinned to 4 of 8 cores: the other four hold the machine's load first.
             Case{4, 8, 2.9, {4, true}}, Case{4, 8, 4.0, {4, true}},
             Case{4, 8, 5.5, {2, true}},  // 1.5 spills over
             Case{4, 8, 6.5, {1, true}}, Case{4, 8, 12.0, {1, true}},
             Case{4, 8, 0.0, {4, true}},  // four threads on four cores: nothing left over to spin on
             Case{2, 8, 5.0, {2, true}}, Case{2, 8, 6.5, {1, true}},
             Case{6, 16, 9.0, {4, false}},  // a core to spare beside four threads
             Case{8, 4, 3.5, {4, true}},   // a machine smaller than the mask counts as the mask
         }) {
        EXPECT_EQ(threadPolicyFor(c.allowed, c.load, c.machineCores), c.expected)
            << c.allowed << " of " << c.machineCores << " cores, load " << c.load;
    }
}

TEST(ThreadPolicy, AChosenCountHolds) {
    setIntraOpThreads(3);
    EXPECT_EQ(intraOpThreads(), 3);
    setIntraOpThreads(0);  // never below one
    EXPECT_EQ(intraOpThreads(), 1);
}

// The count the recogniser starts with: the one measured fastest on this machine, kept within the
// usable cores; without a measurement an idle machine's count, whatever the load at launch is.
TEST(ThreadPolicy, TheDefaultCountIsTheMeasuredOneNeverTheLoadsAtLaunch) {
    struct Case {
        std::optional<int> measured;
        int allowed;
        int machineCores;
        int expected;
    };
    for (const Case& c : {
             Case{4, 8, 8, 4}, Case{3, 8, 8, 3}, Case{1, 8, 8, 1},
             Case{4, 2, 8, 2},  // measured with more cores than this process may use now
             Case{std::nullopt, 8, 8, 4}, Case{std::nullopt, 4, 8, 4}, Case{std::nullopt, 2, 2, 2},
             Case{0, 8, 8, 4}, Case{-3, 8, 8, 4},  // no count at all
         }) {
        EXPECT_EQ(defaultThreads(c.measured, c.allowed, c.machineCores), c.expected)
            << c.measured.value_or(-1) << " measured, " << c.allowed << " of " << c.machineCores << " cores";
    }
}
