#include "platform/network/NetworkMeter.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>

namespace platform::network {
namespace {

class NetworkManagerMeter final : public NetworkMeter {
public:
    std::optional<bool> isMetered() const override {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) return std::nullopt;
        QDBusInterface properties(QStringLiteral("org.freedesktop.NetworkManager"),
                                  QStringLiteral("/org/freedesktop/NetworkManager"),
                                  QStringLiteral("org.freedesktop.DBus.Properties"), bus);
        properties.setTimeout(500);
        const QDBusReply<QDBusVariant> reply = properties.call(
            QStringLiteral("Get"), QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("Metered"));
        if (!reply.isValid()) return std::nullopt;
        // NMMetered: 0 unknown, 1 yes, 2 no, 3 guess-yes, 4 guess-no.
        switch (reply.value().variant().toUInt()) {
            case 1:
            case 3:
                return true;
            case 2:
            case 4:
                return false;
            default:
                return std::nullopt;
        }
    }
};

}  // namespace

NetworkMeter& NetworkMeter::standard() {
    static NetworkManagerMeter meter;
    return meter;
}

}  // namespace platform::network
