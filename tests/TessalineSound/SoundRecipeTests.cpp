#include "TessalineSound/SoundRecipe.h"

#include <gtest/gtest.h>

using namespace tessaline::sound;

TEST(SoundCatalogue, NamesAreExactAndInOrder) {
    QStringList names;
    for (SoundName n : allSoundNames) names << toString(n);
    EXPECT_EQ(names, QString("chime sparkle droplet bloom whisper tick press release toggle success error page loading "
                             "ready pulse scan arrival")
                         .split(' '));
    EXPECT_EQ(soundNameFromString("arrival"), SoundName::arrival);
    EXPECT_EQ(soundNameFromString("Chime"), std::nullopt);
    EXPECT_EQ(soundNameFromString(""), std::nullopt);
    EXPECT_EQ(waveformFromString("sawtooth"), SoundWaveform::sawtooth);
    EXPECT_EQ(filterFromString("Lowpass"), std::nullopt);
    for (SoundName n : allSoundNames) EXPECT_EQ(soundNameFromString(toString(n)), n);
}

TEST(SoundCatalogue, RecipesKeepTheirLayerOrderAndCompareByValue) {
    EXPECT_EQ(recipe(SoundName::success), recipe(SoundName::success));
    const auto& whisper = recipe(SoundName::whisper);
    ASSERT_EQ(whisper.layers.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<NoiseLayer>(whisper.layers[0]));
    EXPECT_EQ(std::get<ToneLayer>(whisper.layers[1]).glideTo, 660.0);
    EXPECT_TRUE(std::holds_alternative<NoiseLayer>(recipe(SoundName::ready).layers[0]));
    EXPECT_EQ(recipe(SoundName::bloom).layers[1], SoundLayer(tone(SoundWaveform::sine, 528, 0, 0.06, 0.34, 0.05, 12)));
    EXPECT_EQ(recipe(SoundName::arrival).shimmer, (Shimmer{0.16, 0.28, 0.18, 3200}));
    EXPECT_FALSE(recipe(SoundName::tick).shimmer);

    SoundRecipe none{0.5, {}, std::nullopt};
    SoundRecipe zero{0.5, {}, Shimmer{}};
    EXPECT_NE(none, zero) << "an absent shimmer is not an all-zero one";
}
