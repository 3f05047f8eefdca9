#pragma once

#include <QDBusConnection>
#include <QDBusMessage>

namespace platform::dbus {

// True when the sender of `call` runs as this process's user, as the bus itself reports it. A bus that
// cannot say counts as another user.
bool callerIsThisUser(const QDBusConnection& bus, const QDBusMessage& call);

// libdbus stops reading a connection while the messages it has handed out pass 63 MB, and starts again
// from whichever thread frees them: from the main thread that never works with Qt's watches, and the
// connection goes deaf for good. A service that a caller can send one large message must keep reading,
// so its own checks can refuse the message by size. Call once, before the service is published.
void keepReadingLargeMessages(const QDBusConnection& bus);

}  // namespace platform::dbus
