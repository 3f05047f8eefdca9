#include "platform/keychain/SecretServiceStore.h"

#include <qt6keychain/keychain.h>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>

namespace platform::keychain {
namespace {

void run(QKeychain::Job& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

const QString secretsService = QStringLiteral("org.freedesktop.secrets");

// The library under qtkeychain reports an item in a locked collection as absent. Asked
// directly, the service tells the two apart: a matching locked item, or a locked default
// collection where the item may be, means "cannot say" rather than "absent".
bool mayBeLocked(const QString& service, const QString& key) {
    static const QMetaType registered = qDBusRegisterMetaType<QMap<QString, QString>>();
    Q_UNUSED(registered);
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusInterface secrets(secretsService, QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"), bus);
    if (!secrets.isValid()) return false;
    const QMap<QString, QString> attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), key}};
    const QDBusMessage found = secrets.call(QStringLiteral("SearchItems"), QVariant::fromValue(attributes));
    if (found.type() == QDBusMessage::ReplyMessage && found.arguments().size() == 2) {
        const auto locked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(1));
        if (!locked.isEmpty()) return true;
    }
    QDBusInterface collection(secretsService, QStringLiteral("/org/freedesktop/secrets/aliases/default"),
                              QStringLiteral("org.freedesktop.DBus.Properties"), bus);
    const QDBusMessage state = collection.call(
        QStringLiteral("Get"), QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked"));
    if (state.type() != QDBusMessage::ReplyMessage || state.arguments().isEmpty()) return false;
    return qdbus_cast<QDBusVariant>(state.arguments().first()).variant().toBool();
}

}  // namespace

SecretRead SecretServiceStore::read(const QString& service, const QString& key) {
    QKeychain::ReadPasswordJob job(service);
    job.setKey(key);
    run(job);
    SecretRead result;
    switch (job.error()) {
        case QKeychain::NoError:
            result.status = SecretRead::Status::found;
            result.value = job.textData();
            break;
        case QKeychain::EntryNotFound:
            if (mayBeLocked(service, key)) {
                result.status = SecretRead::Status::unavailable;
                result.detail = QStringLiteral("the collection is locked");
            } else {
                result.status = SecretRead::Status::notFound;
            }
            break;
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
            result.noService = true;
            [[fallthrough]];
        default:
            result.status = SecretRead::Status::unavailable;
            result.detail = job.errorString();
            break;
    }
    return result;
}

SecretWrite SecretServiceStore::save(const QString& service, const QString& key, const QString& value) {
    QKeychain::WritePasswordJob job(service);
    job.setKey(key);
    job.setTextData(value);
    run(job);
    SecretWrite result;
    result.stored = job.error() == QKeychain::NoError;
    result.noService = job.error() == QKeychain::NoBackendAvailable || job.error() == QKeychain::NotImplemented;
    if (!result.stored) result.detail = QStringLiteral("%1: %2").arg(int(job.error())).arg(job.errorString());
    return result;
}

void SecretServiceStore::remove(const QString& service, const QString& key) {
    QKeychain::DeletePasswordJob job(service);
    job.setKey(key);
    run(job);
}

}  // namespace platform::keychain
