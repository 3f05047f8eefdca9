#pragma once

#include <QObject>
#include <memory>

namespace platform {

// The login session as the application sees it: the machine going to sleep and waking, the
// session becoming the active one on its seat, the screen being locked and unlocked.
class SessionMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isActive() const = 0;
    virtual bool isLocked() const = 0;

signals:
    void willSleep();
    void didWake();
    void sessionDidBecomeActive();
    void sessionDidResignActive();
    void screenDidLock();
    void screenDidUnlock();
};

// The monitor over logind on the system bus; without a reachable logind it never signals and
// reports an active, unlocked session.
std::unique_ptr<SessionMonitor> makeSessionMonitor(QObject* parent = nullptr);

}  // namespace platform
