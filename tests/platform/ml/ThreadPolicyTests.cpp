#include "platform/ml/ModelConfiguration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace platform::ml;

TEST(ThreadPolicy, FollowsTheIdleCoresAndSpinsOnlyWithACoreToSpare) {
    struct Case {
        int cores;
        double load;
        ThreadPolicy expected;
        int machineCores = 0;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {
             Case{8, 0.2, {4, false}},   // idle: four threads, spinning is cheap
             Case{16, 0.0, {4, false}},  // no more than four
             Case{8, 3.5, {4, true}},    // four fit, but nothing is left over
             Case{8, 5.0, {3, true}}, Case{8, 6.5, {1, true}},
             Case{8, 20.0, {1, true}},  // no idle core: one thread, nothing to wait for
             Case{4, 0.0, {4, true}},   // every core in use by the recogniser
             Case{2, 0.0, {2, true}}, Case{1, 0.0, {1, true}},
             Case{0, 0.0, {1, true}},   // a nonsensical count counts as one core
             Case{8, nan, {4, false}},  // an unreadable load counts as none
             Case{8, -1.0, {4, false}},
             // Pinned to 4 of 8 cores: half of the machine's load falls on them.
             Case{4, 3.5, {2, true}, 8}, Case{4, 1.5, {3, true}, 8}, Case{4, 0.0, {4, true}, 8},
             Case{4, 12.0, {1, true}, 8}, Case{8, 3.5, {4, true}, 8},  // every core usable: as before
             Case{8, 3.5, {4, true}, 4},  // a machine smaller than the mask counts as the mask
         }) {
        EXPECT_EQ(threadPolicyFor(c.cores, c.load, c.machineCores), c.expected)
            << c.cores << " of " << c.machineCores << " cores, load " << c.load;
    }
}

TEST(ThreadPolicy, AChosenCountHolds) {
    setIntraOpThreads(3);
    EXPECT_EQ(intraOpThreads(), 3);
    setIntraOpThreads(0);  // never below one
    EXPECT_EQ(intraOpThreads(), 1);
}
