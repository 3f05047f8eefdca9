#include "platform/keys/X11Support.h"

#include <map>
#include <mutex>

// X11 last: its macros (None, KeyPress, Bool) clash with Qt names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace platform::x11 {

namespace {
struct Failed {
    unsigned long serial;
    int code;
};
std::mutex errorsMutex;
std::map<Display*, std::vector<Failed>> errors;

int recordError(Display* display, XErrorEvent* event) {
    std::lock_guard lock(errorsMutex);
    errors[display].push_back({event->serial, event->error_code});
    return 0;
}

std::vector<Failed> takeFailed(Display* display) {
    XSync(display, False);
    std::lock_guard lock(errorsMutex);
    auto it = errors.find(display);
    if (it == errors.end()) return {};
    std::vector<Failed> failed = std::move(it->second);
    errors.erase(it);
    return failed;
}
}  // namespace

void installErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(recordError); });
}

int takeError(Display* display) {
    const std::vector<Failed> failed = takeFailed(display);
    return failed.empty() ? 0 : failed.back().code;
}

std::vector<unsigned long> takeFailedRequests(Display* display) {
    std::vector<unsigned long> serials;
    for (const Failed& f : takeFailed(display)) serials.push_back(f.serial);
    return serials;
}

unsigned int maskForKeysym(Display* display, unsigned long keysym) {
    const KeyCode code = XKeysymToKeycode(display, keysym);
    if (!code) return 0;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map) return 0;
    unsigned int mask = 0;
    for (int mod = 0; mod < 8 && !mask; ++mod)
        for (int k = 0; k < map->max_keypermod; ++k)
            if (map->modifiermap[mod * map->max_keypermod + k] == code) {
                mask = 1u << mod;
                break;
            }
    XFreeModifiermap(map);
    return mask;
}

}  // namespace platform::x11
