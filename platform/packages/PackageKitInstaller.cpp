#include "platform/packages/PackageKitInstaller.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <memory>

Q_LOGGING_CATEGORY(lcPackageKit, "com.fernhall.tessaline.PackageKitInstaller")

namespace platform {

namespace {
constexpr auto kPackageKitService = "org.freedesktop.PackageKit";
constexpr auto kTransactionInterface = "org.freedesktop.PackageKit.Transaction";
constexpr quint32 kExitSuccess = 1;
}  // namespace

PackageKitInstaller::PackageKitInstaller(QObject* parent) : QObject(parent) {}

// Receives one transaction's signals and answers once.
class PackageKitTransactionWatch : public QObject {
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

public slots:
    void onErrorCode(quint32 code, const QString& details) {
        lastError_ = details.isEmpty() ? QStringLiteral("PackageKit error %1").arg(code) : details;
    }
    void onFinished(quint32 exit, quint32 runtime) {
        (void)runtime;
        if (exit == kExitSuccess)
            answer(std::nullopt);
        else
            answer(lastError_.value_or(QStringLiteral("The package manager did not install the update")));
    }

private:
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
    QDBusInterface manager(QLatin1String(kPackageKitService), QStringLiteral("/org/freedesktop/PackageKit"),
                           QLatin1String(kPackageKitService), bus);
    auto* pending = new QDBusPendingCallWatcher(manager.asyncCall(QStringLiteral("CreateTransaction")), watch);
    connect(
        pending, &QDBusPendingCallWatcher::finished, watch, [watch, path, bus](QDBusPendingCallWatcher* call) mutable {
            call->deleteLater();
            QDBusPendingReply<QDBusObjectPath> reply = *call;
            if (reply.isError()) {
                qCWarning(lcPackageKit) << "no transaction:" << reply.error().message();
                watch->answer(reply.error().message());
                return;
            }
            const QString transaction = reply.value().path();
            const QString service = QLatin1String(kPackageKitService);
            const QString iface = QLatin1String(kTransactionInterface);
            bus.connect(service, transaction, iface, QStringLiteral("ErrorCode"), watch,
                        SLOT(onErrorCode(quint32, QString)));
            bus.connect(service, transaction, iface, QStringLiteral("Finished"), watch,
                        SLOT(onFinished(quint32, quint32)));
            QDBusInterface tx(service, transaction, iface, bus);
            auto* install = new QDBusPendingCallWatcher(
                tx.asyncCall(QStringLiteral("InstallFiles"), QVariant::fromValue(quint64(0)), QStringList{path}),
                watch);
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
