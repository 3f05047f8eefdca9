#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <optional>

class QScreen;

namespace platform {

struct RunningApplication {
    qint64 processIdentifier = 0;
    QString localizedName;
    // The desktop-file id when the window names one, else its WM_CLASS class.
    std::optional<QString> bundleIdentifier;
    bool operator==(const RunningApplication&) const = default;
};

// The application whose window is active, and the screen panels should appear on.
class Workspace {
public:
    virtual ~Workspace() = default;
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // The applications with an ordinary window (one a task bar lists), in the window manager's order
    // of their windows, one entry per window; empty without a window manager that keeps the list.
    virtual QList<RunningApplication> runningApplications() const = 0;
    // The screen holding the largest part of the front window, else the one under the pointer,
    // else the primary one; none without screens. Main thread only.
    virtual QScreen* activeScreen() const = 0;
    // The front window's frame in the screens' coordinates; none when no window is active. Main thread only.
    virtual std::optional<QRect> frontWindowFrame() const { return std::nullopt; }
    // Whether typed keys would reach a window that takes text: false with the focus on no window, the
    // root or the window manager's own (the desktop was clicked), or a desktop or dock window; true
    // when it cannot be told.
    virtual bool focusTakesText() const { return true; }

    static Workspace& shared();
    static void setSharedForTesting(Workspace* workspace);

    // Whether a graphical display can be reached before any window system is started: the
    // platform Qt was told to use, a Wayland socket, or an X server that accepts a connection. That
    // connection stays open until `releaseDisplayProbe()`: an X server whose last client leaves resets, and
    // closes the connections made meanwhile, such as the application's own right after the check.
    static bool displayReachable();
    static void releaseDisplayProbe();
};

class FakeWorkspace : public Workspace {
public:
    std::optional<RunningApplication> frontmostApplication() const override { return front; }
    QList<RunningApplication> runningApplications() const override { return running; }
    QScreen* activeScreen() const override { return screen; }
    std::optional<QRect> frontWindowFrame() const override {
        ++frameReads;
        return frame;
    }
    std::optional<RunningApplication> front;
    bool focusTakesText() const override { return textFocus; }
    std::optional<QRect> frame;
    bool textFocus = true;
    mutable int frameReads = 0;
    QList<RunningApplication> running;
    QScreen* screen = nullptr;
};

}  // namespace platform
