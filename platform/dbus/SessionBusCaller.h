#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QString>

namespace platform::dbus {

// True when the sender of `call` runs as this process's user, as the bus itself reports it. A bus that
// cannot say counts as another user.
bool callerIsThisUser(const QDBusConnection& bus, const QDBusMessage& call);

// The same, asked of the bus once per sender: each asking is a round trip to the bus daemon on the
// serving thread, which a flood of calls from one sender made thousands of times. A sender's unique name
// is never given to another connection of its bus, so the answer holds; keep one per object published
// on one bus. A lookup the bus did not answer (an error, a timeout) refuses the call and is not kept.
class KnownCallers {
public:
    bool isThisUser(const QDBusConnection& bus, const QDBusMessage& call);

private:
    static constexpr qsizetype kept = 256;
    QHash<QString, bool> answers_;
};

// libdbus stops reading a connection while the messages it has handed out pass 63 MB, and starts again
// from whichever thread frees them: from the main thread that never works with Qt's watches, and the
// connection goes deaf for good. A service that a caller can send one large message must keep reading,
// so its own checks can refuse the message by size. Call once, before the service is published.
void keepReadingLargeMessages(const QDBusConnection& bus);

}  // namespace platform::dbus
