#include "platform/dbus/SessionBusCaller.h"

#include <unistd.h>
#include <QDBusConnectionInterface>
#include <QDBusReply>

namespace platform::dbus {

bool callerIsThisUser(const QDBusConnection& bus, const QDBusMessage& call) {
    QDBusConnectionInterface* daemon = bus.interface();
    if (!daemon || call.service().isEmpty()) return false;
    const QDBusReply<uint> uid = daemon->serviceUid(call.service());
    return uid.isValid() && uid.value() == ::getuid();
}

}  // namespace platform::dbus
