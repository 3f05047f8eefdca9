#include "TessalineVoice/VoiceBeamBox.h"
#include "TessalineVoice/VoiceColorMatrix.h"
#include "TessalineVoice/VoiceGlow.h"

#include <gtest/gtest.h>

using namespace tessaline::voice;

namespace {
const QSizeF kSize(180, 48);

struct Look {
    VoiceBeamInputs inputs;
    ResolvedVoiceTheme theme = ResolvedVoiceTheme::dark;
    VoiceResolved resolved() const { return resolveLook(inputs, VoiceGeometry::resolved(inputs.type, theme), theme); }
};

// A frame partway into speech, so every lobe has some height.
VoiceFrame speaking(ResolvedVoiceTheme theme = ResolvedVoiceTheme::dark) {
    VoiceDriver driver;
    VoiceBeamInputs in;
    const auto config = driverConfig(in, VoiceGeometry::resolved(in.type, theme), theme, false);
    VoiceFrame f;
    for (int i = 0; i < 40; ++i) f = driver.step(1.0 / 60, config, 0.5, std::nullopt, kSize, 16, std::nullopt);
    return f;
}

std::vector<float> record(const std::vector<float>& list, int index) {
    const auto from = list.begin() + index * kGlowLobeRecordSize;
    return {from, from + kGlowLobeRecordSize};
}
}  // namespace

TEST(VoiceGlowLayersTest, FalloffFromSoftness) {
    struct Case {
        double softness, falloff;
    };
    for (const auto& c : {Case{1.07, 0.75}, Case{0.5, 0.4}, Case{2, 0.95}, Case{0.57, 0.4}, Case{0.58, 0.41}})
        EXPECT_DOUBLE_EQ(glowFalloff(c.softness), c.falloff) << c.softness;
}

TEST(VoiceGlowLayersTest, ArgumentsOfTheFourCalls) {
    Look look;
    look.inputs.cornerRadius = 16;
    const auto resolved = look.resolved();
    const auto& G = resolved.geometry;
    const auto f = speaking();
    const auto layers = VoiceGlowLayers::make(resolved, f, kSize, 1);

    const float modes[] = {1, 0, 2, 3};
    const VoiceGlowCall* calls[] = {&layers.inner, &layers.stroke, &layers.bloom, &layers.mask};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[i]->mode, modes[i]);
        EXPECT_EQ(calls[i]->origin, (std::array<float, 2>{0, 0}));
        EXPECT_EQ(calls[i]->size, (std::array<float, 2>{180, 48}));
        EXPECT_EQ(calls[i]->radius, 16);
        EXPECT_EQ(calls[i]->one, 1);
        EXPECT_EQ(calls[i]->matrix, voiceColorMatrix(f.hue, resolved.brightness, resolved.saturation));
    }
    EXPECT_FLOAT_EQ(layers.inner.parameter, float(G.scale * 28));
    EXPECT_EQ(layers.stroke.parameter, 0);
    EXPECT_EQ(layers.inner.shape.size(), 12u);
    EXPECT_EQ(layers.stroke.shape.size(), 10u);
    EXPECT_EQ(layers.bloom.shape, layers.mask.shape);
    EXPECT_FLOAT_EQ(layers.bloom.shape[2], float(G.rangeWidth * 200 * f.w * f.maskWidth));
    EXPECT_FLOAT_EQ(layers.inner.shape[3], float(G.rangeHeight * 64 * f.h + f.lift));
    EXPECT_EQ(layers.mask.lobes, std::vector<float>{0});
    EXPECT_EQ(layers.bloom.opacity, 1);
    EXPECT_EQ(layers.mask.opacity, 1);
    EXPECT_DOUBLE_EQ(layers.bloomOpacity, f.glow * resolved.strength * resolved.bloomOpacity);

    // Inner: seven lobes, the first one laid out from the frame's lobe 0.
    ASSERT_EQ(layers.inner.lobes.size(), 7u * kGlowLobeRecordSize);
    const auto& lobe = VoiceLobes::all()[0];
    const double v = glowFalloff(G.softness);
    const auto first = record(layers.inner.lobes, 0);
    EXPECT_FLOAT_EQ(first[0], float(f.w * (f.cx + f.lobes[0].x) + 90));
    EXPECT_FLOAT_EQ(first[1], float(f.lobes[0].y + 48));
    EXPECT_FLOAT_EQ(first[2], float(f.w * std::round(G.glowWidth * 0.9 * G.innerScale * lobe.w)));
    EXPECT_FLOAT_EQ(first[3], float(f.h * std::round(G.glowHeight * 0.9 * G.innerScale * G.innerHeight * lobe.h) *
                                    f.lobes[0].amplitude));
    EXPECT_EQ((std::vector<float>(first.begin() + 4, first.end())),
              (std::vector<float>{float(resolved.colors[0].r), float(resolved.colors[0].g), float(resolved.colors[0].b),
                                  0, 0.46f, float(v), 0, float(v), 0}));
    EXPECT_EQ(layers.inner.shadow, (std::vector<float>{1, 1, 1, 0.1f, float(G.scale * 9)}));
    EXPECT_EQ(layers.stroke.shadow, std::vector<float>{0});

    // Stroke: the core record first, then seven lobes 2 points lower.
    ASSERT_EQ(layers.stroke.lobes.size(), 8u * kGlowLobeRecordSize);
    EXPECT_EQ(record(layers.stroke.lobes, 0),
              (std::vector<float>{float(f.cx * f.w + 90), float(f.cy + 48 + 2), float(f.w * 30 * G.coreSize),
                                  float(f.h * 30 * G.coreSize), 255, 255, 255, 0, 0.45f, 0.3f, 0.14f, 0.65f, 0}));
    EXPECT_FLOAT_EQ(record(layers.stroke.lobes, 1)[1], float(f.lobes[0].y + 2 + 48));
    EXPECT_FLOAT_EQ(record(layers.bloom.lobes, 0)[8], 0.9f) << "the bloom's centre value in the dark theme";
}

TEST(VoiceGlowLayersTest, ThemeMonoMoodAndEmptyLobes) {
    Look light;
    light.theme = ResolvedVoiceTheme::light;
    const auto lf = speaking(ResolvedVoiceTheme::light);
    const auto lr = light.resolved();
    const auto lightLayers = VoiceGlowLayers::make(lr, lf, kSize, 1);
    EXPECT_EQ(lightLayers.inner.matrix, voiceColorMatrix(lf.hue + 5, lr.brightness, lr.saturation))
        << "the light theme turns the hue 5 degrees further";
    const auto core = record(lightLayers.stroke.lobes, 0);
    EXPECT_FLOAT_EQ(core[2], float(lf.w * 40 * lr.geometry.coreSize));
    EXPECT_EQ((std::vector<float>(core.begin() + 4, core.end())),
              (std::vector<float>{0, 0, 0, 0, 0.55f, 0.35f, 0.22f, 0.7f, 0}));

    Look mono;
    mono.inputs.colorVariant = VoiceColorVariant::mono;
    auto f = speaking();
    f.glow = 1;
    const auto mr = mono.resolved();
    EXPECT_FLOAT_EQ(VoiceGlowLayers::make(mr, f, kSize, 1).inner.opacity, float(0.6 * mr.innerOpacity));

    // A sure mood paints the lobes in the mood's own colours; no confidence leaves the palette.
    Look plain;
    auto moody = speaking();
    moody.mood = VoiceMood::make(0.8, 0.9, 1);
    const auto pr = plain.resolved();
    const auto tinted = VoiceGlowLayers::make(pr, moody, kSize, 1);
    const auto target = pr.moodPalette.colors(0.8, 0.9, pr.theme);
    EXPECT_NEAR(record(tinted.inner.lobes, 2)[4], target[2].r, 1.0);
    EXPECT_NEAR(record(tinted.inner.lobes, 2)[6], target[2].b, 1.0);
    moody.mood.confidence = 0.001;
    EXPECT_FLOAT_EQ(record(VoiceGlowLayers::make(pr, moody, kSize, 1).inner.lobes, 2)[4], float(pr.colors[2].r));

    // Before any step the frame has no lobes: every lobe list is the single 0.
    auto none = VoiceFrame::initial();
    none.lobes.clear();
    const auto bare = VoiceGlowLayers::make(pr, none, kSize, 1);
    EXPECT_EQ(bare.inner.lobes, std::vector<float>{0});
    EXPECT_EQ(bare.bloom.lobes, std::vector<float>{0});
    EXPECT_EQ(bare.stroke.lobes.size(), std::size_t(kGlowLobeRecordSize)) << "the core record stays";

    VoiceResolved sharp = pr;
    sharp.geometry.glowSize = 0;
    EXPECT_EQ(VoiceGlowLayers::make(sharp, f, kSize, 1).bloomBlur, 0.5);
}
