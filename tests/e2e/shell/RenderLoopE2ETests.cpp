#include "Corvella/indicator/OverlayPanel.h"
#include "Corvella/shell/RenderLoopSetup.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QPixmap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QFile>
#include <QTemporaryDir>

using namespace corvella;
using namespace std::chrono_literals;

namespace {

// What the screen shows there: the X server's pixels, not what Qt believes it drew.
QRgb shownAt(QPoint at) {
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0);
}

bool near(QRgb shown, QColor wanted) {
    return std::abs(qRed(shown) - wanted.red()) < 12 && std::abs(qGreen(shown) - wanted.green()) < 12 &&
           std::abs(qBlue(shown) - wanted.blue()) < 12;
}

}  // namespace

// The main-thread loop draws every window with one OpenGL context. An overlay panel (transparent,
// as the capture panel is) made before the library window draws, and shown after it.
TEST(RenderLoopE2E, OnTheMainThreadLoopAnOpaqueAndATransparentWindowBothDraw) {
    qputenv("QSG_RENDER_LOOP", "basic");
    ASSERT_TRUE(RenderLoopSetup::apply());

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
    library.setGeometry(0, 0, 400, 300);
    library.show();
    ASSERT_TRUE(testsupport::spinUntil([&] { return near(shownAt({200, 150}), page); }, 10s))
        << "the library window draws: " << std::hex << shownAt({200, 150});

    panel.present();
    panel.window()->setPosition(500, 100);
    EXPECT_TRUE(testsupport::spinUntil([&] { return near(shownAt({650, 200}), plate); }, 10s))
        << "the panel draws: " << std::hex << shownAt({650, 200});
    EXPECT_TRUE(near(shownAt({200, 150}), page)) << "the library window still shows";
}
