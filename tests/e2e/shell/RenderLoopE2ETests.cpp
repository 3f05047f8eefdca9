#include "Corvella/indicator/OverlayPanel.h"
#include "Corvella/shell/RenderLoopSetup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QQuickView>
#include <QScreen>
#include <QTemporaryDir>

using namespace corvella;
using namespace std::chrono_literals;

// Each test sets Qt Quick up for the whole process: ctest runs them one per process.

namespace {

// What the screen shows there: the X server's pixels, not what Qt believes it drew.
QRgb shownAt(QPoint at) {
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0);
}

bool near(QRgb shown, QColor wanted) {
    return std::abs(qRed(shown) - wanted.red()) < 12 && std::abs(qGreen(shown) - wanted.green()) < 12 &&
           std::abs(qBlue(shown) - wanted.blue()) < 12;
}

// The opaque library window first, then an overlay panel over it (transparent, as the capture panel
// is), made before the library window drew.
void expectLibraryThenPanelDrawn() {
    const QColor page(0xe8, 0xe4, 0xd8), plate(0x30, 0x30, 0x40);
    QTemporaryDir folder;
    const QString plateFile = folder.filePath(QStringLiteral("Plate.qml"));
    {
        QFile file(plateFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nRectangle { property var panel; radius: 26; color: \"#303040\" }\n");
    }
    OverlayPanel panel(QSize(300, 200), QUrl::fromLocalFile(plateFile));
    QQuickWindow library;
    library.setColor(page);
    library.setGeometry(0, 0, 500, 400);
    library.show();
    ASSERT_TRUE(testsupport::spinUntil(
        [&] {
            return near(shownAt({250, 200}), page);
        },
        10s))
        << "the library window draws: " << std::hex << shownAt({250, 200});

    panel.present();
    panel.window()->setPosition(100, 100);
    EXPECT_TRUE(testsupport::spinUntil(
        [&] {
            return near(shownAt({250, 200}), plate);
        },
        10s))
        << "the panel draws: " << std::hex << shownAt({250, 200});
    EXPECT_TRUE(near(shownAt({450, 350}), page)) << "the library window still shows";
}

}  // namespace

TEST(RenderLoopE2E, OnTheMainThreadOpenGLLoopAnOpaqueAndATransparentWindowBothDraw) {
    qputenv("QSG_RENDER_LOOP", "basic");
    ASSERT_EQ(RenderLoopSetup::apply(), RenderLoopSetup::Drawing::openGLOnMainThread);
    expectLibraryThenPanelDrawn();
}

TEST(RenderLoopE2E, OnASoftwareRasteriserWindowsDrawWithoutOpenGL) {
    for (const char* name : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "QSG_RENDER_LOOP"}) qunsetenv(name);
    const QByteArray renderer = RenderLoopSetup::openGLRenderer();
    if (!RenderLoopSetup::isSoftwareRenderer(renderer))
        GTEST_SKIP() << "this display renders with " << renderer.constData();
    ASSERT_EQ(RenderLoopSetup::apply(), RenderLoopSetup::Drawing::withoutOpenGL);
    expectLibraryThenPanelDrawn();
    QQuickWindow probe;
    EXPECT_EQ(probe.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
}
