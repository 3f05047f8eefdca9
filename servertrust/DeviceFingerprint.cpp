#include "servertrust/DeviceFingerprint.h"

#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"
#include "platform/crypto/Crypto.h"
#include "servertrust/ServiceEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

CORVELLA_LOG(lcFingerprint, "DeviceFingerprint")

namespace tessaline {

using platform::keychain::SecretRead;

namespace {

QString readFirstLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readLine(256)).trimmed();
}

bool isSalt(const QString& text) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    return hex.match(text).hasMatch();
}

}  // namespace

HardwareIdentity::HardwareIdentity(QString sysRoot, QString etcRoot)
    : sysRoot_(std::move(sysRoot)), etcRoot_(std::move(etcRoot)) {}

QString HardwareIdentity::serialNumber() const {
    const QString serial = readFirstLine(sysRoot_ + QStringLiteral("/class/dmi/id/product_serial"));
    return serial.isEmpty() ? QStringLiteral("unknown") : serial;
}

QString HardwareIdentity::platformUUID() const {
    QString uuid = readFirstLine(sysRoot_ + QStringLiteral("/class/dmi/id/product_uuid"));
    if (uuid.isEmpty()) uuid = readFirstLine(etcRoot_ + QStringLiteral("/machine-id"));
    return uuid.isEmpty() ? QStringLiteral("unknown") : uuid;
}

DeviceFingerprint::DeviceFingerprint(SecureStorage& storage, HardwareIdentity hardware, QString saltFile)
    : storage_(storage), hardware_(std::move(hardware)), saltFile_(std::move(saltFile)) {}

DeviceFingerprint DeviceFingerprint::live() {
    return DeviceFingerprint(SecureStorage::live(), HardwareIdentity(),
                             Paths::dataFolder() + QStringLiteral("/device-salt"));
}

QString DeviceFingerprint::newSalt() {
    return platform::crypto::lowercaseHex(platform::crypto::randomBytes(16));
}

QString DeviceFingerprint::fileSalt(bool create) {
    const QString stored = readFirstLine(saltFile_);
    if (isSalt(stored)) return stored;
    if (!create) return {};
    const QString made = newSalt();
    Paths::makePrivateFolder(QFileInfo(saltFile_).absolutePath());
    if (const auto error = writeFileAtomically(saltFile_, made.toUtf8() + '\n', 0600))
        qCDebug(lcFingerprint, "Salt: could not keep the salt file: %s", qUtf8Printable(*error));
    return made;
}

QString DeviceFingerprint::salt() {
    const QString key = ServiceEnvironment::current().saltKey;
    const SecretRead stored = storage_.readDetailed(key);
    if (stored.status == SecretRead::Status::found && !stored.value.isEmpty()) {
        qCDebug(lcFingerprint, "Salt: loaded existing from keychain");
        return stored.value;
    }
    if (stored.status == SecretRead::Status::unavailable) {
        // No secret service at all: the salt alone may live in a private file.
        if (stored.noService) {
            qCDebug(lcFingerprint, "Salt: no secret store, using the salt file");
            return fileSalt(true);
        }
        // Locked or refused: the stored salt may well exist, so nothing new is written.
        const QString fromFile = fileSalt(false);
        if (!fromFile.isEmpty()) return fromFile;
        qCDebug(lcFingerprint, "Salt: keychain unavailable, using a salt for this run only");
        return newSalt();
    }
    const QString made = newSalt();
    qCDebug(lcFingerprint, "Salt: none found, created new salt");
    storage_.save(key, made);
    return made;
}

QString DeviceFingerprint::identifier(const QString& serial, const QString& uuid, const QString& salt) {
    const QByteArray text = (serial + u'-' + uuid + u'-' + salt).toUtf8();
    return platform::crypto::lowercaseHex(platform::crypto::sha256(text).left(16));
}

QString DeviceFingerprint::generate() {
    const QString serial = serialNumber();
    const QString uuid = platformUUID();
    const QString s = salt();
    // Which inputs were readable, never their values.
    qCDebug(lcFingerprint, "Fingerprint inputs: serial=%s, uuid=%s",
            serial == QLatin1String("unknown") ? "unknown" : "read",
            uuid == QLatin1String("unknown") ? "unknown" : "read");
    const QString id = identifier(serial, uuid, s);
    qCDebug(lcFingerprint, "Generated fingerprint");
    return id;
}

}  // namespace tessaline
