#include "platform/session/LogindSessionMonitor.h"

#include <unistd.h>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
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
constexpr int kAnswerWithin = 5000;
}  // namespace

LogindSessionMonitor::LogindSessionMonitor(QDBusConnection bus, QObject* parent)
    : SessionMonitor(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected()) {
        qCInfo(lcSession) << "no system bus; sleep and session changes are not observed";
        return;
    }
    // Nothing here waits for the bus: a hung one would hold the interface thread.
    dbus::followOwner(bus_, kService, this, sender_);
    dbus::connectFromAnySender(bus_, kManagerPath, kManager, QStringLiteral("PrepareForSleep"), this,
                               SLOT(onPrepareForSleep(bool)));
    findSession(QStringLiteral("GetSessionByPID"), static_cast<quint32>(getpid()));
}

void LogindSessionMonitor::ask(const QString& path, const QString& interface, const QString& method,
                               const QVariantList& arguments, std::function<void(const QDBusMessage&)> answered) {
    auto call = QDBusMessage::createMethodCall(kService, path, interface, method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kAnswerWithin), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [answered = std::move(answered)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                answered(w->reply());
            });
}

void LogindSessionMonitor::findSession(const QString& method, const QVariant& key) {
    ask(kManagerPath, kManager, method, {key}, [this, method](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            sender_.answeredBy(reply);
            return watchSession(qdbus_cast<QDBusObjectPath>(reply.arguments().constFirst()).path());
        }
        const QByteArray id = qgetenv("XDG_SESSION_ID");
        if (method == QLatin1String("GetSessionByPID") && !id.isEmpty())
            return findSession(QStringLiteral("GetSession"), QString::fromUtf8(id));
        qCInfo(lcSession) << "no logind session for this process; session changes are not observed";
    });
}

void LogindSessionMonitor::watchSession(const QString& path) {
    if (path.isEmpty()) return;
    sessionPath_ = path;
    dbus::connectFromAnySender(bus_, sessionPath_, kProperties, QStringLiteral("PropertiesChanged"), this,
                               SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    dbus::connectFromAnySender(bus_, sessionPath_, kSession, QStringLiteral("Lock"), this, SLOT(onLock()));
    dbus::connectFromAnySender(bus_, sessionPath_, kSession, QStringLiteral("Unlock"), this, SLOT(onUnlock()));
    readProperties();
}

void LogindSessionMonitor::readProperties() {
    ask(sessionPath_, kProperties, QStringLiteral("GetAll"), {kSession}, [this](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
        const auto properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
        if (properties.contains(QStringLiteral("Active"))) applyActive(properties.value("Active").toBool());
        if (properties.contains(QStringLiteral("LockedHint"))) applyLocked(properties.value("LockedHint").toBool());
    });
}

bool LogindSessionMonitor::fromLogind() const {
    return calledFromDBus() && sender_.sent(message());
}

void LogindSessionMonitor::onPrepareForSleep(bool start) {
    if (!fromLogind()) return;
    if (start)
        emit willSleep();
    else
        emit didWake();
}

void LogindSessionMonitor::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                               const QStringList& invalidated) {
    if (interface != kSession || !fromLogind()) return;
    if (changed.contains(QStringLiteral("Active"))) applyActive(changed.value(QStringLiteral("Active")).toBool());
    if (changed.contains(QStringLiteral("LockedHint")))
        applyLocked(changed.value(QStringLiteral("LockedHint")).toBool());
    if (invalidated.contains(QStringLiteral("Active")) || invalidated.contains(QStringLiteral("LockedHint")))
        readProperties();
}

void LogindSessionMonitor::onLock() {
    if (fromLogind()) applyLocked(true);
}
void LogindSessionMonitor::onUnlock() {
    if (fromLogind()) applyLocked(false);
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

#include "moc_FakeSessionMonitor.cpp"
#include "moc_LogindSessionMonitor.cpp"
#include "moc_SessionMonitor.cpp"
