#pragma once

#include "TessalineUtils/Cancellation.h"
#include "TessalineUtils/Clock.h"

#include <QObject>

#include <qcoro/qcorotask.h>

namespace tessaline {

// Where one permission stands on a slide; the card only reflects it.
class PermissionCard : public QObject {
    Q_OBJECT
public:
    enum class State { notRequested, requesting, granted, denied };
    Q_ENUM(State)
};
using PermissionCardState = PermissionCard::State;

// Whether this process may watch keys and type into other applications. There is no user grant
// here: the display either offers the key and text services or it does not.
namespace AccessibilityTrust {
bool isTrusted();
// Nothing to ask for: the answer comes from the display, not from the user.
void prompt();
void openSettingsPane();
// Returns once trusted or cancelled; cancellation is noticed at the next check.
QCoro::Task<> waitForTrust(Duration pollInterval, CancellationToken token, Clock& clock = Clock::system());
// Tests replace the probe; none restores the platform's.
void setProbeForTesting(std::function<bool()> probe);
}  // namespace AccessibilityTrust

// Audio capture needs no grant on this system; the probe stays so that a sandboxed build can ask.
namespace MicrophoneAccess {
bool isAuthorized();
bool isDenied();
QCoro::Task<bool> request();
void openSettingsPane();
struct Probe {
    std::function<bool()> authorized;
    std::function<bool()> denied;
    std::function<QCoro::Task<bool>()> ask;
};
void setProbeForTesting(std::optional<Probe> probe);
}  // namespace MicrophoneAccess

}  // namespace tessaline
