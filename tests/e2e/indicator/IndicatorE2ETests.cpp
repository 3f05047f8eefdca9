#include "Corvella/indicator/IndicatorModel.h"
#include "Corvella/indicator/IndicatorPanel.h"
#include "Corvella/indicator/OverlayPanel.h"
#include "TessalineUtils/Preferences.h"
#include "platform/desktop/DesktopSettings.h"
#include "platform/panel/PanelWindowing.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickView>
#include <QVBoxLayout>
#include <QWidget>
#include <thread>

// X11 last: its macros clash with Qt names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace corvella;
using namespace std::chrono_literals;

namespace {

// A second X client: a person's keyboard and mouse, and a camera on the screen.
class Person {
public:
    Person() : display_(XOpenDisplay(nullptr)) {}
    ~Person() {
        if (display_) XCloseDisplay(display_);
    }
    void type(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display_, sym);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XSync(display_, False);
    }
    void click(QPoint at) {
        XTestFakeMotionEvent(display_, -1, at.x(), at.y(), CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }
    QImage shot() {
        const Window root = DefaultRootWindow(display_);
        XWindowAttributes attributes;
        XGetWindowAttributes(display_, root, &attributes);
        XImage* image = XGetImage(display_, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        QImage out(attributes.width, attributes.height, QImage::Format_RGB32);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x) out.setPixel(x, y, XGetPixel(image, x, y) | 0xFF000000);
        XDestroyImage(image);
        return out;
    }
    // Where the window really is on the root window, whatever the toolkit believes.
    QRect placed(unsigned long window) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, window, &attributes)) return {};
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return QRect(x, y, attributes.width, attributes.height);
    }
    unsigned long activeWindow() {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        unsigned long active = 0;
        if (XGetWindowProperty(display_, DefaultRootWindow(display_),
                               XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), 0, 1, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success &&
            data) {
            if (count == 1) active = *reinterpret_cast<unsigned long*>(data);
            XFree(data);
        }
        return active;
    }

private:
    Display* display_;
};

bool dark(QRgb pixel) {
    return qRed(pixel) < 60 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

// The focused application window the user types into, with a button under where the indicator goes.
class TypingWindow : public QWidget {
public:
    TypingWindow() {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(field);
        layout->addWidget(button);
        layout->addStretch();
        button->setMinimumHeight(400);
        setStyleSheet("background: #e8e8e8; QPushButton { background: #f4f4f4 }");
        QObject::connect(button, &QPushButton::clicked, [this] { ++buttonClicks; });
        setGeometry(100, 100, 800, 600);
    }
    QLineEdit* field = new QLineEdit;
    QPushButton* button = new QPushButton("under the indicator");
    int buttonClicks = 0;
};

struct IndicatorE2E : ::testing::Test {
    testsupport::IsolatedHome home;
    tessaline::Preferences prefs{home.path() + "/prefs.conf"};
    platform::FakeDesktopSettings desktop;
    Person person;
    TypingWindow window;
    IndicatorModel model;
    std::unique_ptr<IndicatorPanel> panel;

    void SetUp() override {
        tessaline::Preferences::setStandardForTesting(&prefs);
        platform::DesktopSettings::setSharedForTesting(&desktop);
        window.show();
        window.activateWindow();
        window.field->setFocus();
        ASSERT_TRUE(testsupport::spinUntil([&] { return window.isActiveWindow() && window.field->hasFocus(); }, 10s));
        panel = std::make_unique<IndicatorPanel>(&model);
        panel->setCaretReader([this] {
            const QRect cursor = window.field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            return std::optional<QRectF>(QRectF(window.field->mapToGlobal(cursor.topLeft()), cursor.size()));
        });
    }
    void TearDown() override {
        panel.reset();
        platform::DesktopSettings::setSharedForTesting(nullptr);
        tessaline::Preferences::setStandardForTesting(nullptr);
    }
    // Waits until the panel is mapped where it says it is and drawn dark in its middle.
    static bool near(QRect a, QRect b) {
        return std::abs(a.x() - b.x()) <= 1 && std::abs(a.y() - b.y()) <= 1 && a.size() == b.size();
    }
    // Waits until the panel is where it should be and the screen shows its dark plate there.
    ::testing::AssertionResult drawnAt(QRect frame) {
        const bool ok = testsupport::spinUntil(
            [&] {
                if (!near(panel->frame(), frame) || !near(person.placed(panel->window()->winId()), frame)) return false;
                const QImage screen = person.shot();
                // Either side of the centred microphone is the dark plate.
                return dark(screen.pixel(frame.left() + 30, frame.center().y())) &&
                       dark(screen.pixel(frame.right() - 30, frame.center().y()));
            },
            10s);
        if (ok) return ::testing::AssertionSuccess();
        const QRect at = panel->frame(), real = person.placed(panel->window()->winId());
        const QImage screen = person.shot();
        return ::testing::AssertionFailure()
               << "wanted " << frame.x() << "," << frame.y() << "; panel at " << at.x() << "," << at.y() << " "
               << at.width() << "x" << at.height() << ", on screen at " << real.x() << "," << real.y() << " "
               << real.width() << "x" << real.height() << ", left pixel " << std::hex
               << screen.pixel(frame.left() + 30, frame.center().y());
    }
    void settle(std::chrono::milliseconds time = 300ms) {
        testsupport::spinUntil([] { return false; }, time);
    }
};

TEST_F(IndicatorE2E, AppearsAtTheCaretAndAtEachPlacementWithoutTakingTheFocus) {
    const unsigned long active = person.activeWindow();
    ASSERT_NE(active, 0u);
    model.setState(SessionState::recording);
    model.setCapturing(true);
    panel->show(PanelLayout::compact);

    const QRectF caret = *panel->lastCaret();
    const QRect atCaret(qRound(caret.center().x() - 90), qRound(caret.bottom() + 12), 180, 48);
    EXPECT_TRUE(drawnAt(atCaret)) << "caret";
    if (const char* dir = std::getenv("CORVELLA_INDICATOR_SHOTS"))
        person.shot().copy(atCaret.adjusted(-40, -60, 40, 30)).save(QString(dir) + "/indicator-light.png");

    // The typed keys still reach the field, and the window manager keeps the field's window active.
    for (KeySym key : {XK_a, XK_b, XK_c}) person.type(key);
    EXPECT_TRUE(testsupport::spinUntil([&] { return window.field->text() == "abc"; }, 10s))
        << window.field->text().toStdString();
    EXPECT_EQ(person.activeWindow(), active);
    EXPECT_TRUE(window.field->hasFocus());
    EXPECT_FALSE(panel->window()->isActive());

    // Every placement on the wide screen: the middle of the bottom, the top (8 points inside the work area).
    const QRect screen = panel->window()->screen()->geometry();
    prefs.setValue("indicator_placement", "bottom");
    panel->reposition(panel->lastCaret(), false);
    const int middle = screen.x() + screen.width() / 2 - 90;
    EXPECT_TRUE(drawnAt(QRect(middle, screen.y() + screen.height() - 8 - 48, 180, 48))) << "bottom";
    prefs.setValue("indicator_placement", "top");
    panel->reposition(panel->lastCaret(), false);
    const QRect top(middle, panel->window()->screen()->availableGeometry().y() + 8, 180, 48);
    EXPECT_TRUE(drawnAt(top)) << "top";
    prefs.setValue("indicator_placement", "notch");  // no camera housing here: as top
    panel->reposition(panel->lastCaret(), false);
    EXPECT_EQ(panel->frame(), top);
    EXPECT_FALSE(model.hasHousing());

    window.field->setFocus();
    person.type(XK_d);
    EXPECT_TRUE(testsupport::spinUntil([&] { return window.field->text() == "abcd"; }, 10s));
    EXPECT_EQ(person.activeWindow(), active);
}

TEST_F(IndicatorE2E, ClicksPassThroughTheCompactIndicatorButReachANotice) {
    model.setState(SessionState::recording);
    panel->show(PanelLayout::compact);
    const QRect compact = panel->frame();
    ASSERT_TRUE(drawnAt(compact));
    ASSERT_TRUE(window.button->geometry().translated(window.mapToGlobal(QPoint(0, 0))).contains(compact.center()));
    settle(800ms);  // the window manager has framed the panel by now
    person.click(compact.center());
    EXPECT_TRUE(testsupport::spinUntil([&] { return window.buttonClicks == 1; }, 10s))
        << "through the compact indicator";

    int actions = 0;
    model.noticeAction = [&] { ++actions; };
    model.setState(SessionState::idle);
    model.setNotice(IndicatorModel::Notice::failed());
    panel->show(PanelLayout::notice);
    ASSERT_TRUE(testsupport::spinUntil([&] { return panel->frame().size() == QSize(380, 64); }, 10s));
    settle();
    auto* action = panel->window()->rootObject()->findChild<QQuickItem*>("noticeAction");
    ASSERT_TRUE(action);
    const QPoint actionCentre =
        panel->window()->mapToGlobal(action->mapToScene(QPointF(action->width() / 2, action->height() / 2)).toPoint());
    if (const char* dir = std::getenv("CORVELLA_INDICATOR_SHOTS"))
        person.shot().copy(panel->frame().adjusted(-40, -30, 40, 30)).save(QString(dir) + "/indicator-notice.png");
    person.click(actionCentre);
    EXPECT_TRUE(testsupport::spinUntil([&] { return actions == 1; }, 10s)) << "the notice takes the click";
    settle();
    EXPECT_EQ(window.buttonClicks, 1) << "nothing reached the window under the notice";
}

TEST_F(IndicatorE2E, GlassOverADarkWindow) {
    prefs.setValue("indicator_material", "glass");
    window.setStyleSheet("background: #202226; color: white;");
    model.setState(SessionState::recording);
    model.setCapturing(true);
    model.setArmed(IndicatorModel::Translation{"DE"});
    model.setPreview("the quick brown fox jumps over the lazy dog");
    panel->show(PanelLayout::preview);
    ASSERT_TRUE(testsupport::spinUntil([&] { return panel->frame().size() == QSize(360, 92); }, 10s));
    settle(600ms);
    auto* badge = panel->window()->rootObject()->findChild<QQuickItem*>("badge");
    ASSERT_TRUE(badge);
    EXPECT_TRUE(badge->isVisible());
    if (const char* dir = std::getenv("CORVELLA_INDICATOR_SHOTS"))
        person.shot().copy(panel->frame().adjusted(-40, -30, 40, 30)).save(QString(dir) + "/indicator-dark.png");
}

TEST(OverlayE2E, EscapeClosesButNotWhileAnInputMethodComposes) {
    platform::FakeDesktopSettings desktop;
    platform::DesktopSettings::setSharedForTesting(&desktop);
    Person person;
    OverlayPanel overlay(QSize(580, 400), QUrl("qrc:/Corvella/Indicator/qml/OverlayProbe.qml"));
    overlay.present();
    QQuickView* view = overlay.window();
    ASSERT_TRUE(testsupport::spinUntil([&] { return view->isActive(); }, 10s)) << "the overlay takes the focus";
    auto* field = view->rootObject()->findChild<QQuickItem*>("field");
    ASSERT_TRUE(field);
    field->forceActiveFocus();

    QInputMethodEvent composing(QStringLiteral("ka"), {});
    QCoreApplication::sendEvent(field, &composing);
    person.type(XK_Escape);
    testsupport::spinUntil([] { return false; }, 500ms);
    EXPECT_TRUE(overlay.isVisible()) << "Escape goes to the composition";

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("か"));
    QCoreApplication::sendEvent(field, &commit);
    person.type(XK_Escape);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !overlay.isVisible(); }, 10s));
    platform::DesktopSettings::setSharedForTesting(nullptr);
}

}  // namespace
