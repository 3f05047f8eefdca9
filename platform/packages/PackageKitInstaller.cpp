#include "platform/packages/PackageKitInstaller.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <memory>

#include "platform/dbus/ServiceSignals.h"

Q_LOGGING_CATEGORY(lcPackageKit, "com.fernhall.tessaline.PackageKitInstaller")

namespace platform {

namespace {
constexpr auto kPackageKitService = "org.freedesktop.PackageKit";
constexpr auto kTransactionInterface = "org.freedesktop.PackageKit.Transaction";
constexpr quint32 kExitSuccess = 1;
}  // namespace

PackageKitInstaller::PackageKitInstaller(QObject* parent) : QObject(parent) {}

// Receives one transaction's signals and answers once.
class PackageKitTransactionWatch : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    PackageKitTransactionWatch(PackageInstaller::Done done, QObject* parent)
        : QObject(parent), done_(std::move(done)) {}
    void answer(std::optional<QString> error) {
        if (!done_) return;
        auto done = std::exchange(done_, nullptr);
        done(std::move(error));
        deleteLater();
    }
    platform::dbus::ServiceSender sender;

public slots:
    void onErrorCode(quint32 code, const QString& details) {
        if (!fromPackageKit()) return;
        lastError_ = details.isEmpty() ? QStringLiteral("PackageKit error %1").arg(code) : details;
    }
    void onFinished(quint32 exit, quint32 runtime) {
        (void)runtime;
        if (!fromPackageKit()) return;
        if (exit == kExitSuccess)
            answer(std::nullopt);
        else
            answer(lastError_.value_or(QStringLiteral("The package manager did not install the update")));
    }

private:
    // Another program on the bus may send a transaction's signals too; only the daemon's count.
    bool fromPackageKit() const { return calledFromDBus() && sender.sent(message()); }
    PackageInstaller::Done done_;
    std::optional<QString> lastError_;
};

void PackageKitInstaller::installFile(const QString& path, Done done) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        done(QStringLiteral("The system's package manager cannot be reached"));
        return;
    }
    auto* watch = new PackageKitTransactionWatch(std::move(done), this);
    // Asked without an interface object, whose making introspects the service and waits for the bus.
    auto create =
        QDBusMessage::createMethodCall(QLatin1String(kPackageKitService), QStringLiteral("/org/freedesktop/PackageKit"),
                                       QLatin1String(kPackageKitService), QStringLiteral("CreateTransaction"));
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(create), watch);
    connect(
        pending, &QDBusPendingCallWatcher::finished, watch, [watch, path, bus](QDBusPendingCallWatcher* call) mutable {
            call->deleteLater();
            QDBusPendingReply<QDBusObjectPath> reply = *call;
            if (reply.isError()) {
                qCWarning(lcPackageKit) << "no transaction:" << reply.error().message();
                watch->answer(reply.error().message());
                return;
            }
            watch->sender.answeredBy(reply.reply());
            const QString transaction = reply.value().path();
            const QString iface = QLatin1String(kTransactionInterface);
            platform::dbus::connectFromAnySender(bus, transaction, iface, QStringLiteral("ErrorCode"), watch,
                                                 SLOT(onErrorCode(quint32, QString)));
            platform::dbus::connectFromAnySender(bus, transaction, iface, QStringLiteral("Finished"), watch,
                                                 SLOT(onFinished(quint32, quint32)));
            auto installFiles = QDBusMessage::createMethodCall(reply.reply().service(), transaction, iface,
                                                               QStringLiteral("InstallFiles"));
            installFiles.setArguments({QVariant::fromValue(quint64(0)), QStringList{path}});
            auto* install = new QDBusPendingCallWatcher(bus.asyncCall(installFiles), watch);
            QObject::connect(install, &QDBusPendingCallWatcher::finished, watch, [watch](QDBusPendingCallWatcher* c) {
                c->deleteLater();
                QDBusPendingReply<> r = *c;
                if (r.isError()) watch->answer(r.error().message());
            });
        });
}

}  // namespace platform

#include "PackageKitInstaller.moc"

#include "moc_PackageKitInstaller.cpp"
