#include "platform/dbus/ServiceSignals.h"

namespace platform::dbus {

bool connectFromAnySender(QDBusConnection bus, const QString& path, const QString& interface, const QString& name,
                          QObject* receiver, const char* slot) {
    return bus.connect(QString(), path, interface, name, receiver, slot);
}

}  // namespace platform::dbus
