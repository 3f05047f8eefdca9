#include "TessalineVoice/VoiceBeamBox.h"
#include "TessalineVoice/VoicePainter.h"

#include "support/ImageCompare.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

using namespace tessaline::voice;

namespace {
const QSizeF kSize(180, 48);

struct Beam {
    VoiceBeamInputs inputs;
    VoiceDriverBox box;
    VoiceDriverConfig config;
    Beam() {
        inputs.cornerRadius = 16;
        config = driverConfig(inputs, VoiceGeometry::resolved(inputs.type, ResolvedVoiceTheme::dark),
                              ResolvedVoiceTheme::dark, false);
    }
    double at(double date, double level = 0.4, std::optional<double> frozen = std::nullopt) {
        return box.advance(date, VoiceReading{level, std::nullopt}, config, kSize, inputs, frozen);
    }
};
}  // namespace

TEST(VoiceBeamBox, FadeAndElapsedTime) {
    Beam beam;
    EXPECT_NEAR(beam.at(100), 1.0 / 36, 1e-12) << "first frame: 1/60 s of a 0.6 s fade";
    const auto first = beam.box.cached;
    EXPECT_NEAR(beam.at(100), 1.0 / 36, 1e-12) << "the same date steps nothing";
    EXPECT_EQ(beam.box.cached, first);

    Beam gap;
    gap.at(0);
    Beam small;
    small.at(0);
    gap.at(2.0);
    small.at(0.05);
    EXPECT_EQ(gap.box.cached, small.box.cached) << "a 2 s gap advances only 0.05 s";

    Beam fading;
    for (int i = 1; i <= 60; ++i) fading.at(i / 60.0);
    EXPECT_NEAR(fading.box.fade, 1, 1e-9);
    fading.inputs.active = false;
    double opacity = 1;
    int frames = 0;
    for (int i = 61; opacity > 0 && i < 200; ++i, ++frames) opacity = fading.at(i / 60.0);
    EXPECT_LE(frames, 31) << "gone within half a second";
    fading.inputs.active = true;
    EXPECT_GT(fading.at(200 / 60.0), 0) << "fades in again from where it was";

    Beam paused;
    paused.inputs.paused = true;
    EXPECT_EQ(paused.at(5), 0) << "a paused first frame has no elapsed time";
    EXPECT_EQ(paused.box.cached, VoiceFrame::initial());
}

TEST(VoiceBeamBox, FrozenTimeIsAPureFunctionOfTime) {
    Beam a, b, c;
    a.at(0, 0.4, 10.0);
    b.at(0, 0.4, 25.0);
    EXPECT_EQ(a.box.cached, b.box.cached) << "beyond 10 s the frame is the 10 s one";
    EXPECT_EQ(a.at(5, 0.9, 10.0), 1);
    EXPECT_EQ(a.box.cached, b.box.cached) << "an unchanged frozen time recomputes nothing";

    c.at(0, 0.4, 2.0);
    c.at(0, 0.4, 0.0);
    EXPECT_EQ(c.box.cached, VoiceFrame::initial()) << "time zero draws the first frame, not the last one";
    EXPECT_EQ(c.box.fade, 1);
    c.at(0, 0.4, -3.0);
    EXPECT_EQ(c.box.cached, VoiceFrame::initial());
}

TEST(VoiceBeamLook, ThemeColoursAndOverrides) {
    VoiceBeamInputs in;
    in.customColors = {VoiceRGB{1, 2, 3}};
    in.customBandColors.above = VoiceRGB{9, 9, 9};
    const auto light =
        resolveLook(in, VoiceGeometry::resolved(in.type, ResolvedVoiceTheme::light), ResolvedVoiceTheme::light);
    EXPECT_EQ(light.colors[0], (VoiceRGB{1, 2, 3}));
    EXPECT_EQ(light.colors[1], VoicePalettes::colors(VoiceColorVariant::colorful, ResolvedVoiceTheme::light)[1]);
    EXPECT_EQ(light.bandColors.above, (VoiceRGB{9, 9, 9}));
    EXPECT_EQ(light.bandColors.core, (VoiceRGB{197, 139, 255}));
    EXPECT_EQ(light.brightness, 0.95);
    in.customColors.assign(9, VoiceRGB{4, 4, 4});
    EXPECT_EQ(resolveLook(in, VoiceGeometry::defaults(), ResolvedVoiceTheme::dark).colors.size(), 7u);
    const auto config = driverConfig(in, VoiceGeometry::defaults(), ResolvedVoiceTheme::light, true);
    EXPECT_EQ(config.hueRange, 40);
    EXPECT_EQ(config.hueDuration, 8.5);
    EXPECT_TRUE(config.reducedMotion);
}

// The band of a frozen frame at the indicator's size, against a reference picture kept with the
// tests (the glow needs a scene graph: tests/e2e/voice). CORVELLA_UPDATE_VOICE_REFERENCES=1 writes
// it anew (look at it before committing).
TEST(VoiceBeamRender, TheFrozenBandMatchesItsReference) {
    VoiceBeamInputs in;
    in.cornerRadius = 16;
    const auto theme = ResolvedVoiceTheme::dark;
    const auto geometry = VoiceGeometry::resolved(in.type, theme);
    VoiceDriverBox box;
    const auto config = driverConfig(in, geometry, theme, false);
    box.advance(0, VoiceReading{0, std::vector<double>{0.5, 0.3, 0.2}}, config, kSize, in, 2.0,
                [](double t) { return 0.3 + 0.2 * std::sin(t * 3); });
    const QImage band =
        VoicePainter::bandCanvas(resolveLook(in, geometry, theme), box.cached, kSize, in.cornerRadius, 1);
    EXPECT_EQ(band.size(), QSize(90, 24)) << "half a pixel per point";
    QImage image(360, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(20, 20, 20));
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, 360, 96), band);
    p.end();
    testsupport::expectMatchesReference(image, QStringLiteral(CORVELLA_TEST_DATA "/voice/beam-band-only-dark.png"), 6,
                                        200);
}
