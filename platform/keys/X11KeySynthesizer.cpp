#include "platform/keys/KeySynthesizer.h"
#include "platform/display/DisplayLoss.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include <qcoro/qcorofuture.h>

// X11 last: its macros (None, KeyPress, Bool) clash with Qt names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace platform {

namespace {

using namespace std::chrono_literals;

// How long a receiving client gets to read a changed keymap before a spare keycode is reused
// or put back.
// Generous, since a loaded receiver reads the keymap late and would type the wrong symbol.
constexpr auto kRemapSettle = 250ms;

// The keysym that types one character; NoSymbol for one that cannot be typed.
xkb_keysym_t keysymFor(char32_t cp) {
    if (cp == U'\n' || cp == U'\r') return XK_Return;
    if (cp == U'\t') return XK_Tab;
    return xkb_utf32_to_keysym(cp);
}

struct Placement {
    KeyCode keycode;
    bool shift;
};

// Owns its own connections and runs on one worker thread, so the main loop stays free to
// answer the receiving window (which may live in this very process).
class X11KeySynthesizer final : public KeySynthesizer {
public:
    X11KeySynthesizer() { pool_.setMaxThreadCount(1); }
    ~X11KeySynthesizer() override {
        pool_.waitForDone();
        DisplayLoss::close(display_);
    }

    bool isAvailable() const override {
        std::lock_guard lock(mutex_);
        return open();
    }

    QCoro::Task<bool> typeText(QString text) override {
        // Built outside the co_await: temporaries inside one are not safe with this compiler.
        auto future = QtConcurrent::run(&pool_, [this, text] {
            std::lock_guard lock(mutex_);
            return open() && type(text);
        });
        const bool typed = co_await future;
        co_return typed;
    }

    bool pasteChord(bool terminalVariant) override {
        std::lock_guard lock(mutex_);
        std::map<xkb_keysym_t, Placement> placements;
        std::vector<KeyCode> spares;
        if (!open() || !readKeymap(placements, spares)) return false;
        const KeyCode control = keycodeOf(placements, XK_Control_L);
        const KeyCode shift = keycodeOf(placements, XK_Shift_L);
        const KeyCode v = keycodeOf(placements, XK_v);
        if (!control || !v || (terminalVariant && !shift)) return false;
        XTestFakeKeyEvent(display_, control, True, CurrentTime);
        if (terminalVariant) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
        XTestFakeKeyEvent(display_, v, True, CurrentTime);
        XTestFakeKeyEvent(display_, v, False, CurrentTime);
        if (terminalVariant) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
        XTestFakeKeyEvent(display_, control, False, CurrentTime);
        XSync(display_, False);
        return live();
    }

private:
    // A display lost since it was opened stays so: nothing more is sent on it (see DisplayLoss::usable).
    bool open() const {
        if (display_) return live();
        Display* d = XOpenDisplay(nullptr);
        if (!d) return false;
        DisplayLoss::watch(d);
        int event, error, major, minor;
        if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
            XCloseDisplay(d);
            return false;
        }
        display_ = d;
        return true;
    }

    // Where each keysym sits on the current layout (first group, plain or shifted), and the
    // keycodes that carry no symbol at all.
    bool readKeymap(std::map<xkb_keysym_t, Placement>& placements, std::vector<KeyCode>& spares) {
        xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
        if (!conn || xcb_connection_has_error(conn)) {
            if (conn) xcb_disconnect(conn);
            return false;
        }
        bool ok = false;
        xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (ctx &&
            xkb_x11_setup_xkb_extension(conn, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                        XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
            const int32_t device = xkb_x11_get_core_keyboard_device_id(conn);
            if (xkb_keymap* keymap = xkb_x11_keymap_new_from_device(ctx, conn, device, XKB_KEYMAP_COMPILE_NO_FLAGS)) {
                const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
                for (xkb_keycode_t kc = std::max<xkb_keycode_t>(8, xkb_keymap_min_keycode(keymap));
                     kc <= std::min<xkb_keycode_t>(255, xkb_keymap_max_keycode(keymap)); ++kc) {
                    bool any = false;
                    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, kc, 0);
                    for (xkb_level_index_t level = 0; level < levels; ++level) {
                        const xkb_keysym_t* syms = nullptr;
                        const int n = xkb_keymap_key_get_syms_by_level(keymap, kc, 0, level, &syms);
                        if (n > 0) any = true;
                        if (n != 1 || level > 1) continue;
                        xkb_mod_mask_t masks[4];
                        const size_t count = xkb_keymap_key_get_mods_for_level(keymap, kc, 0, level, masks, 4);
                        bool fits = false;
                        for (size_t i = 0; i < count; ++i)
                            if (masks[i] == 0 || masks[i] == (1u << shiftIndex)) fits = true;
                        if (fits && !placements.count(syms[0]))
                            placements[syms[0]] = {static_cast<KeyCode>(kc), level == 1};
                    }
                    if (!any && xkb_keymap_num_layouts_for_key(keymap, kc) == 0)
                        spares.push_back(static_cast<KeyCode>(kc));
                }
                xkb_keymap_unref(keymap);
                ok = true;
            }
        }
        if (ctx) xkb_context_unref(ctx);
        xcb_disconnect(conn);
        return ok;
    }

    // Keycodes come from the keymap read above, not from Xlib's: a call that refreshes Xlib's copy
    // after our own remapping dereferences what it failed to read when the display has just gone.
    static KeyCode keycodeOf(const std::map<xkb_keysym_t, Placement>& placements, xkb_keysym_t sym) {
        const auto it = placements.find(sym);
        return it == placements.end() ? 0 : it->second.keycode;
    }

    bool live() const { return DisplayLoss::usable(display_); }

    // Each of these is a short run of calls, made only on a live display; false when it is lost.
    bool tap(KeyCode code, bool shift) {
        if (!live()) return false;
        if (shift) XTestFakeKeyEvent(display_, shiftCode_, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (shift) XTestFakeKeyEvent(display_, shiftCode_, False, CurrentTime);
        return true;
    }

    bool mapSpare(KeyCode code, KeySym sym) {
        if (!live()) return false;
        KeySym syms[2] = {sym, sym};
        XChangeKeyboardMapping(display_, code, 2, syms, 1);
        XSync(display_, False);
        return true;
    }

    bool sync() {
        if (!live()) return false;
        XSync(display_, False);
        return live();
    }

    // True only when all of the text was sent: the display going away midway stops it, and the
    // caller then keeps the text another way.
    bool type(const QString& text) {
        std::map<xkb_keysym_t, Placement> placements;
        std::vector<KeyCode> spares;
        if (!readKeymap(placements, spares) || !live()) return false;
        shiftCode_ = keycodeOf(placements, XK_Shift_L);
        const auto ucs4 = text.toUcs4();
        // With no spare keycode a character missing from the layout would be dropped: type
        // nothing and report it, so that the caller pastes the whole text instead.
        if (spares.empty())
            for (const char32_t cp : ucs4)
                if (const auto sym = keysymFor(cp); sym != XKB_KEY_NoSymbol && !placements.count(sym)) return false;
        // Keys are placed on the first layout without Caps Lock; a locked Caps Lock or another
        // active layout would turn them into other characters. Both are put back afterwards.
        XkbStateRec found{};
        const bool haveState = XkbGetState(display_, XkbUseCoreKbd, &found) == Success;
        const bool capsLocked = haveState && (found.locked_mods & LockMask);
        const int group = haveState ? found.locked_group : 0;
        if (capsLocked) XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
        if (group != 0) XkbLockGroup(display_, XkbUseCoreKbd, 0);
        std::vector<KeyCode> used;
        std::size_t nextSpare = 0;
        std::map<xkb_keysym_t, KeyCode> onSpare;  // characters already given a spare in this run
        for (qsizetype i = 0; i < ucs4.size(); ++i) {
            const char32_t cp = ucs4[i];
            if (cp == U'\r' && i + 1 < ucs4.size() && ucs4[i + 1] == U'\n') continue;
            const xkb_keysym_t sym = keysymFor(cp);
            if (sym == XKB_KEY_NoSymbol) continue;
            if (auto it = placements.find(sym); it != placements.end()) {
                if (!tap(it->second.keycode, it->second.shift)) return false;
                continue;
            }
            if (spares.empty()) continue;
            if (auto it = onSpare.find(sym); it != onSpare.end()) {
                if (!tap(it->second, false)) return false;
                continue;
            }
            if (nextSpare == spares.size()) {
                // Every spare is in use: let the receiver read the keymap before remapping again.
                if (!sync()) return false;
                std::this_thread::sleep_for(kRemapSettle);
                nextSpare = 0;
                onSpare.clear();
            }
            const KeyCode spare = spares[nextSpare++];
            if (std::find(used.begin(), used.end(), spare) == used.end()) used.push_back(spare);
            std::erase_if(onSpare, [spare](const auto& entry) { return entry.second == spare; });
            onSpare[sym] = spare;
            if (!mapSpare(spare, sym) || !tap(spare, false)) return false;
        }
        if (!live()) return false;
        if (capsLocked) XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, LockMask);
        if (group != 0) XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned int>(group));
        if (!sync()) return false;
        if (!used.empty()) {
            std::this_thread::sleep_for(kRemapSettle);
            for (KeyCode code : used)
                if (!mapSpare(code, NoSymbol)) break;
        }
        return true;
    }

    mutable std::mutex mutex_;
    mutable Display* display_ = nullptr;
    KeyCode shiftCode_ = 0;
    QThreadPool pool_;
};

KeySynthesizer* testing = nullptr;

}  // namespace

KeySynthesizer& KeySynthesizer::shared() {
    if (testing) return *testing;
    static X11KeySynthesizer synthesizer;
    return synthesizer;
}

void KeySynthesizer::setSharedForTesting(KeySynthesizer* synthesizer) {
    testing = synthesizer;
}

}  // namespace platform
