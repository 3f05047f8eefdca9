#pragma once

#include "platform/session/SessionMonitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantMap>

namespace platform {

// logind (org.freedesktop.login1): Manager.PrepareForSleep(bool) for sleep and wake, and the
// Active and LockedHint properties of this process's session.
class LogindSessionMonitor final : public SessionMonitor {
    Q_OBJECT
public:
    explicit LogindSessionMonitor(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

    bool isActive() const override { return active_; }
    bool isLocked() const override { return locked_; }
    bool isConnected() const { return !sessionPath_.isEmpty(); }
    QString sessionPath() const { return sessionPath_; }

private slots:
    void onPrepareForSleep(bool start);
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void onLock();
    void onUnlock();

private:
    QString findSessionPath();
    void readProperties();
    void applyActive(bool active);
    void applyLocked(bool locked);

    QDBusConnection bus_;
    QString sessionPath_;
    bool active_ = true;
    bool locked_ = false;
};

}  // namespace platform
