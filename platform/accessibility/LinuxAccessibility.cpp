#include "platform/accessibility/Accessibility.h"
#include "platform/accessibility/AccessibilityBus.h"
#include "platform/accessibility/AccessibleElement.h"
#include "platform/display/DisplayLoss.h"

// glib names a struct member `signals`, which Qt's keyword macro would rewrite.
#undef signals
#include <X11/Xlib.h>
#include <atspi/atspi.h>

#include <atomic>
#include <mutex>

namespace platform {

namespace {

std::atomic<bool> passwordFocused{false};

void notePasswordFocus(const AtspiEvent* event) {
    if (event->source && event->detail1 == 1) {
        GError* error = nullptr;
        const AtspiRole role = atspi_accessible_get_role(event->source, &error);
        if (error) g_error_free(error);
        passwordFocused = role == ATSPI_ROLE_PASSWORD_TEXT;
    }
}

class LinuxAccessibility final : public Accessibility {
public:
    // The bus is looked for from the start, so that the first dictation finds the answer.
    LinuxAccessibility() {
        AccessibilityBus::addFocusListener(notePasswordFocus);
        AccessibilityBus::checkSoon();
    }

    bool isTrusted() const override {
        std::call_once(probeOnce_, [this] {
            Display* display = XOpenDisplay(nullptr);
            if (!display) return;
            DisplayLoss::watch(display);
            int opcode, event, error;
            trusted_ = DisplayLoss::usable(display) && XQueryExtension(display, "XTEST", &opcode, &event, &error) &&
                       XQueryExtension(display, "XInputExtension", &opcode, &event, &error);
            XCloseDisplay(display);
        });
        return trusted_;
    }

    bool isSecureInputEnabled() const override {
        constexpr std::chrono::milliseconds timeout(150);
        // No bus, no screen reader either: nothing tells a password field, and text is typed as usual.
        if (!AccessibilityBus::ready(timeout)) return false;
        // The focused element itself first: focus events travel over the bus and trail a window that just
        // took focus, and an application that sends none leaves the last one heard standing. That one
        // decides only when the element cannot be read.
        const auto element = AccessibilityClient::shared().focusedElement(timeout);
        if (const auto password = element ? element->isPasswordField() : std::nullopt) return *password;
        return passwordFocused.load();
    }

private:
    mutable std::once_flag probeOnce_;
    mutable bool trusted_ = false;
};

Accessibility* testing = nullptr;

}  // namespace

Accessibility& Accessibility::shared() {
    if (testing) return *testing;
    static LinuxAccessibility accessibility;
    return accessibility;
}

void Accessibility::setSharedForTesting(Accessibility* accessibility) {
    testing = accessibility;
}

}  // namespace platform
