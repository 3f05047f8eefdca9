#include "TessalineTranscription/ASR/PauseCut.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessaline;

namespace {
// Frames of 10 samples: 'x' loud (1.0), '.' quiet (0), '-' a little sound (0.05).
std::vector<float> frames(const std::string& pattern) {
    std::vector<float> samples;
    for (char c : pattern) samples.insert(samples.end(), 10, c == 'x' ? 1.0f : c == '-' ? 0.05f : 0.0f);
    return samples;
}
}  // namespace

TEST(PauseCutTests, QuietestFrameTiesGoLater) {
    const auto s = frames("x.x.x");
    EXPECT_EQ(PauseCut::quietestFrame(s, 0, 50, 10), 30);
    EXPECT_EQ(PauseCut::quietestFrame(s, 0, 9, 10), std::nullopt);  // shorter than one frame
    EXPECT_EQ(PauseCut::quietestFrame(s, 20, 30, 10), 20);          // exactly one frame
    EXPECT_EQ(PauseCut::quietestFrame(s, -1, 50, 10), std::nullopt);
    EXPECT_EQ(PauseCut::quietestFrame(s, 0, 50, 0), std::nullopt);
}

TEST(PauseCutTests, LatestPauseTakesTheLaterLongRun) {
    // Runs of 3 quiet frames at 1..3 and 6..8; one short run of 1 at 10.
    const auto s = frames("x...xx...x.x");
    EXPECT_EQ(PauseCut::latestPause(s, 0, 120, 10, 3, 0.01f), 75);
    EXPECT_EQ(PauseCut::latestPause(s, 0, 120, 10, 4, 0.01f), std::nullopt);
}

TEST(PauseCutTests, RunReachingTheFirstFrameAndAllZero) {
    const auto s = frames("...xx");
    EXPECT_EQ(PauseCut::latestPause(s, 0, 50, 10, 3, 0.01f), 15);
    const std::vector<float> zeros(95, 0.0f);
    EXPECT_EQ(PauseCut::latestPause(zeros, 5, 95, 10, 3, 0.01f), 5 + 45);
    EXPECT_FLOAT_EQ(PauseCut::meanSquare({}), 0.0f);
}

TEST(PauseCutTests, ReferenceLevelCountsFromTheArrayStart) {
    // Loud audio before `from` raises the threshold so that the soft frames count as quiet.
    const auto s = frames("xxxxxxxxxx---");
    EXPECT_EQ(PauseCut::latestPause(s, 100, 130, 10, 3, 0.01f), 115);
    EXPECT_EQ(PauseCut::latestPause(frames("---"), 0, 30, 10, 3, 0.01f), std::nullopt);
}
