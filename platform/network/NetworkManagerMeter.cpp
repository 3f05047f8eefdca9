#include "platform/network/NetworkMeter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace platform::network {
namespace {

class NetworkManagerMeter final : public NetworkMeter {
public:
    std::optional<bool> isMetered() const override {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) return std::nullopt;
        // No interface object: making one introspects the service with no bound of ours.
        auto get = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("/org/freedesktop/NetworkManager"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get.setArguments({QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("Metered")});
        const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 500);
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
