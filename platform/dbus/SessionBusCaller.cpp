#include "platform/dbus/SessionBusCaller.h"

#include <dbus/dbus.h>
#include <unistd.h>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <climits>

namespace platform::dbus {

bool callerIsThisUser(const QDBusConnection& bus, const QDBusMessage& call) {
    QDBusConnectionInterface* daemon = bus.interface();
    if (!daemon || call.service().isEmpty()) return false;
    const QDBusReply<uint> uid = daemon->serviceUid(call.service());
    return uid.isValid() && uid.value() == ::getuid();
}

bool KnownCallers::isThisUser(const QDBusConnection& bus, const QDBusMessage& call) {
    const QString sender = call.service();
    if (const auto known = answers_.constFind(sender); known != answers_.cend()) return *known;
    const bool answer = callerIsThisUser(bus, call);
    if (answers_.size() >= kept) answers_.clear();
    // A sender the bus could not place is asked again next time.
    if (!sender.isEmpty()) answers_.insert(sender, answer);
    return answer;
}

void keepReadingLargeMessages(const QDBusConnection& bus) {
    // The bus's own limit on one message (1 GB on a session bus) stays far below this.
    if (auto* connection = static_cast<DBusConnection*>(bus.internalPointer()))
        dbus_connection_set_max_received_size(connection, LONG_MAX);
}

}  // namespace platform::dbus
