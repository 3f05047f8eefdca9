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

// GLib's headers name struct members "signals", which Qt defines as a keyword.
#undef signals
#include <libsecret/secret.h>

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

// The item qtkeychain stores a text secret as: its schema's name is not matched, as qtkeychain does not.
const SecretSchema* keychainSchema() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "org.qt.keychain";
        made.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        made.attributes[0] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"server", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[2] = {"type", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

// A text secret qtkeychain stored, read once from the Secret Service with its length: qtkeychain hands one
// back as a C string, cut at its first NUL, and what is left could pass for a whole secret. libsecret
// fetches it in an encrypted session. `found` false when the service answered that there is none (the
// collection may be locked, or the secret kept elsewhere, in KWallet); none when the service could not be
// asked.
struct DirectRead {
    bool found = false;
    QByteArray value;
};
std::optional<DirectRead> readDirectly(const QString& service, const QString& key) {
    GError* error = nullptr;
    SecretValue* secret = secret_password_lookup_binary_sync(
        keychainSchema(), nullptr, &error, "user", key.toUtf8().constData(), "server", service.toUtf8().constData(),
        "type", "plaintext", static_cast<char*>(nullptr));
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    DirectRead read;
    if (secret) {
        gsize length = 0;
        const gchar* bytes = secret_value_get(secret, &length);
        read.found = true;
        read.value = QByteArray(bytes, qsizetype(length));
        secret_value_unref(secret);
    }
    return read;
}

SecretRead lockedCollection() {
    SecretRead read;
    read.status = SecretRead::Status::unavailable;
    read.detail = QStringLiteral("the collection is locked");
    return read;
}

}  // namespace

SecretRead SecretServiceStore::read(const QString& service, const QString& key) {
    SecretRead result;
    // A secret holding a NUL comes back whole, so that a caller can refuse it, never cut short.
    const std::optional<DirectRead> direct = readDirectly(service, key);
    if (direct && direct->found) {
        result.status = SecretRead::Status::found;
        result.value = QString::fromUtf8(direct->value);
        return result;
    }
    // Not there: asked through qtkeychain, for a secret it keeps elsewhere (KWallet, whose answers come whole),
    // unless a locked collection may hold it: its unlocking was just asked for, and would be again.
    if (direct && mayBeLocked(service, key)) return lockedCollection();
    QKeychain::ReadPasswordJob job(service);
    job.setKey(key);
    if (!run(job)) {
        result.status = SecretRead::Status::unavailable;
        result.detail = notFinished;
        return result;
    }
    switch (job.error()) {
        case QKeychain::NoError:
            result.status = SecretRead::Status::found;
            result.value = job.textData();
            break;
        case QKeychain::EntryNotFound:
            if (!direct && mayBeLocked(service, key)) return lockedCollection();
            result.status = SecretRead::Status::notFound;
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
