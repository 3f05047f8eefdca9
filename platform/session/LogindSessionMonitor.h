#pragma once

#include "platform/dbus/ServiceSignals.h"
#include "platform/session/SessionMonitor.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace platform {

// logind (org.freedesktop.login1): Manager.PrepareForSleep(bool) for sleep and wake, and the
// Active and LockedHint properties of this process's session. Everything is asked without waiting; the
// session is known, and its state read, once logind answers.
class LogindSessionMonitor final : public SessionMonitor, protected QDBusContext {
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
    void ask(const QString& path, const QString& interface, const QString& method, const QVariantList& arguments,
             std::function<void(const QDBusMessage&)> answered);
    void findSession(const QString& method, const QVariant& key);
    void watchSession(const QString& path);
    void readProperties();
    // Whether the signal being delivered came from logind itself rather than another program on the bus.
    bool fromLogind() const;
    void applyActive(bool active);
    void applyLocked(bool locked);

    QDBusConnection bus_;
    dbus::ServiceSender sender_;
    QString sessionPath_;
    bool active_ = true;
    bool locked_ = false;
};

}  // namespace platform
