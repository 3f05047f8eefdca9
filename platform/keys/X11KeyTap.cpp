#include "platform/keys/KeyCodes.h"
#include "platform/keys/KeyTap.h"
#include "platform/keys/KeyDownCount.h"
#include "platform/keys/X11Support.h"
#include "platform/display/DisplayLoss.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <QLoggingCategory>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <semaphore>
#include <set>

// X11 last: its macros (None, KeyPress, Bool) clash with Qt names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

Q_LOGGING_CATEGORY(lcX11KeyTap, "com.corvella.KeyTap")

namespace platform {

namespace {

// Key-to-text on a connection of its own, fed with every key the tap sees.
class KeyText {
public:
    ~KeyText() { reset(); }
    void load() {
        reset();
        conn_ = xcb_connect(nullptr, nullptr);
        if (!conn_ || xcb_connection_has_error(conn_)) return;
        ctx_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (!ctx_ ||
            !xkb_x11_setup_xkb_extension(conn_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                         XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
            return;
        const int32_t device = xkb_x11_get_core_keyboard_device_id(conn_);
        keymap_ = xkb_x11_keymap_new_from_device(ctx_, conn_, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (keymap_) state_ = xkb_x11_state_new_from_device(keymap_, conn_, device);
    }
    QString text(unsigned int keycode) const {
        if (!state_) return {};
        char buffer[64];
        const int n = xkb_state_key_get_utf8(state_, keycode, buffer, sizeof buffer);
        return n > 0 ? QString::fromUtf8(buffer, std::min<int>(n, sizeof buffer - 1)) : QString();
    }
    void update(unsigned int keycode, bool down) {
        if (state_) xkb_state_update_key(state_, keycode, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    }

private:
    void reset() {
        if (state_) xkb_state_unref(state_);
        if (keymap_) xkb_keymap_unref(keymap_);
        if (ctx_) xkb_context_unref(ctx_);
        if (conn_) xcb_disconnect(conn_);
        state_ = nullptr, keymap_ = nullptr, ctx_ = nullptr, conn_ = nullptr;
    }
    xcb_connection_t* conn_ = nullptr;
    xkb_context* ctx_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
};

class X11KeyTap final : public KeyTap {
public:
    ~X11KeyTap() override { stop(); }

    bool start(KeyTapSink& sink) override {
        if (thread_) return running_;
        sink_ = &sink;
        wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        thread_.reset(QThread::create([this] { run(); }));
        thread_->setObjectName(QStringLiteral("com.corvella.hotkey-tap"));
        thread_->start(QThread::TimeCriticalPriority);
        ready_.acquire();
        if (!running_) {
            thread_->wait();
            thread_.reset();
            closeWake();
        }
        return running_;
    }

    void stop() override {
        if (!thread_) return;
        stopping_ = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = write(wake_, &one, sizeof one);
        thread_->wait();
        thread_.reset();
        closeWake();
    }

private:
    void closeWake() {
        if (wake_ >= 0) close(wake_);
        wake_ = -1;
    }

    void run() {
        display_ = XOpenDisplay(nullptr);
        DisplayLoss::watch(display_);
        int opcode = 0, event, error, major = 2, minor = 0;
        if (!display_ || !XQueryExtension(display_, "XInputExtension", &opcode, &event, &error) ||
            XIQueryVersion(display_, &major, &minor) != Success) {
            if (display_) XCloseDisplay(display_);
            display_ = nullptr;
            ready_.release();
            return;
        }
        x11::installErrorHandler();
        // Errors left by a closed connection that had this address are not this one's.
        x11::takeError(display_);
        xiOpcode_ = opcode;
        root_ = DefaultRootWindow(display_);
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
        XISelectEvents(display_, root_, &mask, 1);
        keyText_.load();
        resyncHeld(false);
        updateGrabs();
        XSync(display_, False);
        running_ = true;
        ready_.release();

        pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_, POLLIN, 0}};
        while (!stopping_) {
            while (DisplayLoss::usable(display_) && XPending(display_)) {
                XEvent ev;
                XNextEvent(display_, &ev);
                dispatch(ev);
            }
            // The server went away: Xlib has said so (that asks the application to quit), and the
            // socket stays readable for good. Only the stop is left to wait for.
            if (fds[0].revents & (POLLHUP | POLLERR)) fds[0].fd = -1;
            if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        }
        if (DisplayLoss::usable(display_))
            for (const auto& [code, taken] : grabbed_) XUngrabKey(display_, static_cast<int>(code), AnyModifier, root_);
        DisplayLoss::close(display_);
        display_ = nullptr;
    }

    std::uint64_t flags() const {
        std::uint64_t f = 0;
        for (auto code : heldModifiers_) f |= modifierFlagForKeyCode(code);
        return f;
    }

    void dispatch(XEvent& ev) {
        if (ev.type == MappingNotify) {
            XRefreshKeyboardMapping(&ev.xmapping);
            keyText_.load();
            resyncHeld(true);
            return;
        }
        if (ev.type == KeyPress) {
            // A press of a key we grabbed: the keyboard waits for our word.
            const bool consumed = press(ev.xkey.keycode);
            XAllowEvents(display_, consumed ? AsyncKeyboard : ReplayKeyboard, ev.xkey.time);
            if (consumed) XUngrabKeyboard(display_, ev.xkey.time);
            updateGrabs();
            XFlush(display_);
            return;
        }
        if (ev.type != GenericEvent || ev.xcookie.extension != xiOpcode_) return;
        if (!XGetEventData(display_, &ev.xcookie)) return;
        const auto* raw = static_cast<XIRawEvent*>(ev.xcookie.data);
        const auto keycode = static_cast<unsigned int>(raw->detail);
        const bool isPress = ev.xcookie.evtype == XI_RawKeyPress;
        XFreeEventData(display_, &ev.xcookie);
        if (isPress) {
            // Decided when our grab reports it; but with the modifiers of another application's grab of
            // the key down, its press goes there and never comes to ours.
            if (const auto grab = grabbed_.find(keycode);
                grab != grabbed_.end() && (grab->second.empty() || !grab->second.contains(modifiersDown())))
                return;
            press(keycode);
        } else {
            release(keycode);
        }
        updateGrabs();
        XFlush(display_);
    }

    bool press(unsigned int keycode) {
        const auto code = internalKeyCodeForX11(keycode).value_or(TapKeyEvent::unknownKey);
        TapKeyEvent event;
        event.keyCode = code;
        if (modifierFlagForKeyCode(code)) {
            heldModifiers_.insert(code);
            event.kind = TapKeyEvent::Kind::flagsChanged;
            event.flags = flags();
        } else {
            event.kind = TapKeyEvent::Kind::keyDown;
            event.flags = flags();
            if (sink_->wantsText()) event.text = keyText_.text(keycode);
            countKeyDown();
        }
        keyText_.update(keycode, true);
        return sink_->handleKeyEvent(event);
    }

    void release(unsigned int keycode) {
        keyText_.update(keycode, false);
        const auto code = internalKeyCodeForX11(keycode).value_or(TapKeyEvent::unknownKey);
        if (!modifierFlagForKeyCode(code)) return;
        heldModifiers_.erase(code);
        TapKeyEvent event;
        event.kind = TapKeyEvent::Kind::flagsChanged;
        event.keyCode = code;
        event.flags = flags();
        sink_->handleKeyEvent(event);
    }

    // Reads which modifier keys are down now; with `report`, tells the sink.
    void resyncHeld(bool report) {
        char keys[32] = {};
        if (DisplayLoss::usable(display_)) XQueryKeymap(display_, keys);
        heldModifiers_.clear();
        for (unsigned int kc = 8; kc < 256; ++kc)
            if (keys[kc / 8] & (1 << (kc % 8)))
                if (auto code = internalKeyCodeForX11(kc); code && modifierFlagForKeyCode(*code))
                    heldModifiers_.insert(*code);
        if (!report) return;
        TapKeyEvent event;
        event.kind = TapKeyEvent::Kind::resync;
        event.flags = flags();
        sink_->handleKeyEvent(event);
        updateGrabs();
    }

    void updateGrabs() {
        if (!DisplayLoss::usable(display_)) return;
        std::set<unsigned int> wanted;
        for (auto code : sink_->keysToIntercept())
            if (auto x = x11KeyCodeForInternal(code)) wanted.insert(*x);
        for (const auto& [code, taken] : grabbed_)
            if (!wanted.count(code)) XUngrabKey(display_, static_cast<int>(code), AnyModifier, root_);
        std::map<unsigned int, std::set<unsigned int>> held;
        for (unsigned int code : wanted) {
            if (const auto grab = grabbed_.find(code); grab != grabbed_.end()) {
                held.insert(*grab);
                continue;
            }
            if (refused_.count(code)) continue;
            std::set<unsigned int> taken = grab(code);
            if (taken.size() == modifierCombinations) {
                // Another client holds it whatever the modifiers: the key is still watched, only not kept back.
                qCWarning(lcX11KeyTap).noquote()
                    << QStringLiteral("the key %1 is grabbed by another application with any modifiers: Corvella "
                                      "sees it, but cannot keep it from that application")
                           .arg(keyName(code));
                refused_.insert(code);
                tellShared(code, true);
                continue;
            }
            if (!taken.empty() && told_.insert(code).second) {
                qCWarning(lcX11KeyTap).noquote()
                    << QStringLiteral("the key %1 is another application's shortcut %2: Corvella sees it held so, "
                                      "but cannot keep it from that application; with other modifiers it keeps it")
                           .arg(keyName(code), modifierNames(taken));
                tellShared(code, false);
            }
            held.emplace(code, std::move(taken));
        }
        grabbed_.swap(held);
    }

    void tellShared(unsigned int code, bool always) {
        if (const auto internal = internalKeyCodeForX11(code)) sink_->keyShared(*internal, always);
    }

    // Grabs `code` with any modifiers, or when another client has grabbed it with some, with each other
    // combination of them. Returns the combinations another client holds (all of them: none is ours).
    std::set<unsigned int> grab(unsigned int code) {
        x11::takeError(display_);
        XGrabKey(display_, static_cast<int>(code), AnyModifier, root_, False, GrabModeAsync, GrabModeSync);
        if (!x11::takeError(display_)) return {};
        std::vector<unsigned long> serials(modifierCombinations);
        for (unsigned int mask = 0; mask < modifierCombinations; ++mask) {
            serials[mask] = NextRequest(display_);
            XGrabKey(display_, static_cast<int>(code), mask, root_, False, GrabModeAsync, GrabModeSync);
        }
        const std::vector<unsigned long> failed = x11::takeFailedRequests(display_);
        std::set<unsigned int> taken;
        for (unsigned int mask = 0; mask < modifierCombinations; ++mask)
            if (std::find(failed.begin(), failed.end(), serials[mask]) != failed.end()) taken.insert(mask);
        return taken;
    }

    // The modifier state now, as a key press would carry it.
    unsigned int modifiersDown() {
        Window root, child;
        int rootX, rootY, x, y;
        unsigned int mask = 0;
        XQueryPointer(display_, root_, &root, &child, &rootX, &rootY, &x, &y, &mask);
        return mask & (modifierCombinations - 1);
    }

    QString keyName(unsigned int code) const {
        const char* name = XKeysymToString(XkbKeycodeToKeysym(display_, static_cast<KeyCode>(code), 0, 0));
        return name ? QString::fromLatin1(name) : QStringLiteral("with code %1").arg(code);
    }

    // "with Alt", "with Alt or Super+Shift": the combinations named by their keys, Caps Lock and Num
    // Lock left out (a window manager grabs each shortcut with and without them).
    QString modifierNames(const std::set<unsigned int>& masks) const {
        const unsigned int numLock = x11::maskForKeysym(display_, XK_Num_Lock);
        const std::pair<unsigned int, const char*> names[] = {
            {ControlMask, "Ctrl"},
            {x11::maskForKeysym(display_, XK_Alt_L), "Alt"},
            {x11::maskForKeysym(display_, XK_Super_L), "Super"},
            {x11::maskForKeysym(display_, XK_ISO_Level3_Shift), "AltGr"},
            {ShiftMask, "Shift"},
        };
        QStringList combinations;
        for (unsigned int mask : masks) {
            mask &= ~(static_cast<unsigned int>(LockMask) | numLock);
            QStringList keys;
            for (const auto& [bit, name] : names)
                if (bit && (mask & bit)) {
                    keys << QString::fromLatin1(name);
                    mask &= ~bit;
                }
            for (int mod = 0; mod < 8; ++mod)
                if (mask & (1u << mod)) keys << QStringLiteral("Mod%1").arg(mod - 2);
            const QString combination = keys.isEmpty() ? QStringLiteral("alone") : keys.join(u'+');
            if (!combinations.contains(combination)) combinations << combination;
        }
        return QStringLiteral("with ") + combinations.join(QStringLiteral(" or "));
    }

    // The eight modifier bits of a key event.
    static constexpr unsigned int modifierCombinations = 256;

    KeyTapSink* sink_ = nullptr;
    std::unique_ptr<QThread> thread_;
    std::binary_semaphore ready_{0};
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    int wake_ = -1;
    Display* display_ = nullptr;
    Window root_ = 0;
    int xiOpcode_ = 0;
    KeyText keyText_;
    std::set<std::uint16_t> heldModifiers_;
    // The keys grabbed, each with the modifier combinations another client holds (none: all are ours).
    std::map<unsigned int, std::set<unsigned int>> grabbed_;
    std::set<unsigned int> refused_;
    // The keys shared with another client that the log has told of.
    std::set<unsigned int> told_;
};

}  // namespace

std::unique_ptr<KeyTap> KeyTap::createX11() {
    return std::make_unique<X11KeyTap>();
}

}  // namespace platform
