#include "TessalineVoice/VoiceBand.h"
#include "TessalineVoice/VoiceColorMatrix.h"
#include "TessalineVoice/VoiceColors.h"
#include "TessalineVoice/VoiceDriver.h"
#include "TessalineVoice/VoiceGeometry.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace tessaline::voice;

namespace {
constexpr double kFrame = 1.0 / 60;

void expectRgbNear(const VoiceRGB& a, const VoiceRGB& b, double tolerance, const char* what) {
    EXPECT_NEAR(a.r, b.r, tolerance) << what;
    EXPECT_NEAR(a.g, b.g, tolerance) << what;
    EXPECT_NEAR(a.b, b.b, tolerance) << what;
}
}  // namespace

TEST(VoiceDriverMaths, GateShapeAndFollow) {
    EXPECT_EQ(VoiceDriver::shape(0.015, 0.015), 0) << "at the gate: nothing";
    EXPECT_EQ(VoiceDriver::shape(0.01, 0.015), 0);
    EXPECT_DOUBLE_EQ(VoiceDriver::shape(1, 0), 1);
    EXPECT_EQ(VoiceDriver::shape(7.75, 0.015), 1) << "clamped";
    // One frame of rise with attack 0.325 covers about 5 % of the gap; of fall with release 0.86, 1.9 %.
    EXPECT_NEAR(VoiceDriver::follow(0, 1, kFrame, 0.325, 0.86), 1 - std::exp(-kFrame / 0.325), 1e-12);
    EXPECT_NEAR(VoiceDriver::follow(0, 1, kFrame, 0.325, 0.86), 0.05, 0.001);
    EXPECT_NEAR(VoiceDriver::follow(1, 0, kFrame, 0.325, 0.86), 1 - 0.019, 0.0005);
    EXPECT_NEAR(VoiceDriver::follow(0, 1, kFrame, 0, 0), 1, 1e-6) << "a zero time constant acts as 1 ms";
    EXPECT_DOUBLE_EQ(VoiceDriver::wrapX(130, 252), -122);
    EXPECT_DOUBLE_EQ(VoiceDriver::wrapX(-130, 252), 122);
    EXPECT_DOUBLE_EQ(VoiceDriver::edgeEnvelope(0, 252), 1);
    EXPECT_DOUBLE_EQ(VoiceDriver::pingPong(0.5), 1);
}

TEST(VoiceDriverMaths, BandsGainTheLevelAndTwoBandsCountAsNone) {
    VoiceDriverConfig config;
    VoiceDriver withBands, twoBands, without;
    const QSizeF size(180, 48);
    withBands.step(kFrame, config, 0.5, std::vector<double>{0.1, 0.1, 0.1}, size, 12, std::nullopt);
    without.step(kFrame, config, 0.5, std::nullopt, size, 12, std::nullopt);
    twoBands.step(kFrame, config, 0.5, std::vector<double>{0.1, 0.1}, size, 12, std::nullopt);
    // 0.5 · 5 · 3.1 = 7.75 → target 1; without bands the input is 0.5 itself.
    EXPECT_NEAR(withBands.level(), 1 - std::exp(-kFrame / 0.325), 1e-12);
    EXPECT_NEAR(without.level(), VoiceDriver::shape(0.5, 0.015) * (1 - std::exp(-kFrame / 0.325)), 1e-12);
    EXPECT_EQ(twoBands.level(), without.level());
}

TEST(VoiceDriverMaths, ProcessingSweepsFromTheCentreToEachSide) {
    VoiceDriverConfig config;
    config.processing = true;
    config.geometry.processingDuration = 1.0;
    VoiceDriver driver;
    const QSizeF size(300, 60);
    auto frame = driver.step(kFrame, config, 0, std::nullopt, size, 0, std::nullopt);
    EXPECT_NEAR(frame.cx, 0, 0.05) << "starts centred";
    double maxCx = 0, minCx = 0;
    for (int i = 0; i < 240; ++i) {
        frame = driver.step(kFrame, config, 0, std::nullopt, size, 0, std::nullopt);
        maxCx = std::max(maxCx, frame.cx);
        minCx = std::min(minCx, frame.cx);
    }
    const double half = config.geometry.lobeSpacing * VoiceLobes::span / 2 * config.geometry.processingTravel;
    EXPECT_GT(maxCx, 0.9 * half);
    EXPECT_LT(minCx, -0.9 * half);
    EXPECT_LT(frame.maskWidth, 0.6) << "narrows while processing";

    config.reducedMotion = true;
    VoiceDriver still;
    for (int i = 0; i < 120; ++i) frame = still.step(kFrame, config, 0.3, std::nullopt, size, 0, std::nullopt);
    EXPECT_EQ(frame.cx, 0) << "no sweep under reduced motion";
    EXPECT_EQ(frame.hue, 0);
    EXPECT_EQ(still.phase(), 0);
}

TEST(VoiceDriverMaths, CornerRadiusIsClampedToHalfTheSmallerSide) {
    EXPECT_EQ(VoiceDriver::cornerRise(0, 30), 30);
    EXPECT_EQ(VoiceDriver::cornerRise(30, 30), 0);
    EXPECT_NEAR(VoiceDriver::cornerRise(15, 30), 30 - std::sqrt(900 - 225), 1e-12);
    // Width 60, height 100, radius 40: the effective radius is 30, seen in the lift of a processing beam.
    VoiceDriverConfig config;
    config.processing = true;
    config.reducedMotion = true;
    VoiceDriver driver;
    VoiceFrame frame;
    for (int i = 0; i < 300; ++i)
        frame = driver.step(kFrame, config, 0, std::nullopt, QSizeF(60, 100), 40, std::nullopt);
    EXPECT_NEAR(frame.cy, -30 * config.geometry.cornerFollow * frame.morph, 1e-9);
}

TEST(VoiceDriverMaths, MoodWeightsAndRelease) {
    VoiceDriverConfig config;
    VoiceDriver weak, strong, plain;
    const QSizeF size(180, 48);
    const auto w = weak.step(kFrame, config, 0, std::nullopt, size, 0, VoiceMood{1, 1, 0.1});
    const auto s = strong.step(kFrame, config, 0, std::nullopt, size, 0, VoiceMood{1, 1, 1});
    const double k = 1 - std::exp(-kFrame / 0.3);
    EXPECT_NEAR(w.mood.valence, k * 2.0 / 3.0, 1e-12) << "a weak mood moves the stored mood at 2/3 weight";
    EXPECT_EQ(weak.moodAmount(), 0) << "but does not show";
    EXPECT_NEAR(s.mood.valence, k, 1e-12);
    EXPECT_NEAR(strong.moodAmount(), k, 1e-12);
    const auto first = plain.step(kFrame, config, 0, std::nullopt, size, 0, std::nullopt);
    EXPECT_EQ(first.mood, VoiceMood::neutral);

    config.moodRelease = 0;
    for (int i = 0; i < 60; ++i) strong.step(kFrame, config, 0, std::nullopt, size, 0, VoiceMood{1, 1, 1});
    const double before = strong.moodAmount();
    strong.step(kFrame, config, 0, std::nullopt, size, 0, std::nullopt);
    EXPECT_NEAR(strong.moodAmount(), before * std::exp(-kFrame / 0.02), 1e-12) << "release floors at 0.02 s";
}

TEST(VoiceDriverMaths, TwoDriversWithTheSameInputsAgree) {
    VoiceDriverConfig config;
    VoiceDriver a, b;
    VoiceFrame fa, fb;
    for (int i = 0; i < 100; ++i) {
        const double raw = 0.5 + 0.5 * std::sin(i * 0.3);
        fa = a.step(kFrame, config, raw, std::nullopt, QSizeF(180, 48), 12, std::nullopt);
        fb = b.step(kFrame, config, raw, std::nullopt, QSizeF(180, 48), 12, std::nullopt);
    }
    EXPECT_EQ(fa, fb);
    EXPECT_EQ(fa.lobes.size(), 7u);
}

TEST(VoiceColorMatrix, IdentityGreyAndHalfTurn) {
    const auto identity = voiceColorMatrix(0, 1, 1);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(identity[i], i % 4 == 0 ? 1 : 0, 1e-6) << i;
    const auto grey = voiceColorMatrix(0, 2, 0);
    for (int row = 0; row < 3; ++row) {
        EXPECT_NEAR(grey[row * 3], 0.426, 1e-6);
        EXPECT_NEAR(grey[row * 3 + 1], 1.43, 1e-6);
        EXPECT_NEAR(grey[row * 3 + 2], 0.144, 1e-6);
    }
    const auto half = voiceColorMatrix(180, 1, 1);
    EXPECT_NEAR(half[0], -0.574, 1e-6);
    EXPECT_NEAR(half[1], 1.43, 1e-6);
    EXPECT_NEAR(half[2], 0.144, 1e-6);
    const auto bright = voiceColorMatrix(0, 1.1, 1);
    EXPECT_NEAR(bright[0], 1.1, 1e-6);
    EXPECT_NEAR(bright[4], 1.1, 1e-6);
    EXPECT_NEAR(bright[1], 0, 1e-6);
}

TEST(VoiceGeometryTables, ResolutionAndScaling) {
    EXPECT_EQ(VoiceGeometry::resolved(VoiceBeamType::defaultType, ResolvedVoiceTheme::dark), VoiceGeometry::defaults());
    const auto pill = VoiceGeometry::resolved(VoiceBeamType::pill, ResolvedVoiceTheme::light);
    EXPECT_EQ(pill.bandStrength, 2.0);
    EXPECT_EQ(pill.coreLight, 1.8);
    EXPECT_EQ(pill.scale, 0.45);
    EXPECT_DOUBLE_EQ(pill.bend, 10.35);
    EXPECT_DOUBLE_EQ(pill.coreSize, 0.1125);
    const auto mobile = VoiceGeometry::resolved(VoiceBeamType::mobile, ResolvedVoiceTheme::dark);
    EXPECT_DOUBLE_EQ(mobile.flow, 75);
    EXPECT_DOUBLE_EQ(mobile.bandOffset, -62.5);
    EXPECT_DOUBLE_EQ(mobile.glowHeight, 2.625);

    VoiceGeometry tiny = VoiceGeometry::defaults();
    tiny.scale = 0.01;
    EXPECT_DOUBLE_EQ(tiny.scaled().bend, 60 * 0.05) << "scale floors at 0.05";
    EXPECT_EQ(tiny.scaled().scale, 0.01);
    EXPECT_EQ(VoiceGeometry::defaults().scaled(), VoiceGeometry::defaults());
    EXPECT_DOUBLE_EQ(tiny.scaled().scaled().bend, 60 * 0.05 * 0.05) << "not idempotent";

    EXPECT_EQ(VoiceTypeStyle::style(VoiceBeamType::mobile, ResolvedVoiceTheme::light), (VoiceTypeStyle{{}, {}, 1.0}));
    EXPECT_EQ(VoiceTypeStyle::style(VoiceBeamType::defaultType, ResolvedVoiceTheme::light), VoiceTypeStyle{});
    EXPECT_EQ(beamThemeFromString("Auto"), std::nullopt);
    EXPECT_EQ(beamThemeFromString("auto"), VoiceBeamTheme::automatic);
    EXPECT_EQ(beamTypeFromString("default"), VoiceBeamType::defaultType);
    EXPECT_EQ(resolve(VoiceBeamTheme::automatic, false), ResolvedVoiceTheme::light);
    EXPECT_EQ(VoiceThemePreset::preset(ResolvedVoiceTheme::light).hueBase, 5);
}

TEST(VoiceColorsParsing, CssColours) {
    struct Case {
        const char* text;
        std::optional<VoiceRGB> expected;
    };
    const Case cases[] = {
        {"#fff", VoiceRGB{255, 255, 255}},
        {"#12AbEf", VoiceRGB{18, 171, 239}},
        {"#ffff", std::nullopt},
        {"#", std::nullopt},
        {"#12345g", std::nullopt},
        {"  rgb(10.4, 20.5, 30.6, 0.5)", VoiceRGB{10, 21, 31}},
        {"\thsl(1,2,3)\t", VoiceRGB{1, 2, 3}},
        {"rgb(10, x, 20, 30)", VoiceRGB{10, 20, 30}},
        {"rgb(+1, -2.5, 1e2)", VoiceRGB{1, -3, 100}},
        {"10, 20, 30", std::nullopt},
        {"rgb(10, 20)", std::nullopt},
        {"rgb(300, 0, 0", VoiceRGB{300, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(VoiceRGB::fromCss(c.text), c.expected) << c.text;
}

TEST(VoiceColorsBlending, OKLabRoundTripAndMix) {
    const VoiceRGB a{255, 70, 120}, b{60, 190, 255};
    const VoiceRGB same = a.mixed(b, 0);
    EXPECT_EQ(same, a) << "a fraction of 0 is the colour bit for bit";
    expectRgbNear(a.mixed(b, 2), b, 1e-3, "a fraction above 1 is the other colour");
    for (const VoiceRGB& c : {VoiceRGB{0, 0, 0}, VoiceRGB{255, 255, 255}, VoiceRGB{12, 200, 99}})
        expectRgbNear(fromOKLab(toOKLab(c)), c, 1e-3, "round trip");
    expectRgbNear(fromOKLab(toOKLab(VoiceRGB{300, -20, 128})), VoiceRGB{255, 0, 128}, 1e-3, "clamped on the way back");
}

TEST(VoiceColorsMoods, ClampBlendAndPaletteCorners) {
    EXPECT_EQ(VoiceMood::make(-3, 2, -1), (VoiceMood{-1, 1, 0}));
    EXPECT_EQ(VoiceMood::blend(std::nullopt, std::nullopt, 0.5), (VoiceMood{0, 0.3, 0}));
    const auto toneOnly = VoiceMood::blend(VoiceMood::happy, std::nullopt, 1);
    EXPECT_EQ(toneOnly, (VoiceMood{0, 0.75, 1}));
    const auto& palette = VoiceMoodPalette::standard();
    const auto happy = palette.colors(1, 1, ResolvedVoiceTheme::dark);
    const auto sad = palette.colors(-1, 0, ResolvedVoiceTheme::dark);
    for (std::size_t i = 0; i < 7; ++i) {
        expectRgbNear(happy[i], palette.dark.happy[i], 1e-3, "happy corner");
        expectRgbNear(sad[i], palette.dark.sad[i], 1e-3, "sad corner");
    }
    EXPECT_EQ(VoicePalettes::colors(VoiceColorVariant::mono, ResolvedVoiceTheme::light).front(),
              (VoiceRGB{60, 60, 60}));
    EXPECT_EQ(colorVariantFromString("Gold"), std::nullopt);
}

TEST(VoiceResolvedLook, MoodTintsLobesFullyAndTheBandThreeQuarters) {
    VoiceResolved look;
    look.colors = VoicePalettes::colors(VoiceColorVariant::colorful, ResolvedVoiceTheme::dark);
    look.bandColors = VoicePalettes::bandColors(ResolvedVoiceTheme::dark);
    EXPECT_EQ(look.moodColors(1, 1, 0.001), look.colors);
    const auto target = look.moodPalette.colors(1, 1, ResolvedVoiceTheme::dark);
    const auto tinted = look.moodColors(1, 1, 1);
    for (std::size_t i = 0; i < 7; ++i) expectRgbNear(tinted[i], target[i], 1e-3, "full tint");
    const auto band = look.moodBandColors(1, 1, 1);
    EXPECT_EQ(band.core, look.bandColors.core);
    expectRgbNear(band.above, look.bandColors.above.mixed(target[1], 0.75), 1e-9, "above towards colour 1");
}

TEST(VoiceBandCurveMaths, BellTailCornerAndPoints) {
    for (double p : {1.0, 1.75, 3.0}) {
        EXPECT_DOUBLE_EQ(VoiceBandCurve::bell(0, p, 0.87, 0.12), 1);
        EXPECT_NEAR(VoiceBandCurve::bell(1, p, 0.87, 0.12), 0, 1e-12);
        EXPECT_NEAR(VoiceBandCurve::bell(-1, p, 0.87, 0.12), 0, 1e-12);
    }
    EXPECT_LT(VoiceBandCurve::bell(-0.5, 1.75, 0.87, 0.12), VoiceBandCurve::bell(0.5, 1.75, 0.87, 0.12))
        << "positive skew narrows the left side";
    EXPECT_EQ(VoiceBandCurve::tailLift(50, 100, 1, 0.5, 2), 0);
    EXPECT_DOUBLE_EQ(VoiceBandCurve::tailLift(100, 100, 1, 0.5, 2), 1);
    EXPECT_DOUBLE_EQ(VoiceBandCurve::tailLift(0.4, 0.5, 1, 0.5, 1), 0.4 - 0.25) << "unnormalised below one point";
    EXPECT_EQ(VoiceBandCurve::paintedRadius(20, 30, 100), 15);
    EXPECT_EQ(VoiceBandCurve::paintedRadius(-5, 30, 100), 0);
    EXPECT_EQ(VoiceBandCurve::cornerLift(0, 100, 10, 0), 10);
    EXPECT_EQ(VoiceBandCurve::cornerLift(50, 100, 10, 0), 0);

    const auto g = VoiceGeometry::defaults();
    VoiceBandCurve::Frame tails, corner;
    corner.corner = 0.25;
    const auto withTails = VoiceBandCurve::points(g, tails, QSizeF(200, 60), 12);
    ASSERT_EQ(withTails.size(), 57u);
    EXPECT_DOUBLE_EQ(withTails.front().x(), -g.bandTailOverflow);
    EXPECT_DOUBLE_EQ(withTails.back().x(), 200 + g.bandTailOverflow);
    const auto noTails = VoiceBandCurve::points(g, corner, QSizeF(200, 60), 12);
    const double L = g.rangeWidth * VoiceBandCurve::ceilingHalfWidth;
    EXPECT_DOUBLE_EQ(noTails.front().x(), 100 - L) << "a corner of 0.25 turns the tails off";
    EXPECT_DOUBLE_EQ(noTails.back().x(), 100 + L);
}

TEST(VoiceBandCurveMaths, CoreLightStops) {
    const auto stops = coreLightStops(1.8);
    ASSERT_EQ(stops.size(), 4u);
    EXPECT_NEAR(stops[1].first, 0.36, 1e-12);
    EXPECT_NEAR(stops[2].first, 0.6, 1e-12);
    EXPECT_NEAR(stops[2].second, 0.83, 1e-12);
    EXPECT_NEAR(stops[3].first, 0.832, 1e-12);
}
