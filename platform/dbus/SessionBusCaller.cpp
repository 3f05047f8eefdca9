#include "platform/dbus/SessionBusCaller.h"

#include <dbus/dbus.h>
#include <unistd.h>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <climits>
#include <optional>

namespace platform::dbus {

namespace {

// The bus's answer; none when it gave none (an error, a timeout, no sender).
std::optional<bool> askedWhetherThisUser(const QDBusConnection& bus, const QDBusMessage& call) {
    QDBusConnectionInterface* daemon = bus.interface();
    if (!daemon || call.service().isEmpty()) return std::nullopt;
    const QDBusReply<uint> uid = daemon->serviceUid(call.service());
    if (!uid.isValid()) return std::nullopt;
    return uid.value() == ::getuid();
}

}  // namespace

bool callerIsThisUser(const QDBusConnection& bus, const QDBusMessage& call) {
    return askedWhetherThisUser(bus, call).value_or(false);
}

bool KnownCallers::isThisUser(const QDBusConnection& bus, const QDBusMessage& call) {
    const QString sender = call.service();
    if (const auto known = answers_.constFind(sender); known != answers_.cend()) return *known;
    const std::optional<bool> answer = askedWhetherThisUser(bus, call);
    // Only what the bus said holds: a lookup that failed or timed out refuses this call, and is asked again.
    if (!answer) return false;
    if (answers_.size() >= kept) answers_.clear();
    answers_.insert(sender, *answer);
    return *answer;
}

void keepReadingLargeMessages(const QDBusConnection& bus) {
    // The bus's own limit on one message (1 GB on a session bus) stays far below this.
    if (auto* connection = static_cast<DBusConnection*>(bus.internalPointer()))
        dbus_connection_set_max_received_size(connection, LONG_MAX);
}

}  // namespace platform::dbus
