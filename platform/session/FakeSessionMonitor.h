#pragma once

#include "platform/session/SessionMonitor.h"

namespace platform {

class FakeSessionMonitor final : public SessionMonitor {
    Q_OBJECT
public:
    using SessionMonitor::SessionMonitor;
    bool isActive() const override { return active; }
    bool isLocked() const override { return locked; }

    void sleep() { emit willSleep(); }
    void wake() { emit didWake(); }
    void activate() {
        active = true;
        emit sessionDidBecomeActive();
    }
    void unlock() {
        locked = false;
        emit screenDidUnlock();
    }

    bool active = true;
    bool locked = false;
};

}  // namespace platform
