#include "platform/workspace/Workspace.h"
#include "platform/display/DisplayLoss.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <mutex>
#include <unistd.h>
#include <utility>

// X11 last: its macros (None, KeyPress, Bool) clash with Qt names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform {

namespace {

class X11Workspace final : public Workspace {
public:
    ~X11Workspace() override {
        DisplayLoss::close(display_);
    }

    std::optional<RunningApplication> frontmostApplication() const override {
        std::lock_guard lock(mutex_);
        if (!open()) return std::nullopt;
        const Window window = frontWindow();
        if (!window) return std::nullopt;
        return describe(window);
    }

    QList<RunningApplication> runningApplications() const override {
        std::lock_guard lock(mutex_);
        QList<RunningApplication> out;
        if (!open()) return out;
        for (Window window : windows(DefaultRootWindow(display_), "_NET_CLIENT_LIST"))
            if (isOrdinary(window)) out.append(describe(window));
        return out;
    }

    std::optional<QRect> frontWindowFrame() const override {
        QRect frame;
        {
            std::lock_guard lock(mutex_);
            if (!open()) return std::nullopt;
            const Window w = frontWindow();
            if (!w) return std::nullopt;
            frame = geometry(w);
        }
        if (frame.isEmpty()) return std::nullopt;
        // X measures in device pixels, the screens' geometry in Qt's scaled ones.
        const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
        if (ratio > 1.0)
            frame = QRect(QPoint(qRound(frame.x() / ratio), qRound(frame.y() / ratio)),
                          QSize(qRound(frame.width() / ratio), qRound(frame.height() / ratio)));
        return frame;
    }

    bool focusTakesText() const override {
        std::lock_guard lock(mutex_);
        if (!open()) return true;
        const Window root = DefaultRootWindow(display_);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        if (focus == None || focus == root) return false;
        if (focus == PointerRoot) return true;  // keys follow the pointer: nothing to tell from here
        // A window manager holds the focus on a window of its own when no window is focused.
        const auto check = windows(root, "_NET_SUPPORTING_WM_CHECK", "WINDOW");
        if (!check.isEmpty() && check.first() == focus) return false;
        const auto active = windows(root, "_NET_ACTIVE_WINDOW", "WINDOW");
        const Window owner = classedAncestor(focus, true);
        const bool noneActive = !active.isEmpty() && active.first() == 0;
        if (noneActive && !owner) return false;
        const Window top = !active.isEmpty() && active.first() ? Window(active.first()) : owner;
        if (!top) return true;
        const auto types = windows(top, "_NET_WM_WINDOW_TYPE", "ATOM");
        return !types.contains(atom("_NET_WM_WINDOW_TYPE_DESKTOP")) && !types.contains(atom("_NET_WM_WINDOW_TYPE_DOCK"));
    }

    QScreen* activeScreen() const override {
        const auto screens = QGuiApplication::screens();
        if (screens.isEmpty()) return nullptr;
        QRect frame;
        {
            std::lock_guard lock(mutex_);
            if (open())
                if (Window w = frontWindow()) frame = geometry(w);
        }
        QScreen* best = nullptr;
        qint64 bestArea = 0;
        for (auto* screen : screens) {
            const auto overlap = screen->geometry().intersected(frame);
            const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
            if (area > bestArea) best = screen, bestArea = area;
        }
        if (best) return best;
        if (auto* under = QGuiApplication::screenAt(QCursor::pos())) return under;
        if (auto* primary = QGuiApplication::primaryScreen()) return primary;
        return screens.first();
    }

private:
    bool open() const {
        if (!display_) {
            display_ = XOpenDisplay(nullptr);
            DisplayLoss::watch(display_);
        }
        // Each caller makes a short run of calls after this.
        return DisplayLoss::usable(display_);
    }

    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

    RunningApplication describe(Window window) const {
        RunningApplication app;
        if (auto pid = cardinal(window, "_NET_WM_PID")) app.processIdentifier = *pid;
        QString resClass;
        XClassHint hint{};
        if (XGetClassHint(display_, window, &hint)) {
            resClass = QString::fromLocal8Bit(hint.res_class ? hint.res_class : "");
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        auto desktopId = text(window, "_GTK_APPLICATION_ID");
        if (!desktopId || desktopId->isEmpty()) desktopId = text(window, "_KDE_NET_WM_DESKTOP_FILE");
        if (desktopId && !desktopId->isEmpty())
            app.bundleIdentifier = *desktopId;
        else if (!resClass.isEmpty())
            app.bundleIdentifier = resClass;
        app.localizedName = !resClass.isEmpty() ? resClass : processName(app.processIdentifier);
        return app;
    }

    // Windows (or atoms) listed in a 32-bit property; bounded, since another client writes it.
    QList<unsigned long> windows(Window w, const char* name, const char* type = nullptr) const {
        Atom actual;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        QList<unsigned long> out;
        if (XGetWindowProperty(display_, w, atom(name), 0, 4096, False, type ? atom(type) : AnyPropertyType, &actual,
                               &format, &count, &after, &data) == Success &&
            data && format == 32)
            for (unsigned long i = 0; i < count; ++i) out.append(reinterpret_cast<unsigned long*>(data)[i]);
        if (data) XFree(data);
        return out;
    }

    // A window a task bar would list: a normal (or untyped) window that does not skip the task bar.
    bool isOrdinary(Window w) const {
        const QList<unsigned long> types = windows(w, "_NET_WM_WINDOW_TYPE", "ATOM");
        if (!types.isEmpty() && !types.contains(atom("_NET_WM_WINDOW_TYPE_NORMAL"))) return false;
        return !windows(w, "_NET_WM_STATE", "ATOM").contains(atom("_NET_WM_STATE_SKIP_TASKBAR"));
    }

    std::optional<long> cardinal(Window w, const char* name) const {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::optional<long> value;
        if (XGetWindowProperty(display_, w, atom(name), 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                               &data) == Success &&
            data && count == 1 && format == 32)
            value = *reinterpret_cast<long*>(data);
        if (data) XFree(data);
        return value;
    }

    std::optional<QString> text(Window w, const char* name) const {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::optional<QString> value;
        if (XGetWindowProperty(display_, w, atom(name), 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 8)
            value = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
        if (data) XFree(data);
        return value;
    }

    // _NET_ACTIVE_WINDOW when a window manager keeps it, else the focus window's top-level.
    Window frontWindow() const {
        const Window root = DefaultRootWindow(display_);
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        Window active = 0;
        if (XGetWindowProperty(display_, root, atom("_NET_ACTIVE_WINDOW"), 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &after, &data) == Success &&
            data && count == 1)
            active = *reinterpret_cast<Window*>(data);
        if (data) XFree(data);
        if (active) return active;
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        if (focus == None || focus == PointerRoot) return 0;
        return classedAncestor(focus, false);
    }

    // The focus window or its nearest ancestor below the root that carries WM_CLASS (with `named`, a
    // WM_CLASS that is not empty).
    Window classedAncestor(Window focus, bool named) const {
        const Window root = DefaultRootWindow(display_);
        for (Window w = focus; w && w != root;) {
            XClassHint hint{};
            if (XGetClassHint(display_, w, &hint)) {
                const bool empty = !(hint.res_name && *hint.res_name) && !(hint.res_class && *hint.res_class);
                if (hint.res_name) XFree(hint.res_name);
                if (hint.res_class) XFree(hint.res_class);
                if (!named || !empty) return w;
            }
            Window rootReturn, parent;
            Window* children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(display_, w, &rootReturn, &parent, &children, &n)) break;
            if (children) XFree(children);
            w = parent;
        }
        return 0;
    }

    QRect geometry(Window w) const {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(display_, w, &attrs)) return {};
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return {x, y, attrs.width, attrs.height};
    }

    static QString processName(qint64 pid) {
        if (pid <= 0) return {};
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!comm.open(QIODevice::ReadOnly)) return {};
        return QString::fromLocal8Bit(comm.readAll()).trimmed();
    }

    mutable std::mutex mutex_;
    mutable Display* display_ = nullptr;
};

Workspace* testing = nullptr;

}  // namespace

Workspace& Workspace::shared() {
    if (testing) return *testing;
    static X11Workspace workspace;
    return workspace;
}

void Workspace::setSharedForTesting(Workspace* workspace) {
    testing = workspace;
}

namespace {
// The connection `displayReachable` made, kept until the application has its own.
Display* displayProbe = nullptr;
}  // namespace

bool Workspace::displayReachable() {
    const QByteArray platformName = qgetenv("QT_QPA_PLATFORM");
    if (!platformName.isEmpty() && !platformName.startsWith("xcb") && !platformName.startsWith("wayland")) return true;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !platformName.startsWith("xcb")) return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return false;
    if (displayProbe) return true;
    // A connection made while the server resets (its last client, such as a Corvella that just quit,
    // has left) is closed at once: asked again shortly after, it is there.
    for (int attempt = 0; attempt < 5 && !displayProbe; ++attempt) {
        if (attempt > 0) ::usleep(100'000);
        displayProbe = XOpenDisplay(nullptr);
    }
    return displayProbe != nullptr;
}

void Workspace::releaseDisplayProbe() {
    if (Display* display = std::exchange(displayProbe, nullptr)) XCloseDisplay(display);
}

}  // namespace platform
