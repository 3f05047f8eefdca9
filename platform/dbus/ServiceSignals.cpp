#include "platform/dbus/ServiceSignals.h"

#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

namespace platform::dbus {

bool connectFromAnySender(QDBusConnection bus, const QString& path, const QString& interface, const QString& name,
                          QObject* receiver, const char* slot) {
    return bus.connect(QString(), path, interface, name, receiver, slot);
}

void followOwner(QDBusConnection bus, const QString& service, QObject* context, ServiceSender& sender) {
    auto* watcher = new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, context);
    QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, context,
                     [&sender](const QString&, const QString&, const QString& owner) { sender.ownedBy(owner); });
    auto ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ask << service;
    auto* asked = new QDBusPendingCallWatcher(bus.asyncCall(ask, 5000), context);
    QObject::connect(asked, &QDBusPendingCallWatcher::finished, context, [&sender](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            sender.ownedBy(reply.arguments().constFirst().toString());
    });
}

}  // namespace platform::dbus
