#include "TessalineVoice/VoiceSurface.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace tessaline::voice;

TEST(VoiceSurfaceStyles, NamesAndClamping) {
    EXPECT_EQ(beamLookFromString("Dots"), std::nullopt);
    EXPECT_EQ(beamLookFromString("dots"), VoiceBeamLook::dots);
    EXPECT_EQ(linePatternFromString("grid"), VoiceLinePattern::grid);
    VoiceSurfaceStyle odd;
    odd.tailPosition = 1.5;
    odd.fade = -1;
    odd.gravity = std::nan("");
    VoiceSurfaceStyle tidy;
    tidy.tailPosition = 0.98;
    tidy.fade = 0;
    tidy.gravity = 0.05;
    EXPECT_EQ(odd.clamped(), tidy.clamped());
    EXPECT_EQ(odd.clamped().gravity, 0.05) << "not a number: the lower bound";
    VoiceSurfaceStyle seeThrough;
    seeThrough.seeThrough = true;
    EXPECT_NE(seeThrough, VoiceSurfaceStyle{});
}

TEST(VoiceSurfaceDriveTest, FastRisesWithTheAttackAndFallsIn30ms) {
    VoiceDriverConfig config;
    config.release = 5;  // ignored by the surface
    VoiceSurfaceDrive drive;
    const auto frame = VoiceFrame::initial();
    const double dt = 1.0 / 60;
    auto out = drive.step(config, std::nullopt, frame, dt, 1, 320, 60);
    EXPECT_NEAR(drive.fast, 1 - std::exp(-dt / (0.6 * config.attack)), 1e-12);
    EXPECT_GT(drive.fastBands[1], 0) << "bands made up from the level";
    const double before = drive.fast;
    drive.step(config, std::vector<double>{0, 0}, frame, dt, 0, 320, 60);
    EXPECT_NEAR(drive.fast, before * std::exp(-dt / 0.03), 1e-12);
    EXPECT_EQ(out.lobeX.size(), 7u);
    EXPECT_DOUBLE_EQ(out.lobeX[0], 160);
    EXPECT_LE(*std::max_element(out.lobeL.begin(), out.lobeL.end()), 1.3);
}

TEST(VoiceSurfaceLayout, HeightKeysRowsAndSeeds) {
    VoiceSurfaceState dots;
    const VoiceSurfaceStyle style = VoiceSurfaceStyle{}.clamped();
    ASSERT_TRUE(dots.chooseLayout(1, style, false, 320, 60));
    EXPECT_TRUE(dots.key.startsWith("d|320.0|60.0|"));
    EXPECT_TRUE(dots.key.endsWith("|30.00")) << dots.key.toStdString() << ": 64 capped at half the height";
    EXPECT_GE(dots.rows, 2);
    EXPECT_DOUBLE_EQ(dots.rowZ[std::size_t(dots.rows - 1)], dots.depth) << "the back row lies at depth D";
    EXPECT_EQ(dots.rowStart.back(), dots.n);
    EXPECT_FALSE(dots.chooseLayout(1, style, false, 320, 60)) << "same key: nothing rebuilt";
    EXPECT_TRUE(dots.chooseLayout(1, style, false, 320.25, 60)) << "a fraction of a point is another layout";

    VoiceSurfaceState again;
    again.chooseLayout(1, style, false, 320.25, 60);
    EXPECT_EQ(again.seed, dots.seed) << "seeds are reproducible";
    for (double s : dots.seed) ASSERT_TRUE(s >= 0 && s < 1);

    VoiceSurfaceState lines, lines2;
    ASSERT_TRUE(lines.chooseLayout(1, style, true, 320, 60));
    lines2.chooseLayout(1, style, true, 320, 60);
    EXPECT_TRUE(lines.key.startsWith("l|320.0|60.0|"));
    EXPECT_EQ(lines.seed, lines2.seed);
    EXPECT_GE(lines.rows, 2);
    EXPECT_GE(lines.colEvery, 1);
    EXPECT_EQ(lines.rowFirst.front(), -(lines.rowStart[1] - lines.rowStart[0] - 1) / 2);

    VoiceSurfaceState tiny;
    tiny.chooseLayout(1, style, false, 40, 8);
    EXPECT_TRUE(tiny.key.endsWith("|10.00")) << "the surface is at least 10 points high";
}

TEST(VoiceSurfaceNoise, SmoothWrappingAndInRange) {
    EXPECT_DOUBLE_EQ(voiceSurfaceNoise(3, 5), voiceSurfaceNoise(3 + 64, 5 - 128)) << "wraps both ways";
    double low = 1, high = 0;
    for (int i = 0; i < 2000; ++i) {
        const double v = voiceSurfaceNoise(i * 0.173 - 50, i * 0.091 - 20);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_GE(low, 0);
    EXPECT_LT(high, 1);
    EXPECT_NEAR(voiceSurfaceNoise(10.5, 4), voiceSurfaceNoise(10.5001, 4), 1e-3) << "smooth";
    EXPECT_EQ(fixedText(2.0, 3), "2.000");
}
