#include "Corvella/capture/ThreadSafeAudioStores.h"
#include "Corvella/indicator/IndicatorQml.h"
#include "Corvella/indicator/VoiceWaveform.h"
#include "Corvella/indicator/VoiceWaveformView.h"

#include "support/ImageCompare.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>

using namespace corvella;

namespace {
using Config = VoiceWaveformBars::Config;
const QSizeF kView(220, 26);

Config recording(double t = 0) {
    Config c;
    c.isRecording = true;
    c.time = t;
    return c;
}
}  // namespace

TEST(VoiceWaveformBars, FrameWidthProfilesAndTicks) {
    EXPECT_EQ(VoiceWaveformBars::frameWidth(10, 2, 2), 38);
    EXPECT_EQ(VoiceWaveformBars::frameWidth(0, 2, 2), 0);
    EXPECT_EQ(VoiceWaveformBars::tickInterval(true, true, true), 1.0 / 30);
    EXPECT_EQ(VoiceWaveformBars::tickInterval(false, true, true), 0.05);
    EXPECT_EQ(VoiceWaveformBars::tickInterval(false, true, false), 1.0 / 12);
    EXPECT_EQ(VoiceWaveformBars::tickInterval(false, false, true), std::nullopt);

    VoiceWaveformBars one;
    Config c;
    c.barCount = 1;
    one.apply(c, std::nullopt, kView);
    EXPECT_DOUBLE_EQ(one.heightProfile()[0], 1);
    VoiceWaveformBars none;
    c.barCount = 0;
    none.apply(c, std::nullopt, kView);
    EXPECT_TRUE(none.bars().empty());
}

TEST(VoiceWaveformBars, IdleRowsRestAtTheMinimumWithTheirAppearancesOpacity) {
    struct Case {
        bool light, glass;
        double opacity;
    };
    for (const auto& k : {Case{false, true, 0.8}, Case{false, false, 0.7}, Case{true, true, 0.85}}) {
        VoiceWaveformBars bars;
        Config c;
        c.isLightMode = k.light;
        c.onGlass = k.glass;
        bars.apply(c, std::nullopt, kView);
        for (const auto& bar : bars.bars()) {
            EXPECT_EQ(bar.frame.height(), 2);
            EXPECT_NEAR(bar.top.alphaF(), k.opacity, 0.002);
        }
        EXPECT_DOUBLE_EQ(bars.bars().front().frame.x(), (220 - 38) / 2.0) << "centred";
    }
}

TEST(VoiceWaveformBars, EnvelopesRiseFastAndFallByTheirProfile) {
    VoiceWaveformBars bars;
    Config c = recording();
    c.barCount = 5;
    bars.apply(c, std::vector<float>{1.4f, 0.5f, 1, 0.5f, 1}, kView);
    EXPECT_DOUBLE_EQ(bars.envelopes()[0], 0.55) << "1.4 counts as 1; a rise closes 55 % per tick";
    bars.apply(c, std::vector<float>{0, 0, 0, 0, 0}, kView);
    EXPECT_NEAR(bars.envelopes()[0], 0.55 * (1 - 0.32), 1e-12) << "an end bar falls by 32 %";
    EXPECT_NEAR(bars.envelopes()[2], 0.55 * (1 - 0.22), 1e-12) << "the middle bar by 22 %";
    bars.apply(c, std::vector<float>{0, 0, 0, 0, 0}, kView);
    EXPECT_GT(bars.envelopes()[2], 0) << "the same recording configuration keeps the envelopes";
    c.isRecording = false;
    bars.apply(c, std::nullopt, kView);
    EXPECT_EQ(bars.envelopes()[2], 0) << "idle resets them";
}

TEST(VoiceWaveformBars, ProcessingAfterRecordingSweepsAndTurnsWhite) {
    VoiceWaveformBars bars;
    bars.apply(recording(5), std::vector<float>(10, 0.3f), kView);
    Config p;
    p.isProcessing = true;
    p.time = 10;
    bars.apply(p, std::nullopt, kView);
    EXPECT_EQ(bars.processingStartTime(), 10);
    auto heightOf = [&](double t, int i) {
        p.time = t;
        bars.apply(p, std::nullopt, kView);
        return bars.bars()[std::size_t(i)].frame.height();
    };
    EXPECT_EQ(heightOf(10.07, 2), 2) << "bar 3 has not started at 0.07 s";
    EXPECT_GT(heightOf(10.17, 2), 2) << "it bumps between 0.08 and 0.26 s";
    EXPECT_EQ(heightOf(10.27, 2), 2);
    p.time = 10.25;
    bars.apply(p, std::nullopt, kView);
    EXPECT_EQ(bars.bars()[0].top, QColor::fromRgbF(1, 1, 1, 0.85f)) << "white after 0.25 s in the dark";

    VoiceWaveformBars fromIdle;
    p.time = 3;
    fromIdle.apply(p, std::nullopt, kView);
    p.time = 3.1;
    fromIdle.apply(p, std::nullopt, kView);
    EXPECT_EQ(fromIdle.processingStartTime(), 0);
    EXPECT_EQ(fromIdle.bars()[0].frame.height(), 2) << "processing from idle: flat bars";
}

TEST(VoiceWaveformBars, ReducedMotionRecordsAtHalfHeightWithOpacityByEnvelope) {
    VoiceWaveformBars bars;
    Config c = recording();
    c.reduceMotion = true;
    bars.apply(c, std::vector<float>(10, 1), kView);
    for (const auto& bar : bars.bars()) {
        EXPECT_EQ(bar.frame.height(), 7);
        EXPECT_NEAR(bar.opacity, 0.3 + 0.7 * 0.55, 1e-12);
    }
}

TEST(VoiceWaveformBars, ColoursAreWorkedOutOnlyWhenTheAppearanceChanges) {
    VoiceWaveformBars bars;
    for (int i = 0; i < 5; ++i) bars.apply(recording(i / 30.0), std::vector<float>(10, 0.2f), kView);
    EXPECT_EQ(bars.colourComputations(), 1);
    Config light = recording(1);
    light.isLightMode = true;
    bars.apply(light, std::vector<float>(10, 0.2f), kView);
    EXPECT_EQ(bars.colourComputations(), 2);
}

// A recording row at a fixed time, painted at twice the size, against its reference picture.
TEST(VoiceWaveformBars, RecordingRowMatchesItsReference) {
    VoiceWaveformBars bars;
    for (int i = 0; i <= 6; ++i)
        bars.apply(recording(1.0 + i / 30.0),
                   std::vector<float>{0.1f, 0.3f, 0.6f, 0.9f, 1.0f, 0.8f, 0.5f, 0.3f, 0.2f, 0.1f}, kView);
    QImage image(440, 52, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(20, 20, 20));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);
    bars.paint(p);
    p.end();
    testsupport::expectMatchesReference(image, QStringLiteral(CORVELLA_TEST_DATA "/voice/waveform-recording-dark.png"),
                                        6, 200);
}

// The QML view: its frame, its ticks on the shared clock and the band store it reads.
TEST(VoiceWaveformViewTest, FrameTicksAndBandStore) {
    QQmlEngine engine;
    registerIndicatorQml(engine);
    QQmlComponent component(&engine);
    component.setData("import Corvella.Indicator\nVoiceWaveformView { barCount: 10; maxBarHeight: 12 }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    auto* view = qobject_cast<VoiceWaveformView*>(object.get());
    ASSERT_TRUE(view) << component.errorString().toStdString();
    EXPECT_EQ(view->implicitWidth(), 38);
    EXPECT_EQ(view->implicitHeight(), 12);
    view->setSize(kView);
    EXPECT_FALSE(view->ticks()) << "an idle row does not tick";

    ThreadSafeAudioBands store(10);
    const std::vector<float> loud(10, 1.0f);
    store.setBands(loud.data(), loud.size());
    view->setBandsStore(&store);
    view->setProperty("isRecording", true);
    EXPECT_TRUE(view->ticks());
    EXPECT_DOUBLE_EQ(view->bars().envelopes()[4], 0.55) << "the store is read on the first recording tick";
    view->tick(1);
    EXPECT_DOUBLE_EQ(view->bars().envelopes()[4], 0.55 + 0.45 * 0.55) << "and on every tick after it";
    view->setProperty("isRecording", false);
    view->setProperty("isProcessing", true);
    EXPECT_TRUE(view->ticks());
    view->setProperty("isProcessing", false);
    EXPECT_FALSE(view->ticks());
    EXPECT_EQ(view->bars().bars().front().frame.height(), 2) << "resting at the minimum height";
}
