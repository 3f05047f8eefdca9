#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

class QObject;

namespace platform::dbus {

// Connects a signal for any sender. Naming the service has Qt ask the bus who owns it, a call that waits
// up to 25 s, and the calling thread with it, when the bus hangs; the slot checks the sender instead.
bool connectFromAnySender(QDBusConnection bus, const QString& path, const QString& interface, const QString& name,
                          QObject* receiver, const char* slot);

// The unique name a service answered from. Any program on the bus may send a signal of the service's
// name and path; only one from the connection that answered is the service's.
class ServiceSender {
public:
    void answeredBy(const QDBusMessage& reply) {
        if (!reply.service().isEmpty()) owner_ = reply.service();
    }
    void ownedBy(const QString& owner) { owner_ = owner; }
    bool sent(const QDBusMessage& signal) const { return !owner_.isEmpty() && signal.service() == owner_; }

private:
    QString owner_;
};

// Keeps `sender` on the present owner of `service`: asked of the bus without waiting, then followed as the
// name changes hands, so a service started later is heard too. Lives as long as `context`.
void followOwner(QDBusConnection bus, const QString& service, QObject* context, ServiceSender& sender);

}  // namespace platform::dbus
