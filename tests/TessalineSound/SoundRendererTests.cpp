#include "TessalineSound/SoundRenderer.h"

#include <gtest/gtest.h>
#include <cstring>

using namespace tessaline::sound;

namespace {
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}
}  // namespace

TEST(SoundRenderer, DurationsAndFrameCountsAt48kHz) {
    struct Case {
        SoundName name;
        double seconds;
        std::size_t frames;
    };
    for (const auto& c : {Case{SoundName::bloom, 1.5, 72000}, Case{SoundName::success, 1.154, 55392},
                          Case{SoundName::tick, 0.069, 3313}}) {
        // tick: 0.001 + 0.018 + 0.05 sums to a hair above 0.069, so the frame count rounds up to 3313.
        EXPECT_NEAR(SoundRenderer::duration(recipe(c.name)), c.seconds, 1e-12) << toString(c.name).toStdString();
        EXPECT_EQ(SoundRenderer::render(recipe(c.name), 48000).size(), c.frames) << toString(c.name).toStdString();
    }
    for (SoundName n : allSoundNames) {
        const auto samples = SoundRenderer::render(recipe(n), 48000);
        EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 0.01f) << toString(n).toStdString();
    }
}

TEST(SoundRenderer, ShimmerTailFollowsItsFeedback) {
    const SoundLayer layer = tone(SoundWaveform::sine, 440, 0, 0.01, 0.04, 0.1);
    auto withFeedback = [&](double g) { return SoundRecipe{1, {layer}, Shimmer{0.2, g, 0.1, 3000}}; };
    EXPECT_DOUBLE_EQ(SoundRenderer::duration(withFeedback(0)), 0.1) << "no feedback, no tail";
    EXPECT_DOUBLE_EQ(SoundRenderer::duration(withFeedback(1)), 0.1 + 0.2) << "one delay";
    EXPECT_DOUBLE_EQ(SoundRenderer::duration(withFeedback(3)), 0.1 + 0.2);
    EXPECT_DOUBLE_EQ(SoundRenderer::duration(withFeedback(0.5)), 0.1 + 0.2 * 15);
}

TEST(SoundRenderer, EmptyAndBrokenRecipesRenderOneSilentFrame) {
    EXPECT_EQ(SoundRenderer::render(SoundRecipe{1, {}, std::nullopt}, 48000), std::vector<float>{0.0f});
    const SoundRecipe broken{1, {tone(SoundWaveform::sine, 440, 0, -1, 0.1, 0.1)}, std::nullopt};
    EXPECT_EQ(SoundRenderer::render(broken, 48000), std::vector<float>{0.0f});
    EXPECT_EQ(SoundRenderer::render(recipe(SoundName::chime), 0), std::vector<float>{0.0f});
    EXPECT_EQ(SoundRenderer::render(recipe(SoundName::chime), std::numeric_limits<double>::infinity()),
              std::vector<float>{0.0f});
}

TEST(SoundRenderer, OutputIsBitIdenticalAcrossRuns) {
    for (SoundName n : {SoundName::success, SoundName::toggle, SoundName::arrival})
        EXPECT_TRUE(sameBits(SoundRenderer::render(recipe(n), 48000), SoundRenderer::render(recipe(n), 48000)));
}

TEST(SoundRenderer, NoiseSeedsComeFromTheLayersPlace) {
    const auto& toggle = recipe(SoundName::toggle);
    const NoiseLayer second = std::get<NoiseLayer>(toggle.layers[1]);
    // A silent tone layer: no samples, but it takes a seed position.
    const SoundLayer silent = tone(SoundWaveform::sine, 440, 0, 0, 0, 0.1);
    const auto atFirst = SoundRenderer::render(SoundRecipe{1, {second, silent}, std::nullopt}, 48000);
    const auto atSecond = SoundRenderer::render(SoundRecipe{1, {silent, second}, std::nullopt}, 48000);
    EXPECT_FALSE(sameBits(atFirst, atSecond)) << "the two places give different noise";
    const auto otherRecipe = SoundRenderer::render(
        SoundRecipe{1, {second, tone(SoundWaveform::square, 100, 0, 0, 0, 1)}, std::nullopt}, 48000);
    EXPECT_TRUE(sameBits(atFirst, otherRecipe)) << "the same layer at the same place in another recipe";
}

TEST(SoundRenderer, FilterFrequencyIsCappedAndBandPassQHasAFloor) {
    auto bandpass = [](double f, double q) {
        return SoundRenderer::render(SoundRecipe{1, {noise(SoundFilter::bandpass, f, q, 0, 0.001, 0.02, 0.1)}, {}},
                                     48000);
    };
    EXPECT_TRUE(sameBits(bandpass(30000, 1.2), bandpass(24000, 1.2)));
    EXPECT_FALSE(sameBits(bandpass(20000, 1.2), bandpass(24000, 1.2)));
    EXPECT_TRUE(sameBits(bandpass(3000, 0), bandpass(3000, 0.0001)));
    auto lowpass = [](double f) {
        return SoundRenderer::render(SoundRecipe{1, {noise(SoundFilter::lowpass, f, 0.7, 0, 0.001, 0.02, 0.1)}, {}},
                                     44100);
    };
    EXPECT_TRUE(sameBits(lowpass(96000), lowpass(22050)));
}

TEST(SoundRenderer, FirstSampleAndOutputStage) {
    // At phase 0 only the square wave is non-zero: the envelope floor, times four at the output.
    struct Case {
        SoundWaveform waveform;
        double gain;
        float first;
    };
    for (const auto& c : {Case{SoundWaveform::sine, 1, 0.0f}, Case{SoundWaveform::triangle, 1, 0.0f},
                          Case{SoundWaveform::sawtooth, 1, 0.0f}, Case{SoundWaveform::square, 1, 0.0004f},
                          Case{SoundWaveform::square, 3000, 1.0f}, Case{SoundWaveform::square, -3000, -1.0f}}) {
        const auto s =
            SoundRenderer::render(SoundRecipe{c.gain, {tone(c.waveform, 440, 0, 0.01, 0.05, 0.5)}, {}}, 48000);
        EXPECT_FLOAT_EQ(s.front(), c.first) << toString(c.waveform).toStdString() << " gain " << c.gain;
    }
    const auto loud =
        SoundRenderer::render(SoundRecipe{50, {tone(SoundWaveform::sine, 440, 0, 0.01, 0.05, 1)}, {}}, 8000);
    for (float v : loud) ASSERT_TRUE(v >= -1.0f && v <= 1.0f);
}

TEST(SoundRenderer, EnvelopeRisesAndFallsExponentially) {
    const SoundEnvelope e{0, 0.1, 0.2, 0.5};
    EXPECT_DOUBLE_EQ(SoundRenderer::envelope(e, -0.01), 0);
    EXPECT_DOUBLE_EQ(SoundRenderer::envelope(e, 0), 0.0001);
    EXPECT_NEAR(SoundRenderer::envelope(e, 0.05), std::sqrt(0.0001 * 0.5), 1e-12);
    EXPECT_DOUBLE_EQ(SoundRenderer::envelope(e, 0.1), 0.5);
    EXPECT_NEAR(SoundRenderer::envelope(e, 0.2), std::sqrt(0.0001 * 0.5), 1e-12);
    EXPECT_DOUBLE_EQ(SoundRenderer::envelope(e, 0.31), 0);
    EXPECT_DOUBLE_EQ(SoundRenderer::envelope(SoundEnvelope{0, 0, 0.2, 0.5}, 0), 0.5) << "no attack: the peak at once";
}
