#include "platform/session/SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QStringList>

#include <unistd.h>

namespace platform {

namespace {

class LogindSleepInhibitor final : public SleepInhibitor {
public:
    std::shared_ptr<void> hold(const QString& reason) override {
        QDBusInterface manager(u"org.freedesktop.login1"_qs, u"/org/freedesktop/login1"_qs,
                               u"org.freedesktop.login1.Manager"_qs, QDBusConnection::systemBus());
        if (!manager.isValid()) return nullptr;
        const QDBusReply<QDBusUnixFileDescriptor> reply =
            manager.call(u"Inhibit"_qs, u"idle"_qs, u"Corvella"_qs, reason, u"block"_qs);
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
