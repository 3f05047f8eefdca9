#include "platform/dbus/BusAddress.h"

#include "TessalineUtils/Paths.h"

#include <QFile>

#include <dbus/dbus.h>

namespace platform::dbus::BusAddress {

QByteArray escaped(const QByteArray& value) {
    char* escapedValue = dbus_address_escape_value(value.constData());
    if (!escapedValue) return {};
    QByteArray out(escapedValue);
    dbus_free(escapedValue);
    return out;
}

QByteArray namingNoBus(const QByteArray& name) {
    return "unix:path=" + escaped(QFile::encodeName(tessaline::Paths::privateTempFolder()) + '/' + name);
}

}  // namespace platform::dbus::BusAddress
