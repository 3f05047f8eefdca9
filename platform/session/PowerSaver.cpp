#include "platform/session/PowerSaver.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPowerSaver, "com.corvella.PowerSaver")

namespace platform {

namespace {
const QString kProfileProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kActiveProfile = QStringLiteral("ActiveProfile");
}  // namespace

PowerSaver::PowerSaver(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected()) return;
    // From any sender, checked against the name's owner as it changes hands: a daemon started later is
    // heard too, and Qt does not ask the bus who owns the name, which waits while the bus hangs.
    dbus::followOwner(bus_, serviceName(), this, sender_);
    dbus::connectFromAnySender(bus_, objectPath(), kProfileProperties, QStringLiteral("PropertiesChanged"), this,
                               SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    readProfile();
}

PowerSaver::~PowerSaver() = default;

void PowerSaver::readProfile() {
    QDBusMessage get =
        QDBusMessage::createMethodCall(serviceName(), objectPath(), kProfileProperties, QStringLiteral("Get"));
    get.setArguments({serviceName(), kActiveProfile});
    // A daemon that is not installed is not started for this.
    get.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError()) return;
        takeProfile(reply.value().variant().toString());
    });
}

void PowerSaver::onPropertiesChanged(const QString& interface, const QVariantMap& changedProperties,
                                     const QStringList& invalidated) {
    if (interface != serviceName() || !calledFromDBus() || !sender_.sent(message())) return;
    if (const auto it = changedProperties.constFind(kActiveProfile); it != changedProperties.constEnd())
        takeProfile(it->toString());
    else if (invalidated.contains(kActiveProfile))
        readProfile();
}

void PowerSaver::takeProfile(const QString& profile) {
    const bool on = profile == QLatin1String("power-saver");
    if (on == on_) return;
    on_ = on;
    qCInfo(lcPowerSaver) << "power-saver profile" << (on ? "on" : "off");
    emit changed(on);
}

std::unique_ptr<PowerSaver> makePowerSaver(QObject* parent) {
    return std::make_unique<PowerSaver>(QDBusConnection::systemBus(), parent);
}

}  // namespace platform
