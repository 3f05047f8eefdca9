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

namespace {
// A surface with nothing on it: no curve, tail or ripple.
struct Surface {
    VoiceSurfaceStyle style;
    VoiceSurfaceLook look;
    VoiceSurfaceState state;
    bool lines = false;
    Surface() {
        style.curve = 0;
        style.tail = 0;
        style.texture = 0;
    }
    VoiceSurfaceFrame frame(double dt, double lift = 0, double cw = 320, double ch = 60) const {
        VoiceSurfaceFrame f;
        f.cw = cw;
        f.ch = ch;
        f.dt = dt;
        f.lift = lift;
        for (const auto& lobe : VoiceLobes::all()) {
            f.lobeX.push_back(cw / 2 + lobe.x);
            f.lobeL.push_back(1);
        }
        return f;
    }
    void advance(const VoiceSurfaceFrame& f) { state.advance(lines, look, style.clamped(), f); }
    // The first and the middle point of the row at depth-row m (the back row is stored first).
    std::size_t firstOfRow(int m) const { return std::size_t(state.rowStart[std::size_t(state.rows - 1 - m)]); }
    std::size_t middleOfRow(int m) const {
        const auto slot = std::size_t(state.rows - 1 - m);
        return std::size_t(state.rowStart[slot] + state.rowStart[slot + 1]) / 2;
    }
};
}  // namespace

TEST(VoiceSurfaceMotion, AFlatSurfaceLiesOnTheTiltedPlane) {
    for (bool lines : {false, true}) {
        Surface s;
        s.lines = lines;
        s.advance(s.frame(1.0 / 60));
        const double y0 = 60 - 1.5;
        const double H = surfaceHeight(1, s.style.clamped(), 60);
        EXPECT_NEAR(s.state.py[s.middleOfRow(0)], y0, 1e-9) << "lines " << lines;
        // The back row lies at depth D only for dots; a row at depth z rises 2H (z/D) / (1 + z/D).
        const double back = s.state.rowZ[std::size_t(s.state.rows - 1)] / s.state.depth;
        const double rise = 2 * H * back / (1 + back);
        EXPECT_NEAR(s.state.py[s.middleOfRow(s.state.rows - 1)], y0 - rise, 1e-9) << "lines " << lines;
        if (!lines) {
            EXPECT_NEAR(rise, H, 1e-9) << "the back dot row sits H above the front one";
        }
    }
}

TEST(VoiceSurfaceMotion, LobesLiftPointsNearTheHillAndGravityBringsThemDown) {
    Surface s;
    for (int i = 0; i < 30; ++i) s.advance(s.frame(1.0 / 60, 1));
    double highest = 0;
    std::size_t top = 0;
    for (std::size_t i = 0; i < s.state.h.size(); ++i)
        if (s.state.h[i] > highest) highest = s.state.h[i], top = i;
    ASSERT_GT(highest, 1);
    EXPECT_GE(s.state.lobeOf[top], 0) << "the lifting lobe is remembered";
    EXPECT_GT(s.state.pl[top], 0);
    const double rowZ = s.state.gz[top];
    EXPECT_NEAR(rowZ, s.state.hillZ, 0.3 * s.state.depth) << "the hill lies at 0.42 of the depth";

    // The voice stops: the point falls with gravity scaled by its seed.
    const double dt = 1.0 / 60, before = s.state.v[top];
    s.advance(s.frame(dt, 0));
    const double g = 1250 * (0.88 + 0.24 * s.state.seed[top]);
    EXPECT_NEAR(s.state.v[top], before - dt * g, 1e-9);
}

TEST(VoiceSurfaceMotion, LandingBouncesOnlyWhenFastAndMotionIsAllowed) {
    struct Case {
        double speed;
        bool reduced;
        bool bounces;
    };
    for (const auto& c : {Case{-500, false, true}, Case{-500, true, false}, Case{-20, false, false}}) {
        Surface s;
        s.look.reducedMotion = c.reduced;
        s.advance(s.frame(0));
        const std::size_t i = s.firstOfRow(0);
        s.state.h[i] = 0.5;
        s.state.v[i] = c.speed;
        s.advance(s.frame(1.0 / 60));
        EXPECT_EQ(s.state.h[i], 0) << "lands on the surface";
        if (c.bounces) {
            const double fall = c.speed - (1.0 / 60) * 1250 * (0.88 + 0.24 * s.state.seed[i]);
            const double k = s.state.v[i] / -fall;
            EXPECT_TRUE(k >= 0.16 && k <= 0.34) << k;
        } else {
            EXPECT_EQ(s.state.v[i], 0) << c.speed << " reduced " << c.reduced;
        }
    }
}

TEST(VoiceSurfaceMotion, APausedStepMovesNothingButLaysOutANewCanvas) {
    Surface s;
    for (int i = 0; i < 10; ++i) s.advance(s.frame(1.0 / 60, 1));
    const auto h = s.state.h, v = s.state.v;
    s.advance(s.frame(0, 1));
    EXPECT_EQ(s.state.h, h);
    EXPECT_EQ(s.state.v, v);
    s.advance(s.frame(0, 1, 200, 50));
    EXPECT_TRUE(s.state.key.startsWith("d|200.0|50.0|"));
    EXPECT_NE(*std::max_element(s.state.ps.begin(), s.state.ps.end()), -1) << "projected at once";
}

TEST(VoiceSurfaceMotion, HiddenDotsEdgeFadeAndStillRippleUnderReducedMotion) {
    Surface s;
    s.style.fade = 0;
    s.advance(s.frame(0));
    for (std::size_t i = 0; i < s.state.px.size(); ++i) {
        const double d = std::abs(s.state.gx[i] / (s.state.persp * s.state.gz[i] + 1));
        if (d > 160 + 4) {
            EXPECT_EQ(s.state.ps[i], -1);
        } else if (s.state.ps[i] >= 0) {
            EXPECT_TRUE(s.state.py[i] >= -4 && s.state.py[i] <= 64);
        }
    }
    // A fade of 1 lowers points away from the centre; 0 keeps them until the hard edge.
    Surface soft;
    soft.style.fade = 1;
    soft.advance(soft.frame(0));
    const std::size_t front = s.firstOfRow(0);
    EXPECT_GT(s.state.ps[front + 3], soft.state.ps[front + 3]);

    // Under reduced motion neither time nor drift moves the ripple.
    Surface still;
    still.style.texture = 1;
    still.look.reducedMotion = true;
    auto f = still.frame(0);
    still.advance(f);
    const auto py = still.state.py;
    f.t = 3.7;
    f.drift = 40;
    still.advance(f);
    EXPECT_EQ(still.state.py, py);
    Surface moving;
    moving.style.texture = 1;
    auto g = moving.frame(0);
    moving.advance(g);
    const auto before = moving.state.py;
    g.t = 3.7;
    moving.advance(g);
    EXPECT_NE(moving.state.py, before);
}

TEST(VoiceSurfaceMotion, LineRowsAreSmoothedAlongTheirLength) {
    Surface s;
    s.lines = true;
    s.advance(s.frame(0));
    const std::size_t first = s.firstOfRow(0);
    const std::size_t mid = first + 10;
    s.state.h[mid] = 10;  // a spike, with its neighbours on the surface and nothing lifting it
    s.advance(s.frame(1.0 / 60));
    EXPECT_GT(s.state.h[mid - 1], 0) << "the spike spreads to its neighbours";
    EXPECT_GT(s.state.h[mid + 1], 0);
}
