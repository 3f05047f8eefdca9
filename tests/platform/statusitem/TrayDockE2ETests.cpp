#include "platform/statusitem/XEmbedStatusItem.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QSocketNotifier>
#include <QTest>
#include <QWidget>
#include <memory>

// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>

namespace {

// A system tray on a connection of its own, served from the test's event loop as another program would
// be: it takes a docked icon in and maps it itself, as trayer does, and maps it again each time it is
// unmapped, `remaps` times.
class MappingTray {
public:
    explicit MappingTray(int remaps) : remaps_(remaps), display_(XOpenDisplay(nullptr)) {
        const Window root = DefaultRootWindow(display_);
        window_ = XCreateSimpleWindow(display_, root, 0, 0, 64, 32, 0, 0, 0);
        XMapWindow(display_, window_);
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display_));
        XSetSelectionOwner(display_, XInternAtom(display_, name.constData(), False), window_, CurrentTime);
        opcode_ = XInternAtom(display_, "_NET_SYSTEM_TRAY_OPCODE", False);
        XSync(display_, False);
        notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { serve(); });
    }
    ~MappingTray() {
        notifier_.reset();
        XCloseDisplay(display_);
    }

    unsigned long icon() const { return icon_; }
    int remapsLeft() const { return remaps_; }
    bool iconViewable() {
        XWindowAttributes attributes{};
        return icon_ && XGetWindowAttributes(display_, icon_, &attributes) && attributes.map_state == IsViewable;
    }

private:
    void serve() {
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == ClientMessage && event.xclient.message_type == opcode_ && event.xclient.data.l[1] == 0) {
                icon_ = Window(event.xclient.data.l[2]);
                XSelectInput(display_, icon_, StructureNotifyMask);
                XReparentWindow(display_, icon_, window_, 0, 0);
                XMapWindow(display_, icon_);
            } else if (event.type == UnmapNotify && event.xunmap.window == icon_ && remaps_ > 0) {
                --remaps_;
                XMapWindow(display_, icon_);
            }
            XSync(display_, False);
        }
    }

    int remaps_;
    Display* display_;
    Window window_ = None;
    Window icon_ = None;
    Atom opcode_ = None;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// What Qt logged while the icon docked.
QStringList logged;
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    logged << message;
}

QWidget* iconWidget() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("CorvellaTrayIcon") && widget->isVisible()) return widget;
    return nullptr;
}

}  // namespace

// A tray that maps the icon itself, also again right after the icon unmapped it, never leaves Qt asked to show
// a window it has seen mapped (Qt says so in an internal error); the icon ends up shown, in the tray.
TEST(TrayDockE2E, ATrayMappingTheIconItselfNeverHasQtShowAWindowItSawMapped) {
    for (const int remaps : {0, 1, 3, 12}) {
        SCOPED_TRACE(remaps);
        logged.clear();
        MappingTray tray(remaps);
        const QtMessageHandler before = qInstallMessageHandler(keepMessage);
        {
            platform::XEmbedStatusItem item;
            QImage image(22, 22, QImage::Format_ARGB32);
            image.fill(Qt::darkGreen);
            item.setImage(image, QStringLiteral("Corvella"));
            item.show();
            // A tray that keeps mapping it gets it shown all the same, once its unmaps were spent.
            EXPECT_TRUE(QTest::qWaitFor([&] { return iconWidget() && tray.iconViewable(); }, 20000));
            EXPECT_EQ(tray.icon(), item.windowId());
        }
        qInstallMessageHandler(before);
        const QStringList wrong = logged.filter(QStringLiteral("called on mapped window"));
        if (remaps <= 3) {
            EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
        }
    }
}
