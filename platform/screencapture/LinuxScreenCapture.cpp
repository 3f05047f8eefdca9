#include "platform/screencapture/GstScreenStream.h"
#include "platform/screencapture/ScreenCapture.h"
#include "platform/display/DisplayLoss.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRasterWindow>
#include <QScreen>
#include <QSocketNotifier>

// X11 last: its macros clash with Qt names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

namespace platform::screencapture {

namespace {

// The line across the top of each screen while the picker waits.
class PickerHintWindow final : public QRasterWindow {
public:
    explicit PickerHintWindow(QScreen* screen) {
        setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::ToolTip | Qt::WindowDoesNotAcceptFocus);
        setScreen(screen);
        const QRect area = screen->geometry();
        setGeometry(area.x(), area.y(), area.width(), 36);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(), size()), QColor(20, 20, 22, 235));
        painter.setPen(Qt::white);
        painter.drawText(QRect(QPoint(), size()), Qt::AlignCenter,
                         QGuiApplication::translate("ContentPicker",
                                                    "Click a window to capture it \u00b7 Click the desktop or press "
                                                    "Return for the whole screen \u00b7 Esc cancels"));
    }
};

// Our own picker: the pointer and keyboard are grabbed on a connection of its own until the person
// clicks a window (that window), clicks elsewhere or presses Return (the screen under the pointer)
// or presses Escape (cancelled).
class X11ContentPicker final : public QObject, public ContentPicker {
public:
    ~X11ContentPicker() override { takeDown(); }

    void present(Observer observer) override {
        observer_ = std::move(observer);
        if (display_) return;
        const auto failLater = [this](const QString& why) {
            QMetaObject::invokeMethod(
                this,
                [this, why] {
                    Observer observer = std::exchange(observer_, {});
                    if (observer.failed) observer.failed(why);
                },
                Qt::QueuedConnection);
        };
        display_ = XOpenDisplay(nullptr);
        if (!display_) return failLater(QStringLiteral("no X display"));
        DisplayLoss::watch(display_);
        const Window root = DefaultRootWindow(display_);
        cursor_ = XCreateFontCursor(display_, XC_crosshair);
        if (XGrabPointer(display_, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, cursor_,
                         CurrentTime) != GrabSuccess) {
            takeDown();
            return failLater(QStringLiteral("the pointer could not be grabbed"));
        }
        if (XGrabKeyboard(display_, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess) {
            takeDown();
            return failLater(QStringLiteral("the keyboard could not be grabbed"));
        }
        XFlush(display_);
        notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
        for (QScreen* screen : QGuiApplication::screens()) {
            auto hint = std::make_unique<PickerHintWindow>(screen);
            hint->show();
            hints_.push_back(std::move(hint));
        }
    }

    void dismiss() override {
        observer_ = {};
        takeDown();
    }

    bool isActive() const override { return display_ != nullptr; }

private:
    void readEvents() {
        // Its socket stays readable once the display is gone: nothing more will come.
        if (display_ && DisplayLoss::lost(display_)) notifier_->setEnabled(false);
        while (DisplayLoss::usable(display_) && XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == ButtonPress && event.xbutton.button == Button1)
                return answer(contentAt(event.xbutton.x_root, event.xbutton.y_root, event.xbutton.subwindow));
            if (event.type == KeyPress) {
                const KeySym key = XLookupKeysym(&event.xkey, 0);
                if (key == XK_Escape) return answer(std::nullopt);
                if (key == XK_Return || key == XK_KP_Enter)
                    return answer(displayAt(event.xkey.x_root, event.xkey.y_root));
            }
        }
    }

    void answer(std::optional<PickedContent> content) {
        Observer observer = std::exchange(observer_, {});
        takeDown();
        if (content && observer.picked)
            observer.picked(*content);
        else if (!content && observer.cancelled)
            observer.cancelled();
    }

    // The client window inside a top-level frame: the one the window manager marked with WM_STATE.
    Window clientWindow(Window window, int depth = 0) {
        const Atom wmState = XInternAtom(display_, "WM_STATE", True);
        if (wmState == None) return window;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, window, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items, &after,
                           &data);
        if (data) XFree(data);
        if (type != None) return window;
        if (depth > 4) return 0;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, window, &root, &parent, &children, &count)) return 0;
        Window found = 0;
        for (unsigned int i = count; i-- > 0 && !found;) found = clientWindow(children[i], depth + 1);
        if (children) XFree(children);
        return found;
    }

    bool isOurHint(Window window) const {
        for (const auto& hint : hints_)
            if (hint->winId() == window) return true;
        return false;
    }

    std::optional<PickedContent> contentAt(int x, int y, Window topLevel) {
        if (topLevel == None) return displayAt(x, y);
        Window client = clientWindow(topLevel);
        if (!client) client = topLevel;
        if (isOurHint(client) || isOurHint(topLevel)) return displayAt(x, y);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, client, &attributes)) return displayAt(x, y);
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display_, client, DefaultRootWindow(display_), 0, 0, &rootX, &rootY, &child);
        return PickedContent{PickedContent::Kind::window, client,
                             QRect(rootX, rootY, attributes.width, attributes.height)};
    }

    static std::optional<PickedContent> displayAt(int x, int y) {
        for (QScreen* screen : QGuiApplication::screens()) {
            const qreal ratio = screen->devicePixelRatio();
            const QRect logical = screen->geometry();
            const QRect native(logical.topLeft(), logical.size() * ratio);
            if (native.contains(x, y)) return PickedContent{PickedContent::Kind::display, 0, native};
        }
        QScreen* primary = QGuiApplication::primaryScreen();
        if (!primary) return std::nullopt;
        return PickedContent{
            PickedContent::Kind::display, 0,
            QRect(primary->geometry().topLeft(), primary->geometry().size() * primary->devicePixelRatio())};
    }

    void takeDown() {
        hints_.clear();
        notifier_.reset();
        if (!display_) return;
        if (DisplayLoss::usable(display_)) {
            XUngrabKeyboard(display_, CurrentTime);
            XUngrabPointer(display_, CurrentTime);
            if (cursor_) XFreeCursor(display_, cursor_);
        }
        cursor_ = 0;
        DisplayLoss::close(display_);
        display_ = nullptr;
    }

    Observer observer_;
    Display* display_ = nullptr;
    Cursor cursor_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<std::unique_ptr<PickerHintWindow>> hints_;
};

// No X11 session: every presentation fails, later, as not available.
class UnavailablePicker final : public QObject, public ContentPicker {
public:
    void present(Observer observer) override {
        observer_ = std::move(observer);
        QMetaObject::invokeMethod(
            this,
            [this] {
                Observer observer = std::exchange(observer_, {});
                if (observer.failed) observer.failed(QStringLiteral("screen capture is not available here"));
            },
            Qt::QueuedConnection);
    }
    void dismiss() override { observer_ = {}; }
    bool isActive() const override { return false; }

private:
    Observer observer_;
};

class LinuxScreenCapture final : public ScreenCaptureSystem {
public:
    ContentPicker& picker() override {
        if (!picker_) {
            if (QGuiApplication::platformName() == u"xcb")
                picker_ = std::make_unique<X11ContentPicker>();
            else
                picker_ = std::make_unique<UnavailablePicker>();
        }
        return *picker_;
    }

    std::expected<QImage, QString> screenshot(const PickedContent& content) override {
        QScreen* screen = nullptr;
        for (QScreen* candidate : QGuiApplication::screens()) {
            const QRect native(candidate->geometry().topLeft(),
                               candidate->geometry().size() * candidate->devicePixelRatio());
            if (native.intersects(content.area)) {
                screen = candidate;
                break;
            }
        }
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (!screen) return std::unexpected(QStringLiteral("no screen"));
        QPixmap pixmap;
        if (content.kind == PickedContent::Kind::window)
            pixmap = screen->grabWindow(WId(content.window));
        else {
            const QRect logical = screen->geometry();
            pixmap = screen->grabWindow(0, 0, 0, logical.width(), logical.height());
        }
        if (pixmap.isNull()) return std::unexpected(QStringLiteral("the window could not be read"));
        return pixmap.toImage();
    }

    std::unique_ptr<ScreenStream> makeStream() override { return makeGstScreenStream(); }

private:
    std::unique_ptr<ContentPicker> picker_;
};

}  // namespace

ScreenCaptureSystem& ScreenCaptureSystem::live() {
    // Never destroyed: its picker's windows must not outlive the application object at exit.
    static auto* system = new LinuxScreenCapture;
    return *system;
}

}  // namespace platform::screencapture
