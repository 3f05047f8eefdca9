#pragma once

#include <QDBusConnection>
#include <QDBusMessage>

namespace platform::dbus {

// True when the sender of `call` runs as this process's user, as the bus itself reports it. A bus that
// cannot say counts as another user.
bool callerIsThisUser(const QDBusConnection& bus, const QDBusMessage& call);

}  // namespace platform::dbus
