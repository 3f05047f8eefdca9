#include "TessalineOnboarding/Permissions.h"

#include "platform/accessibility/Accessibility.h"

#include <optional>

namespace tessaline {

namespace {
std::function<bool()>& trustProbe() {
    static std::function<bool()> probe;
    return probe;
}
std::optional<MicrophoneAccess::Probe>& microphoneProbe() {
    static std::optional<MicrophoneAccess::Probe> probe;
    return probe;
}
}  // namespace

bool AccessibilityTrust::isTrusted() {
    if (trustProbe()) return trustProbe()();
    return platform::Accessibility::shared().isTrusted();
}

void AccessibilityTrust::prompt() {}

void AccessibilityTrust::openSettingsPane() {}

QCoro::Task<> AccessibilityTrust::waitForTrust(Duration pollInterval, CancellationToken token, Clock& clock) {
    while (!isTrusted() && !token.isCancelled()) {
        try {
            auto sleeping = clock.sleep(pollInterval, token);
            co_await std::move(sleeping);
        } catch (const CancellationError&) {
        }
    }
}

void AccessibilityTrust::setProbeForTesting(std::function<bool()> probe) {
    trustProbe() = std::move(probe);
}

bool MicrophoneAccess::isAuthorized() {
    return microphoneProbe() ? microphoneProbe()->authorized() : true;
}

bool MicrophoneAccess::isDenied() {
    return microphoneProbe() ? microphoneProbe()->denied() : false;
}

QCoro::Task<bool> MicrophoneAccess::request() {
    if (isDenied()) co_return false;
    if (!microphoneProbe()) co_return true;
    auto asking = microphoneProbe()->ask();
    co_return co_await std::move(asking);
}

void MicrophoneAccess::openSettingsPane() {}

void MicrophoneAccess::setProbeForTesting(std::optional<Probe> probe) {
    microphoneProbe() = std::move(probe);
}

}  // namespace tessaline

#include "moc_Permissions.cpp"
