#include "platform/keychain/SecretServiceStore.h"

#include <qt6keychain/keychain.h>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>

#include <optional>

namespace platform::keychain {
namespace {

// False when the job did not finish: once the application's loop has ended, a nested one returns at once
// (nothing it would wait for is dispatched any more).
bool run(QKeychain::Job& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.start();
    if (!finished) loop.exec();
    return finished;
}

const QString notFinished = QStringLiteral("the application is quitting");

const QString secretsService = QStringLiteral("org.freedesktop.secrets");

// The attributes qtkeychain stores an item under, as SearchItems takes them.
QVariant searchAttributes(const QString& service, const QString& key) {
    static const QMetaType registered = qDBusRegisterMetaType<QMap<QString, QString>>();
    Q_UNUSED(registered);
    return QVariant::fromValue(
        QMap<QString, QString>{{QStringLiteral("server"), service}, {QStringLiteral("user"), key}});
}

// The library under qtkeychain reports an item in a locked collection as absent. Asked
// directly, the service tells the two apart: a matching locked item, or a locked default
// collection where the item may be, means "cannot say" rather than "absent".
bool mayBeLocked(const QString& service, const QString& key) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusInterface secrets(secretsService, QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"), bus);
    if (!secrets.isValid()) return false;
    const QDBusMessage found = secrets.call(QStringLiteral("SearchItems"), searchAttributes(service, key));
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

// The secret's bytes as the service holds them: the library under qtkeychain hands a text secret back as a
// C string, cut at its first NUL, and what is left could pass for a whole secret. None when the service
// cannot be asked.
std::optional<QByteArray> wholeSecret(const QString& service, const QString& key) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusInterface secrets(secretsService, QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"), bus);
    if (!secrets.isValid()) return std::nullopt;
    const QDBusMessage found = secrets.call(QStringLiteral("SearchItems"), searchAttributes(service, key));
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().size() != 2) return std::nullopt;
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0));
    if (unlocked.isEmpty()) return std::nullopt;
    // A "plain" session: the bytes come as they are, over the session bus only this user reaches.
    const QDBusMessage opened = secrets.call(QStringLiteral("OpenSession"), QStringLiteral("plain"),
                                             QVariant::fromValue(QDBusVariant(QString())));
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2) return std::nullopt;
    const auto session = qdbus_cast<QDBusObjectPath>(opened.arguments().at(1));
    std::optional<QByteArray> value;
    for (const QDBusObjectPath& item : unlocked) {
        QDBusInterface secretItem(secretsService, item.path(), QStringLiteral("org.freedesktop.Secret.Item"), bus);
        const QDBusMessage got = secretItem.call(QStringLiteral("GetSecret"), QVariant::fromValue(session));
        if (got.type() != QDBusMessage::ReplyMessage || got.arguments().isEmpty()) continue;
        const QDBusArgument secret = got.arguments().first().value<QDBusArgument>();
        QDBusObjectPath secretSession;
        QByteArray parameters, bytes;
        QString contentType;
        secret.beginStructure();
        secret >> secretSession >> parameters >> bytes >> contentType;
        secret.endStructure();
        // Any item that holds a NUL decides: what the library read cannot be trusted to be whole.
        if (!value || bytes.contains('\0')) value = bytes;
    }
    QDBusInterface(secretsService, session.path(), QStringLiteral("org.freedesktop.Secret.Session"), bus)
        .call(QStringLiteral("Close"));
    return value;
}

}  // namespace

SecretRead SecretServiceStore::read(const QString& service, const QString& key) {
    QKeychain::ReadPasswordJob job(service);
    job.setKey(key);
    SecretRead result;
    if (!run(job)) {
        result.status = SecretRead::Status::unavailable;
        result.detail = notFinished;
        return result;
    }
    switch (job.error()) {
        case QKeychain::NoError:
            result.status = SecretRead::Status::found;
            result.value = job.textData();
            // A secret holding a NUL comes back whole, so that a caller can refuse it, never cut short.
            if (const auto whole = wholeSecret(service, key);
                whole && whole->contains('\0') && !result.value.contains(QChar(0)))
                result.value = QString::fromUtf8(*whole);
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
    SecretWrite result;
    if (!run(job)) {
        result.detail = notFinished;
        return result;
    }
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
