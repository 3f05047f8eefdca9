#include "platform/keys/KeyCodes.h"
#include "platform/keys/KeyState.h"
#include "platform/display/DisplayLoss.h"

#include <X11/Xlib.h>

namespace platform {

namespace {

class X11KeyState final : public KeyState {
public:
    X11KeyState() : display_(XOpenDisplay(nullptr)) { DisplayLoss::watch(display_); }
    ~X11KeyState() override {
        DisplayLoss::close(display_);
    }
    QSet<std::uint16_t> down(const QSet<std::uint16_t>& codes) const override {
        QSet<std::uint16_t> out;
        if (!DisplayLoss::usable(display_)) return out;
        char keys[32] = {};
        XQueryKeymap(display_, keys);
        for (std::uint16_t code : codes) {
            const auto x = x11KeyCodeForInternal(code);
            if (x && *x < 256 && (keys[*x / 8] & (1 << (*x % 8)))) out.insert(code);
        }
        return out;
    }

private:
    Display* display_;
};

}  // namespace

std::unique_ptr<KeyState> KeyState::createX11() {
    return std::make_unique<X11KeyState>();
}

}  // namespace platform
