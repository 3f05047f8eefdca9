#include "platform/session/LogindSessionMonitor.h"

#include <unistd.h>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSession, "com.corvella.SessionMonitor")

namespace platform {

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
}  // namespace

LogindSessionMonitor::LogindSessionMonitor(QDBusConnection bus, QObject* parent)
    : SessionMonitor(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected()) {
        qCInfo(lcSession) << "no system bus; sleep and session changes are not observed";
        return;
    }
    bus_.connect(kService, kManagerPath, kManager, QStringLiteral("PrepareForSleep"), this,
                 SLOT(onPrepareForSleep(bool)));
    sessionPath_ = findSessionPath();
    if (sessionPath_.isEmpty()) {
        qCInfo(lcSession) << "no logind session for this process; session changes are not observed";
        return;
    }
    bus_.connect(kService, sessionPath_, kProperties, QStringLiteral("PropertiesChanged"), this,
                 SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    bus_.connect(kService, sessionPath_, kSession, QStringLiteral("Lock"), this, SLOT(onLock()));
    bus_.connect(kService, sessionPath_, kSession, QStringLiteral("Unlock"), this, SLOT(onUnlock()));
    readProperties();
}

QString LogindSessionMonitor::findSessionPath() {
    QDBusInterface manager(kService, kManagerPath, kManager, bus_);
    if (!manager.isValid()) return {};
    QDBusReply<QDBusObjectPath> byPid = manager.call(QStringLiteral("GetSessionByPID"), static_cast<quint32>(getpid()));
    if (byPid.isValid()) return byPid.value().path();
    const QByteArray id = qgetenv("XDG_SESSION_ID");
    if (!id.isEmpty()) {
        QDBusReply<QDBusObjectPath> byId = manager.call(QStringLiteral("GetSession"), QString::fromUtf8(id));
        if (byId.isValid()) return byId.value().path();
    }
    return {};
}

void LogindSessionMonitor::readProperties() {
    QDBusInterface props(kService, sessionPath_, kProperties, bus_);
    QDBusReply<QDBusVariant> active = props.call(QStringLiteral("Get"), kSession, QStringLiteral("Active"));
    if (active.isValid()) active_ = active.value().variant().toBool();
    QDBusReply<QDBusVariant> locked = props.call(QStringLiteral("Get"), kSession, QStringLiteral("LockedHint"));
    if (locked.isValid()) locked_ = locked.value().variant().toBool();
}

void LogindSessionMonitor::onPrepareForSleep(bool start) {
    if (start)
        emit willSleep();
    else
        emit didWake();
}

void LogindSessionMonitor::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                               const QStringList& invalidated) {
    if (interface != kSession) return;
    if (changed.contains(QStringLiteral("Active"))) applyActive(changed.value(QStringLiteral("Active")).toBool());
    if (changed.contains(QStringLiteral("LockedHint")))
        applyLocked(changed.value(QStringLiteral("LockedHint")).toBool());
    if (invalidated.contains(QStringLiteral("Active")) || invalidated.contains(QStringLiteral("LockedHint"))) {
        const bool oldActive = active_, oldLocked = locked_;
        readProperties();
        const bool newActive = active_, newLocked = locked_;
        active_ = oldActive;
        locked_ = oldLocked;
        applyActive(newActive);
        applyLocked(newLocked);
    }
}

void LogindSessionMonitor::onLock() {
    applyLocked(true);
}
void LogindSessionMonitor::onUnlock() {
    applyLocked(false);
}

void LogindSessionMonitor::applyActive(bool active) {
    if (active == active_) return;
    active_ = active;
    if (active)
        emit sessionDidBecomeActive();
    else
        emit sessionDidResignActive();
}

void LogindSessionMonitor::applyLocked(bool locked) {
    if (locked == locked_) return;
    locked_ = locked;
    if (locked)
        emit screenDidLock();
    else
        emit screenDidUnlock();
}

std::unique_ptr<SessionMonitor> makeSessionMonitor(QObject* parent) {
    return std::make_unique<LogindSessionMonitor>(QDBusConnection::systemBus(), parent);
}

}  // namespace platform

#include "moc_LogindSessionMonitor.cpp"
#include "moc_FakeSessionMonitor.cpp"
#include "moc_SessionMonitor.cpp"
