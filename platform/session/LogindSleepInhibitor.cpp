#include "platform/session/SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QStringList>

#include <unistd.h>

namespace platform {

namespace {

class LogindSleepInhibitor final : public SleepInhibitor {
public:
    std::shared_ptr<void> hold(const QString& reason) override {
        // No interface object: making one introspects logind with no bound of ours.
        auto inhibit = QDBusMessage::createMethodCall(u"org.freedesktop.login1"_qs, u"/org/freedesktop/login1"_qs,
                                                      u"org.freedesktop.login1.Manager"_qs, u"Inhibit"_qs);
        inhibit.setArguments({u"idle"_qs, u"Corvella"_qs, reason, u"block"_qs});
        const QDBusReply<QDBusUnixFileDescriptor> reply =
            QDBusConnection::systemBus().call(inhibit, QDBus::Block, 1000);
        if (!reply.isValid() || !reply.value().isValid()) return nullptr;
        // The lock lasts as long as a descriptor of it is open.
        const int fd = ::dup(reply.value().fileDescriptor());
        if (fd < 0) return nullptr;
        return std::shared_ptr<void>(nullptr, [fd](void*) { ::close(fd); });
    }
};

}  // namespace

std::unique_ptr<SleepInhibitor> SleepInhibitor::logind() {
    return std::make_unique<LogindSleepInhibitor>();
}

}  // namespace platform
