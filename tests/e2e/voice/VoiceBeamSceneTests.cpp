// The voice beam drawn by a real scene graph on a private X display: with OpenGL the glow comes
// from its shader and the dots and lines are geometry; with the software renderer the band is drawn
// alone and the dots and lines are painted. Drawn at 2× (QT_SCALE_FACTOR). Frozen frames are
// compared with reference pictures kept with the tests (CORVELLA_UPDATE_VOICE_REFERENCES=1 writes them).
#include "TessalineVoice/VoiceBeamItem.h"
#include "TessalineVoice/VoiceSurfaceNode.h"

#include "support/ImageCompare.h"
#include "support/TestSupport.h"
#include "support/VoiceSurfaceFixture.h"

#include <gtest/gtest.h>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

using namespace tessaline::voice;

namespace {
int beamWarnings = 0;
QtMessageHandler previousHandler = nullptr;

void countBeamWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(u"voice beam shows its band only")) ++beamWarnings;
    previousHandler(type, context, message);
}

bool software() {
    return qEnvironmentVariable("QT_QUICK_BACKEND") == u"software";
}

const QColor kBackground(0x14, 0x14, 0x14);

// Shows the window until the scene graph has drawn it once, and grabs it.
QImage drawnWindow(QQuickWindow& window) {
    bool drawn = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { drawn = true; });
    window.show();
    testsupport::spinUntil([&] { return drawn; }, std::chrono::seconds(20));
    return window.grabWindow().convertToFormat(QImage::Format_RGB32);
}

// The painted look of a surface at the window's pixel size over the background: what the software
// scene graph shows.
QImage paintedSurface(const VoiceSurfaceState& state, const std::vector<VoiceSurfaceColor>& inks,
                      const VoiceSurfaceDrawing& drawing, QSizeF size, double cornerRadius, double scale,
                      double opacity) {
    QImage image = VoiceSurfaceLayer::canvas(state, inks, drawing, size, cornerRadius, scale);
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(kBackground);
    QPainter p(&out);
    p.setOpacity(opacity);
    p.drawImage(0, 0, image);
    p.end();
    return out;
}

// A surface from a hand-made state, drawn as geometry.
class HandMadeSurface : public QQuickItem {
public:
    HandMadeSurface() { setFlag(ItemHasContents); }
    VoiceSurfaceState state;
    VoiceSurfaceDrawing drawing;

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override {
        auto* node = old ? static_cast<VoiceSurfaceNode*>(old) : new VoiceSurfaceNode;
        node->update(state, {}, drawing, size(), 0, window()->effectiveDevicePixelRatio());
        return node;
    }
};

std::vector<testsupport::SurfacePoint> handMadeRow(double y, double strength, double raisedFrom = 1e9,
                                                   double raisedY = 0) {
    std::vector<testsupport::SurfacePoint> row;
    for (double x = -10; x <= 190; x += 5)
        row.push_back({x, x >= raisedFrom && x <= raisedFrom + 60 ? raisedY : y, strength});
    return row;
}

class VoiceBeamScene : public ::testing::Test {
protected:
    static void SetUpTestSuite() { previousHandler = qInstallMessageHandler(countBeamWarnings); }
    static void TearDownTestSuite() { qInstallMessageHandler(previousHandler); }

    // One frozen beam on a plain background, grabbed once the scene graph has drawn it.
    QImage render(const QString& beamProperties, const QString& background = u"#141414"_qs,
                  const QString& reading = u"level: 0.4; bands: [0.5, 0.3, 0.2]"_qs) {
        tessaline::voice::registerTessalineVoiceQml(engine_);
        QQmlComponent component(&engine_);
        component.setData(("import QtQuick\nimport TessalineVoice\n"
                           "Rectangle { width: 180; height: 48; color: '" +
                           background +
                           "'\n VoiceBeam { objectName: 'beam'; anchors.fill: parent; "
                           "frozenTime: 2; cornerRadius: 16; " +
                           reading + u"; "_qs + beamProperties + " } }")
                              .toUtf8(),
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        EXPECT_TRUE(root) << component.errorString().toStdString();
        if (!root) return {};
        QQuickWindow window;
        window.resize(180, 48);
        qobject_cast<QQuickItem*>(root.get())->setParentItem(window.contentItem());
        QImage image = drawnWindow(window);
        beam_ = root->findChild<VoiceBeamItem*>(u"beam"_qs);
        glow_ = beam_ && beam_->drawsGlow();
        surfaceGeometry_ = beam_ && beam_->drawsSurfaceGeometry();
        if (beam_) {
            // What the painted look would show of the same surface.
            const auto look = resolveLook(beam_->inputs(), beam_->geometry(), ResolvedVoiceTheme::dark);
            painted_ =
                paintedSurface(beam_->surfaceBox().state, VoiceSurfaceLayer::inks(look, beam_->frame()),
                               VoiceSurfaceLayer::drawing(
                                   look, beam_->look() == u"lines"_qs ? VoiceBeamLook::lines : VoiceBeamLook::dots,
                                   beam_->surfaceStyle()),
                               QSizeF(180, 48), 16, window.effectiveDevicePixelRatio(), look.strength);
        }
        qobject_cast<QQuickItem*>(root.get())->setParentItem(nullptr);
        return image;
    }

    static void compareWithReference(const QImage& image, const QString& file) {
        testsupport::expectMatchesReference(image, QStringLiteral(CORVELLA_TEST_DATA "/voice/") + file, 8, 100);
    }

    static int brightness(const QImage& image, int x, int y) {
        const QRgb p = image.pixel(x, y);
        return qRed(p) + qGreen(p) + qBlue(p);
    }

    QQmlEngine engine_;
    VoiceBeamItem* beam_ = nullptr;
    bool glow_ = false;
    bool surfaceGeometry_ = false;
    QImage painted_;
};
}  // namespace

TEST_F(VoiceBeamScene, TheGlowComesFromTheShaderOrIsLeftOutWithoutOne) {
    const QImage withGlow = render(u"theme: 'dark'"_qs);
    ASSERT_FALSE(withGlow.isNull());
    ASSERT_TRUE(beam_);
    EXPECT_EQ(glow_, !software()) << "the glow needs a scene graph with shaders";
    const QImage bandOnly = render(u"theme: 'dark'; skipsGlow: true"_qs);
    ASSERT_FALSE(glow_);

    // Above the band, in the middle of the beam, only the glow lights the background.
    const int x = withGlow.width() / 2, y = withGlow.height() * 30 / 48;
    const int lit = brightness(withGlow, x, y) - brightness(bandOnly, x, y);
    if (software()) {
        EXPECT_EQ(testsupport::differingPixels(withGlow, bandOnly, 0), 0) << "software: the band alone";
        EXPECT_EQ(beamWarnings, 1) << "logged once";
        compareWithReference(withGlow, u"scene-software-dark.png"_qs);
    } else {
        EXPECT_GT(lit, 30) << "the glow lights the middle of the beam";
        EXPECT_EQ(beamWarnings, 0);
        compareWithReference(withGlow, u"scene-glow-dark.png"_qs);
    }
    // Outside the rounded corner nothing is drawn.
    EXPECT_EQ(withGlow.pixel(0, withGlow.height() - 1), kBackground.rgb());
}

TEST_F(VoiceBeamScene, LightThemeDotsAndLines) {
    if (!software()) compareWithReference(render(u"theme: 'light'"_qs, u"#f5f5f5"_qs), u"scene-glow-light.png"_qs);
    for (const QString& look : {u"dots"_qs, u"lines"_qs}) {
        const QImage image = render(u"theme: 'dark'; look: '"_qs + look + u"'"_qs);
        ASSERT_FALSE(image.isNull());
        EXPECT_FALSE(glow_);
        EXPECT_EQ(surfaceGeometry_, !software());
        int marked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) marked += brightness(image, x, y) > 3 * 0x14 + 30;
        EXPECT_GT(marked, 200) << look.toStdString() << " draws its surface";
        if (!software()) compareWithReference(image, u"scene-"_qs + look + u"-dark.png"_qs);
    }
}

// The dots and lines as geometry look as painted, for loud frames where raised rows overlap and hide
// the ones behind.
TEST_F(VoiceBeamScene, SurfaceGeometryLooksAsPainted) {
    for (const QString& look : {u"look: 'dots'; surface: ({dotSize: 2.4})"_qs,
                                u"look: 'dots'; surface: ({dotSize: 2, dotShape: 'square'})"_qs,
                                u"look: 'lines'; surface: ({lineWidth: 2})"_qs,
                                u"look: 'lines'; surface: ({linePattern: 'grid', lineWidth: 1.5})"_qs,
                                u"look: 'lines'; surface: ({linePattern: 'columns', seeThrough: true})"_qs}) {
        const QImage image = render(u"theme: 'dark'; "_qs + look, u"#141414"_qs, u"level: 1; bands: [1, 0.8, 0.6]"_qs);
        ASSERT_FALSE(image.isNull());
        const int off = testsupport::differingPixels(image, painted_, 24);
        EXPECT_LE(off, image.width() * image.height() / 200) << look.toStdString() << ": " << off << " pixels";
    }
}

TEST(VoiceSurfaceGeometry, OverlapsOfOneColourLayItOnceAndHiddenRowsStayHidden) {
    if (software()) GTEST_SKIP() << "the software scene graph draws no custom geometry";
    struct Case {
        const char* name;
        VoiceSurfaceState state;
        bool lines, square;
        // Two points, in points, that must look alike: for dots one that two dots of a colour cover
        // and one that only the first covers; for lines a point of the far row under the hill and an
        // empty one.
        QPoint a, b;
    };
    // Two overlapping dots of one strength, and a stronger dot over a faint one (two colours: laid twice).
    const auto dots =
        testsupport::surfaceState({{{60, 24, 0.5, 8}, {70, 24, 0.5, 8}, {130, 24, 0.5, 8}, {120, 24, 0.9, 8}}});
    // A far row at y 30 under a near one that rises to y 10 between x 60 and 120.
    const auto hill = testsupport::surfaceState({handMadeRow(30, 0.5), handMadeRow(40, 0.9, 60, 10)});
    const Case cases[] = {
        {"round dots", dots, false, false, {65, 24}, {55, 24}},
        {"square dots", dots, false, true, {65, 24}, {55, 24}},
        {"lines", hill, true, false, {90, 30}, {90, 20}},
    };
    for (const auto& c : cases) {
        QQuickWindow window;
        window.setColor(kBackground);
        window.resize(180, 48);
        HandMadeSurface surface;
        surface.setSize(QSizeF(180, 48));
        surface.state = c.state;
        surface.drawing.lines = c.lines;
        surface.drawing.squareDots = c.square;
        surface.drawing.lineWidth = 2;
        surface.setParentItem(window.contentItem());
        const QImage image = drawnWindow(window);
        const double scale = window.effectiveDevicePixelRatio();
        const QImage painted = paintedSurface(c.state, {}, surface.drawing, QSizeF(180, 48), 0, scale, 1);
        const int off = testsupport::differingPixels(image, painted, 24);
        EXPECT_LE(off, image.width() * image.height() / 200) << c.name << ": " << off << " pixels";
        EXPECT_NEAR(qRed(image.pixel(c.a * scale)), qRed(image.pixel(c.b * scale)), 3) << c.name;
        if (c.lines) {
            EXPECT_GT(qRed(image.pixel(QPoint(30, 30) * scale)), qRed(kBackground.rgb()) + 20)
                << "beside the hill the far row shows";
        } else {
            const QRgb twice = image.pixel(QPoint(125, 24) * scale), faint = image.pixel(QPoint(135, 24) * scale),
                       strong = image.pixel(QPoint(115, 24) * scale);
            EXPECT_GT(qRed(twice), qRed(strong)) << c.name << ": two colours are laid one over the other";
            EXPECT_GT(qRed(faint), qRed(kBackground.rgb()) + 20) << c.name;
        }
        surface.setParentItem(nullptr);
    }
}
