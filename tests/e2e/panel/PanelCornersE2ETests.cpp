#include "platform/panel/PanelWindowing.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QStandardPaths>

// X11 last: its macros clash with Qt names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

using namespace std::chrono_literals;

namespace {

// A second X client that looks at the screen the way a person would.
class Onlooker {
public:
    Onlooker() : display_(XOpenDisplay(nullptr)) {}
    ~Onlooker() {
        if (display_) XCloseDisplay(display_);
    }
    QRgb pixel(QPoint at) {
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), at.x(), at.y(), 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0;
        const QRgb value = XGetPixel(image, 0, 0) | 0xFF000000;
        XDestroyImage(image);
        return value;
    }
    bool shaped(unsigned long window) {
        Bool bounding = False, clip = False;
        int x, y, cx, cy;
        unsigned int w, h, cw, ch;
        XShapeQueryExtents(display_, window, &bounding, &x, &y, &w, &h, &clip, &cx, &cy, &cw, &ch);
        return bounding;
    }
    bool compositorRunning() {
        return XGetSelectionOwner(display_, XInternAtom(display_, "_NET_WM_CM_S0", False)) != None;
    }

private:
    Display* display_;
};

bool black(QRgb c) {
    return qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) < 40;
}
bool light(QRgb c) {
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
}

// A light desktop to look for black corners against.
class Backdrop final : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(), size()), QColor(0xe8, 0xe8, 0xe8));
    }
};

// A panel as the app draws one: a dark plate with rounded corners on a transparent window.
class RoundedPanel final : public QRasterWindow {
public:
    RoundedPanel() {
        QSurfaceFormat format;
        format.setAlphaBufferSize(8);
        setFormat(format);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(QPoint(), size()), Qt::transparent);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x30, 0x30, 0x40));
        painter.drawRoundedRect(QRectF(QPoint(), size()), 16, 16);
    }
};

TEST(PanelCornersE2E, CornersShowTheDesktopWithAndWithoutACompositor) {
    Onlooker onlooker;
    ASSERT_FALSE(onlooker.compositorRunning());
    Backdrop backdrop;
    backdrop.setFlags(Qt::FramelessWindowHint);
    backdrop.setGeometry(0, 0, 600, 400);
    backdrop.show();

    RoundedPanel panel;
    auto windowing = platform::makePanelWindowing();
    windowing->prepareNonActivating(panel);
    windowing->roundCorners(panel, [] { return platform::PanelCorners::rounded(16); });
    panel.setGeometry(200, 150, 180, 48);
    panel.show();
    windowing->joinOverlaySpace(panel);

    const QPoint corner(201, 151), middle(290, 174);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !light(onlooker.pixel(middle)); }, 10s)) << "the panel is up";
    EXPECT_TRUE(onlooker.shaped(panel.winId()));
    EXPECT_TRUE(testsupport::spinUntil([&] { return light(onlooker.pixel(corner)); }, 5s))
        << "corner " << std::hex << onlooker.pixel(corner);

    // It follows a resize, once the window manager has framed it (it would undo an earlier one).
    testsupport::spinUntil([] { return false; }, 500ms);
    panel.resize(300, 60);
    const QPoint newCorner(498, 208);  // bottom right
    EXPECT_TRUE(testsupport::spinUntil(
        [&] { return light(onlooker.pixel(newCorner)) && !light(onlooker.pixel(QPoint(480, 200))); }, 10s))
        << "resized corner " << std::hex << onlooker.pixel(newCorner);

    const QString xcompmgr = QStandardPaths::findExecutable("xcompmgr");
    if (xcompmgr.isEmpty()) GTEST_SKIP() << "no compositing manager installed";
    QProcess compositor;
    compositor.start(xcompmgr, {});
    ASSERT_TRUE(testsupport::spinUntil([&] { return onlooker.compositorRunning(); }, 10s));
    EXPECT_TRUE(testsupport::spinUntil([&] { return !onlooker.shaped(panel.winId()); }, 10s))
        << "whole under a compositor";
    EXPECT_TRUE(testsupport::spinUntil([&] { return light(onlooker.pixel(newCorner)); }, 10s))
        << "the compositor blends the corner: " << std::hex << onlooker.pixel(newCorner);
    EXPECT_FALSE(black(onlooker.pixel(QPoint(480, 200))));

    compositor.terminate();
    ASSERT_TRUE(compositor.waitForFinished(5000));
    EXPECT_TRUE(testsupport::spinUntil([&] { return onlooker.shaped(panel.winId()); }, 10s))
        << "cut again when the compositor stops";
}

}  // namespace
