#include "TessalineErrors/LogFormats.h"
#include "TessalineErrors/Signposts.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace tessaline;
using namespace std::chrono_literals;

TEST(LogFormats, LogDuration) {
    struct Case {
        std::chrono::nanoseconds d;
        const char* text;
    } cases[] = {
        {0s, "0ms"},          {250400us, "250ms"},       {999600us, "1000ms"}, {1s, "1.00s"},
        {1234ms, "1.23s"},    {90s, "90.00s"},           {1234500ms, "1234.50s"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatLogDuration(c.d), c.text) << c.text;
}

TEST(LogFormats, ClockDurations) {
    struct Case {
        double seconds;
        const char* truncated;
        const char* rounded;
    } cases[] = {
        {0, "0:00", "0:00"},
        {5, "0:05", "0:05"},
        {75, "1:15", "1:15"},
        {59.9, "0:59", "1:00"},
        {59.5, "0:59", "1:00"},
        {3599, "59:59", "59:59"},
        {3599.6, "59:59", "1:00:00"},
        {3600, "1:00:00", "1:00:00"},
        {3725, "1:02:05", "1:02:05"},
        {36000, "10:00:00", "10:00:00"},
        {-5, "0:00", "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00", "0:00"},
        {std::nan(""), "0:00", "0:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatClockDuration(c.seconds), c.truncated) << c.seconds;
        EXPECT_EQ(formatRoundedClockDuration(c.seconds), c.rounded) << c.seconds;
    }
}

TEST(LogFormats, FixedRoundsHalvesToEven) {
    EXPECT_EQ(formatFixed(0.5, 0), "0");
    EXPECT_EQ(formatFixed(1.5, 0), "2");
    EXPECT_EQ(formatFixed(2.5, 0), "2");
    EXPECT_EQ(formatFixed(-1.25, 1), "-1.2");
    EXPECT_EQ(formatFixed(1234567.891, 2), "1234567.89");
}

TEST(Signposts, LatenessProbeEmitsAnEventEveryTimeAndLogsOnlyPastAQuarterSecond) {
    ManualClock clock;
    std::vector<Signposter::Mark> marks;
    const int token = dictationSignposter().addObserver([&](const Signposter::Mark& m) { marks.push_back(m); });
    const auto start = clock.continuous();
    clock.advance(100ms);
    logMainActorLateness("capture live", start, clock);
    clock.advance(200ms);
    logMainActorLateness("capture live", start, clock);
    dictationSignposter().removeObserver(token);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].name, "capture live");
    EXPECT_EQ(marks[0].message, "main actor late by 100ms");
    EXPECT_EQ(marks[1].message, "main actor late by 300ms");
}
