// The voice beam drawn by a real scene graph on a private X display: with OpenGL the glow comes
// from its shader; with the software renderer the band is drawn alone. Drawn at 2× (QT_SCALE_FACTOR). Frozen frames are
// compared with reference pictures kept with the tests (CORVELLA_UPDATE_VOICE_REFERENCES=1 writes them).
#include "TessalineVoice/VoiceBeamItem.h"

#include "support/ImageCompare.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

using tessaline::voice::VoiceBeamItem;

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

class VoiceBeamScene : public ::testing::Test {
protected:
    static void SetUpTestSuite() { previousHandler = qInstallMessageHandler(countBeamWarnings); }
    static void TearDownTestSuite() { qInstallMessageHandler(previousHandler); }

    // One frozen beam on a plain background, grabbed once the scene graph has drawn it.
    QImage render(const QString& beamProperties, const QString& background = u"#141414"_qs) {
        tessaline::voice::registerTessalineVoiceQml(engine_);
        QQmlComponent component(&engine_);
        component.setData(("import QtQuick\nimport TessalineVoice\n"
                           "Rectangle { width: 180; height: 48; color: '" +
                           background +
                           "'\n VoiceBeam { objectName: 'beam'; anchors.fill: parent; "
                           "frozenTime: 2; cornerRadius: 16; level: 0.4; bands: [0.5, 0.3, 0.2]; " +
                           beamProperties + " } }")
                              .toUtf8(),
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        EXPECT_TRUE(root) << component.errorString().toStdString();
        if (!root) return {};
        QQuickWindow window;
        window.resize(180, 48);
        qobject_cast<QQuickItem*>(root.get())->setParentItem(window.contentItem());
        bool drawn = false;
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { drawn = true; });
        window.show();
        testsupport::spinUntil([&] { return drawn; }, std::chrono::seconds(20));
        beam_ = root->findChild<VoiceBeamItem*>(u"beam"_qs);
        glow_ = beam_ && beam_->drawsGlow();
        QImage image = window.grabWindow().convertToFormat(QImage::Format_RGB32);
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
    EXPECT_EQ(withGlow.pixel(0, withGlow.height() - 1), QColor(0x14, 0x14, 0x14).rgb());
}

TEST_F(VoiceBeamScene, LightThemeDotsAndLines) {
    if (!software()) compareWithReference(render(u"theme: 'light'"_qs, u"#f5f5f5"_qs), u"scene-glow-light.png"_qs);
    for (const QString& look : {u"dots"_qs, u"lines"_qs}) {
        const QImage image = render(u"theme: 'dark'; look: '"_qs + look + u"'"_qs);
        ASSERT_FALSE(image.isNull());
        EXPECT_FALSE(glow_);
        int marked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) marked += brightness(image, x, y) > 3 * 0x14 + 30;
        EXPECT_GT(marked, 200) << look.toStdString() << " draws its surface";
        if (!software()) compareWithReference(image, u"scene-"_qs + look + u"-dark.png"_qs);
    }
}
