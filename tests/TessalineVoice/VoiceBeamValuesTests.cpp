#include "TessalineVoice/VoiceBeamItem.h"
#include "TessalineVoice/VoiceBeamValues.h"

#include <gtest/gtest.h>
#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>

using namespace tessaline::voice;

TEST(VoiceBeamValuesTest, MapsAndListsFromQml) {
    const auto style = VoiceBeamValues::surfaceStyle({{"height", 1.4},
                                                      {"dotShape", "square"},
                                                      {"linePattern", "Grid"},
                                                      {"seeThrough", true},
                                                      {"fade", "soft"},
                                                      {"unknown", 3}});
    EXPECT_EQ(style.height, 1.4);
    EXPECT_EQ(style.dotShape, VoiceDotShape::square);
    EXPECT_EQ(style.linePattern, VoiceLinePattern::rows) << "raw values are case-sensitive";
    EXPECT_TRUE(style.seeThrough);
    EXPECT_EQ(style.fade, VoiceSurfaceStyle{}.fade) << "a value that is no number is left out";

    auto expected = VoiceGeometry::defaults();
    expected.glowWidth = 2;
    expected.bandTail = 0;
    EXPECT_EQ(VoiceBeamValues::tuned(VoiceGeometry::defaults(), {{"glowWidth", 2}, {"bandTail", 0}, {"nope", 5}}),
              expected);

    EXPECT_EQ(VoiceBeamValues::mood({}), std::nullopt);
    EXPECT_EQ(VoiceBeamValues::mood({{"valence", 2}, {"confidence", 0.5}}), VoiceMood::make(1, 0.3, 0.5))
        << "clamped, with the neutral arousal";

    EXPECT_EQ(VoiceBeamValues::colors({"#ff0000", "rgb(0, 128, 255)", "nonsense", QColor(1, 2, 3)}),
              (std::vector<VoiceRGB>{{255, 0, 0}, {0, 128, 255}, {1, 2, 3}}));
    const auto band = VoiceBeamValues::bandColors({{"above", "#010203"}});
    EXPECT_EQ(band.above, (VoiceRGB{1, 2, 3}));
    EXPECT_FALSE(band.core || band.mid || band.below);
}

TEST(VoiceBeamValuesTest, TheItemTakesLookTuningAndMoodFromQml) {
    QQmlEngine engine;
    registerTessalineVoiceQml(engine);
    QQmlComponent component(&engine);
    component.setData(
        "import TessalineVoice\nVoiceBeam { look: 'lines'; tuning: ({ glowWidth: 1.5 }); "
        "mood: ({ valence: -0.5, arousal: 0.8, confidence: 1 }); strength: 0.7; "
        "surface: ({ linePattern: 'columns' }); colors: ['#102030'] }",
        QUrl());
    std::unique_ptr<QObject> object(component.create());
    auto* beam = qobject_cast<VoiceBeamItem*>(object.get());
    ASSERT_TRUE(beam) << component.errorString().toStdString();
    EXPECT_EQ(beam->look(), "lines");
    EXPECT_EQ(beam->geometry().glowWidth, 1.5);
    EXPECT_EQ(beam->inputs().mood, VoiceMood::make(-0.5, 0.8, 1));
    EXPECT_EQ(beam->inputs().strength, 0.7);
    EXPECT_EQ(beam->surfaceStyle().linePattern, VoiceLinePattern::columns);
    EXPECT_EQ(beam->inputs().customColors, (std::vector<VoiceRGB>{{16, 32, 48}}));
    beam->setProperty("strength", std::nan(""));
    EXPECT_EQ(beam->inputs().strength, std::nullopt) << "NaN gives the look its own strength back";
    beam->setProperty("look", "Dots");
    EXPECT_EQ(beam->look(), "lines") << "an unknown look is ignored";
}
