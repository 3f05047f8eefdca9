// The offer to record on a real X server: at the top right of the screen's free area, above the
// window the user works in, which keeps the keyboard focus even when a button is clicked.
#include "Corvella/calls/CallPromptPanel.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

// X11 last: its macros clash with Qt names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace corvella::calls;
using namespace std::chrono_literals;

namespace {

// What another X client sees: the active window, where a window really is, and a click.
class Desk {
public:
    Desk() : display_(XOpenDisplay(nullptr)) {}
    ~Desk() {
        if (display_) XCloseDisplay(display_);
    }
    unsigned long activeWindow() {
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        unsigned long active = 0;
        if (XGetWindowProperty(display_, DefaultRootWindow(display_),
                               XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data) {
            if (count == 1) active = *reinterpret_cast<unsigned long*>(data);
            XFree(data);
        }
        return active;
    }
    QRect placed(unsigned long window) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, window, &a)) return {};
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return QRect(x, y, a.width, a.height);
    }
    void click(QPoint at) {
        XTestFakeMotionEvent(display_, -1, at.x(), at.y(), CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }

private:
    Display* display_;
};

}  // namespace

TEST(CallPromptE2E, ShowsAtTheTopRightAndNeverTakesTheFocus) {
    QWidget work;
    auto* field = new QLineEdit;
    auto* layout = new QVBoxLayout(&work);
    layout->addWidget(field);
    work.setGeometry(100, 100, 700, 500);
    work.show();
    work.activateWindow();
    field->setFocus();
    ASSERT_TRUE(testsupport::spinUntil([&] { return work.isActiveWindow() && field->hasFocus(); }, 10s));
    Desk desk;
    ASSERT_TRUE(testsupport::spinUntil([&] { return desk.activeWindow() == work.winId(); }, 10s));

    CallPromptModel model;
    model.setDetail(u"Zoom is using your microphone."_qs);
    int records = 0, dismissals = 0;
    CallPromptPanel panel(
        model, [&] { ++records; }, [&] { ++dismissals; }, {}, [] { return QGuiApplication::primaryScreen(); });
    panel.present();
    ASSERT_TRUE(testsupport::spinUntil([&] { return panel.window()->isExposed() && model.isShowing(); }, 10s));
    testsupport::spinUntil([] { return false; }, 600ms);  // the entrance

    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = desk.placed(panel.window()->winId());
    const QRect card(frame.topLeft() + QPoint(32, 26), QSize(440, 64));
    EXPECT_NEAR(visible.right() + 1 - (card.right() + 1), 12, 2) << "the card's right edge is 12 in from the screen's";
    EXPECT_GE(card.top(), visible.top());
    EXPECT_LE(card.top(), visible.top() + 26 + 8) << "the card sits at the top";
    EXPECT_EQ(desk.activeWindow(), work.winId()) << "showing the offer does not move the focus";
    EXPECT_TRUE(field->hasFocus());

    QQuickItem* button = panel.window()->rootObject()->findChild<QQuickItem*>(u"recordButton"_qs);
    ASSERT_TRUE(button);
    const QPoint inside = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    desk.click(frame.topLeft() + inside);
    ASSERT_TRUE(testsupport::spinUntil([&] { return records == 1; }, 10s));
    testsupport::spinUntil([] { return false; }, 300ms);
    EXPECT_EQ(desk.activeWindow(), work.winId()) << "clicking Record leaves the focus where it was";
    EXPECT_TRUE(work.isActiveWindow());
    EXPECT_EQ(dismissals, 0);
}

// The app's icon as its desktop entry names it: a theme name (here found in a pixmaps folder).
TEST(CallPromptE2E, ShowsTheIconTheCallingAppsEntryNames) {
    QTemporaryDir data;
    QDir().mkpath(data.filePath(u"pixmaps"_qs));
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(data.filePath(u"pixmaps/corvella-test-call.png"_qs)));
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());

    CallPromptModel model;
    model.setDetail(u"Meet is using your microphone."_qs);
    model.setIcon(u"corvella-test-call"_qs);
    CallPromptPanel panel(
        model, [] {}, [] {}, {}, [] { return QGuiApplication::primaryScreen(); });
    panel.present();
    ASSERT_TRUE(testsupport::spinUntil([&] { return panel.window()->isExposed(); }, 10s));
    QQuickItem* icon = panel.window()->rootObject()->findChild<QQuickItem*>(u"appIcon"_qs);
    ASSERT_TRUE(icon);
    const bool shown = testsupport::spinUntil([&] { return icon->property("status").toInt() == 1; }, 10s);  // Ready
    qputenv("XDG_DATA_HOME", before);
    EXPECT_TRUE(shown) << "status " << icon->property("status").toInt();
    EXPECT_GT(icon->property("implicitWidth").toReal(), 0);
}
