#pragma once

#include <QByteArray>

// Pieces of D-Bus addresses ("unix:path=/run/user/1000/bus,guid=…").
namespace platform::dbus::BusAddress {

// `value` as it may stand in an address: a folder name may hold a space, ',', ';', '=' or '%', which
// an address takes only escaped (a daemon refuses the address otherwise, and a client reads another one).
QByteArray escaped(const QByteArray& value);
// An address that names no bus: a socket `name` in our private temporary folder, where nothing listens.
// Connecting to it fails at once, and no library autolaunches a bus for it.
QByteArray namingNoBus(const QByteArray& name);

}  // namespace platform::dbus::BusAddress
