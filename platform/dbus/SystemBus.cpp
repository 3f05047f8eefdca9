#include "platform/dbus/SystemBus.h"

#include "TessalineUtils/Logging.h"
#include "platform/dbus/BoundedBusConnection.h"
#include "platform/dbus/BusAddress.h"
#include "platform/dbus/PrivateSessionBus.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSystemBus)
CORVELLA_LOG(lcSystemBus, "SystemBus")

namespace platform::dbus {

void SystemBus::keepOffASilentBus() {
    QByteArray address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // libdbus's own default, where the variable is not set.
    if (address.isEmpty()) address = "unix:path=/var/run/dbus/system_bus_socket";
    QByteArray problem;
    BoundedBusConnection bus;
    if (bus.open(address, BoundedBusConnection::Clock::now() + PrivateSessionBus::answerTimeout, problem) ||
        !bus.unanswered())
        return;
    qCWarning(lcSystemBus).noquote() << "the system bus does not answer (" + QString::fromUtf8(problem) +
                                            "): sleep, session and network changes are not observed";
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", BusAddress::namingNoBus("no-system-bus"));
}

}  // namespace platform::dbus
