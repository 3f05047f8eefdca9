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
        if (passwordFocused.load()) return true;
        // Focus events travel over the bus and can trail a window that just took focus: ask the
        // focused element itself before text is typed into what may be a password field.
        const auto element = AccessibilityClient::shared().focusedElement(timeout);
        return element && element->isPasswordField().value_or(false);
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
