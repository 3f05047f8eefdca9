#include "platform/dbus/BusAddress.h"

#include <dbus/dbus.h>

namespace platform::dbus::BusAddress {

QByteArray escaped(const QByteArray& value) {
    char* escapedValue = dbus_address_escape_value(value.constData());
    if (!escapedValue) return {};
    QByteArray out(escapedValue);
    dbus_free(escapedValue);
    return out;
}

}  // namespace platform::dbus::BusAddress
