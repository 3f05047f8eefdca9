#include "platform/keys/GlobalKeyGrabber.h"
#include "platform/keys/KeyCodes.h"
#include "platform/keys/X11Support.h"
#include "platform/display/DisplayLoss.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <array>
#include <vector>

// X11 last: its macros (None, KeyPress, Bool) clash with Qt names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

Q_LOGGING_CATEGORY(lcX11Grabber, "com.corvella.GlobalKeyGrabber")

namespace platform {

namespace {

class X11GlobalKeyGrabber final : public GlobalKeyGrabber {
public:
    X11GlobalKeyGrabber(Display* display, QObject* parent) : GlobalKeyGrabber(parent), display_(display) {
        x11::installErrorHandler();
        root_ = DefaultRootWindow(display_);
        readMasks();
        notifier_ = new QSocketNotifier(ConnectionNumber(display_), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &X11GlobalKeyGrabber::drain);
        XFlush(display_);
        drainQueuedLater();
    }
    ~X11GlobalKeyGrabber() override {
        if (DisplayLoss::usable(display_))
            for (const auto& [id, g] : grabs_) ungrabVariants(g);
        DisplayLoss::close(display_);
    }

    Result grab(int id, std::uint32_t keyCode, std::uint32_t modifiers) override {
        ungrab(id);
        const auto x = x11KeyCodeForInternal(static_cast<std::uint16_t>(keyCode));
        if (!x) return Result::unmappable;
        if (!DisplayLoss::usable(display_)) return Result::refused;
        Grab g{static_cast<unsigned int>(*x), keyCode, modifiers, 0};
        g.mask = maskFor(modifiers);
        x11::takeError(display_);
        bool refused = false;
        for (unsigned int variant : lockVariants()) {
            XGrabKey(display_, static_cast<int>(g.keycode), g.mask | variant, root_, False, GrabModeAsync,
                     GrabModeAsync);
            if (x11::takeError(display_)) refused = true;
        }
        drainQueuedLater();
        if (refused) {
            ungrabVariants(g);
            return Result::refused;
        }
        grabs_[id] = g;
        return Result::grabbed;
    }

    void ungrab(int id) override {
        auto it = grabs_.find(id);
        if (it == grabs_.end()) return;
        ungrabVariants(it->second);
        grabs_.erase(it);
        drainQueuedLater();
    }

private:
    struct Grab {
        unsigned int keycode;
        std::uint32_t internal;
        std::uint32_t modifiers;
        unsigned int mask;
    };

    std::array<unsigned int, 4> lockVariants() const {
        return {0u, static_cast<unsigned int>(LockMask), numLock_, numLock_ | static_cast<unsigned int>(LockMask)};
    }

    unsigned int maskFor(std::uint32_t modifiers) const {
        unsigned int mask = 0;
        if (modifiers & ChordModifiers::shift) mask |= ShiftMask;
        if (modifiers & ChordModifiers::control) mask |= ControlMask;
        if (modifiers & ChordModifiers::option) mask |= alt_;
        if (modifiers & ChordModifiers::command) mask |= super_;
        return mask;
    }

    void readMasks() {
        numLock_ = x11::maskForKeysym(display_, XK_Num_Lock);
        alt_ = x11::maskForKeysym(display_, XK_Alt_L);
        if (!alt_) alt_ = Mod1Mask;
        super_ = x11::maskForKeysym(display_, XK_Super_L);
        if (!super_) super_ = Mod4Mask;
    }

    void ungrabVariants(const Grab& g) {
        if (!DisplayLoss::usable(display_)) return;
        for (unsigned int variant : lockVariants())
            XUngrabKey(display_, static_cast<int>(g.keycode), g.mask | variant, root_);
        XFlush(display_);
    }

    // The modifier map decides which masks the grabs need; redo them when it changes.
    void regrabAll() {
        std::map<int, Grab> old;
        old.swap(grabs_);
        for (const auto& [id, g] : old) ungrabVariants(g);
        readMasks();
        for (const auto& [id, g] : old)
            if (grab(id, g.internal, g.modifiers) != Result::grabbed)
                qCWarning(lcX11Grabber) << "a global shortcut could not be grabbed again after a keymap change";
    }

    // A round trip (the XSync of every grab) reads whatever the server sent meanwhile into Xlib's queue,
    // and the socket notifier never fires for events already read: a chord pressed then would wait for
    // the next unrelated event. So whoever makes a round trip outside `drain` looks at the queue.
    void drainQueuedLater() {
        if (DisplayLoss::usable(display_) && XEventsQueued(display_, QueuedAlready) > 0)
            QMetaObject::invokeMethod(this, &X11GlobalKeyGrabber::drain, Qt::QueuedConnection);
    }

    void drain() {
        drainEvents();
        // Its socket stays readable once the display is gone: nothing more will come.
        if (DisplayLoss::lost(display_)) notifier_->setEnabled(false);
    }

    void drainEvents() {
        bool mappingChanged = true;
        while (mappingChanged) {
            mappingChanged = false;
            while (DisplayLoss::usable(display_) && XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == MappingNotify) {
                    XRefreshKeyboardMapping(&event.xmapping);
                    if (event.xmapping.request == MappingModifier) mappingChanged = true;
                    continue;
                }
                if (event.type != KeyPress) continue;
                const unsigned int state = event.xkey.state & ~(static_cast<unsigned int>(LockMask) | numLock_);
                // Collected first: a receiver may grab or ungrab, which changes the map.
                std::vector<int> hits;
                for (const auto& [id, g] : grabs_)
                    if (g.keycode == event.xkey.keycode && g.mask == state) hits.push_back(id);
                for (int id : hits) emit pressed(id);
            }
            // Regrabbing makes round trips of its own; go round again for what they read.
            if (mappingChanged && DisplayLoss::usable(display_)) regrabAll();
        }
    }

    Display* display_;
    Window root_;
    QSocketNotifier* notifier_ = nullptr;
    std::map<int, Grab> grabs_;
    unsigned int numLock_ = 0, alt_ = Mod1Mask, super_ = Mod4Mask;
};

}  // namespace

std::unique_ptr<GlobalKeyGrabber> GlobalKeyGrabber::createX11(QObject* parent) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    DisplayLoss::watch(display);
    return std::make_unique<X11GlobalKeyGrabber>(display, parent);
}

}  // namespace platform
