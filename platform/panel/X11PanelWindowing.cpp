#include "platform/panel/PanelWindowing.h"

#include "platform/panel/CornerKeeper.h"
#include "platform/display/DisplayLoss.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWindow>
#include <array>

// X11 last: its macros clash with Qt names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <xcb/xcb.h>

namespace platform {

namespace {

constexpr Qt::WindowFlags kFloating = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
// Qt's xcb window-type value for a notification window.
constexpr int kXcbNotificationType = 0x000800;

class QtFlagsPanelWindowing : public PanelWindowing {
public:
    void prepareNonActivating(QWindow& window) override {
        window.setProperty("_q_xcb_wm_window_type", kXcbNotificationType);
        window.setFlags(kFloating | Qt::WindowDoesNotAcceptFocus);
    }
    void prepareKeyPanel(QWindow& window) override { window.setFlags(kFloating); }
    void joinOverlaySpace(QWindow&) override {}
    void setClickThrough(QWindow& window, bool through) override {
        window.setFlag(Qt::WindowTransparentForInput, through);
    }
    // Elsewhere (Wayland) a compositor always draws the windows.
    void roundCorners(QWindow&, PanelCornersSource) override {}
};

// On Qt's connection: once its display is lost, each call here does nothing (see DisplayLoss::usable).
class X11PanelWindowing final : public QtFlagsPanelWindowing, private WindowShapes, private QAbstractNativeEventFilter {
public:
    explicit X11PanelWindowing(Display* display) : display_(display) {
        int error = 0;
        hasXFixes_ = live() && XFixesQueryExtension(display_, &fixesEvent_, &error);
    }
    ~X11PanelWindowing() override {
        if (keeper_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    void prepareNonActivating(QWindow& window) override {
        QtFlagsPanelWindowing::prepareNonActivating(window);
        if (!live()) return;
        const Window id = static_cast<Window>(window.winId());  // creates the native window
        // No input hint and no WM_TAKE_FOCUS: the window manager has no way to hand it the focus.
        XWMHints* hints = XAllocWMHints();
        hints->flags = InputHint;
        hints->input = False;
        XSetWMHints(display_, id, hints);
        XFree(hints);
        Atom* protocols = nullptr;
        int count = 0;
        if (XGetWMProtocols(display_, id, &protocols, &count)) {
            const Atom takeFocus = atom("WM_TAKE_FOCUS");
            QList<Atom> kept;
            for (int i = 0; i < count; ++i)
                if (protocols[i] != takeFocus) kept << protocols[i];
            XSetWMProtocols(display_, id, kept.data(), kept.size());
            XFree(protocols);
        }
        const Atom type = atom("_NET_WM_WINDOW_TYPE_NOTIFICATION");
        XChangeProperty(display_, id, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&type), 1);
        const Atom states[] = {atom("_NET_WM_STATE_ABOVE"), atom("_NET_WM_STATE_STICKY"),
                               atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER")};
        XChangeProperty(display_, id, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states), 4);
        const long allDesktops = 0xFFFFFFFF;
        XChangeProperty(display_, id, atom("_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&allDesktops), 1);
        XFlush(display_);
    }

    void joinOverlaySpace(QWindow& window) override {
        if (!live()) return;
        const Window id = static_cast<Window>(window.winId());
        // A mapped window changes state through the window manager (EWMH client messages).
        sendState(id, atom("_NET_WM_STATE_ABOVE"), atom("_NET_WM_STATE_STICKY"));
        sendState(id, atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER"));
        sendMessage(id, atom("_NET_WM_DESKTOP"), {static_cast<long>(0xFFFFFFFF), 1, 0, 0, 0});
        XRaiseWindow(display_, id);
        XFlush(display_);
    }

    void setClickThrough(QWindow& window, bool through) override {
        if (!hasXFixes_) return QtFlagsPanelWindowing::setClickThrough(window, through);
        if (!live()) return;
        // The window manager's frame around the window would still catch the clicks: shape it too.
        XserverRegion empty = through ? XFixesCreateRegion(display_, nullptr, 0) : None;
        for (Window id : selfAndFrames(static_cast<Window>(window.winId())))
            XFixesSetWindowShapeRegion(display_, id, ShapeInput, 0, 0, empty);
        if (empty != None) XFixesDestroyRegion(display_, empty);
        XFlush(display_);
    }

    void roundCorners(QWindow& window, PanelCornersSource corners) override {
        if (!hasXFixes_) return;
        if (!keeper_) {
            keeper_ = std::make_unique<CornerKeeper>(static_cast<WindowShapes&>(*this));
            watchCompositor();
        }
        keeper_->follow(window, std::move(corners));
    }

private:
    // A compositing manager owns the _NET_WM_CM_S<screen> selection; XFixes reports each change of owner.
    void watchCompositor() {
        if (!live()) return;
        compositorSelection_ = atom(("_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display_))).constData());
        XFixesSelectSelectionInput(display_, DefaultRootWindow(display_), compositorSelection_,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        XFlush(display_);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // Any selection's change (the clipboard's too) merely costs one question to the server.
        if ((event->response_type & 0x7f) == fixesEvent_ + XFixesSelectionNotify && live())
            keeper_->recheckCompositor();
        return false;
    }

    // Without a display nothing is drawn either way: the windows are left as they are.
    bool compositorRunning() override { return !live() || XGetSelectionOwner(display_, compositorSelection_) != None; }

    void setBoundingShape(QWindow& window, const std::optional<QRegion>& shape) override {
        if (!live()) return;
        const Window id = static_cast<Window>(window.winId());
        XserverRegion region = None;
        if (shape) {
            QList<XRectangle> rects;
            for (const QRect& r : *shape)
                rects << XRectangle{static_cast<short>(r.x()), static_cast<short>(r.y()),
                                    static_cast<unsigned short>(r.width()), static_cast<unsigned short>(r.height())};
            region = XFixesCreateRegion(display_, rects.data(), static_cast<int>(rects.size()));
        }
        XFixesSetWindowShapeRegion(display_, id, ShapeBounding, 0, 0, region);
        if (region != None) XFixesDestroyRegion(display_, region);
        XFlush(display_);
    }

    // The window and the ancestors a window manager put around it, up to the root.
    QList<Window> selfAndFrames(Window id) {
        QList<Window> windows{id};
        const Window root = DefaultRootWindow(display_);
        Window current = id;
        for (int depth = 0; depth < 4; ++depth) {
            Window rootReturn = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display_, current, &rootReturn, &parent, &children, &count)) break;
            if (children) XFree(children);
            if (parent == 0 || parent == root) break;
            windows << parent;
            current = parent;
        }
        return windows;
    }

    bool live() const { return DisplayLoss::usable(display_); }
    Atom atom(const char* name) { return XInternAtom(display_, name, False); }

    void sendState(Window id, Atom first, Atom second) {
        sendMessage(id, atom("_NET_WM_STATE"),
                    {1 /* add */, static_cast<long>(first), static_cast<long>(second), 1, 0});
    }

    void sendMessage(Window id, Atom type, std::array<long, 5> data) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = id;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
        XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    }

    Display* display_;
    bool hasXFixes_ = false;
    int fixesEvent_ = 0;
    Atom compositorSelection_ = None;
    std::unique_ptr<CornerKeeper> keeper_;
};

}  // namespace

std::unique_ptr<PanelWindowing> makePanelWindowing() {
    if (Display* display = DisplayLoss::applicationDisplay()) return std::make_unique<X11PanelWindowing>(display);
    return std::make_unique<QtFlagsPanelWindowing>();
}

}  // namespace platform
