#pragma once

#include "servertrust/SecureStorage.h"

#include <QString>

namespace tessaline {

// The machine facts the identifier is hashed from.
class HardwareIdentity {
public:
    // `sysRoot` holds "class/dmi/id"; `etcRoot` holds "machine-id".
    HardwareIdentity(QString sysRoot = QStringLiteral("/sys"), QString etcRoot = QStringLiteral("/etc"));
    // DMI's product serial where this user may read it, else "unknown".
    QString serialNumber() const;
    // DMI's product UUID where readable, else the machine id, else "unknown".
    QString platformUUID() const;

private:
    QString sysRoot_, etcRoot_;
};

// A stable identifier of this machine for the vendor's server: 32 lower-case hex digits of
// SHA-256 over serial, UUID and a random salt kept in the secret store.
class DeviceFingerprint {
public:
    // `saltFile` is used only when no secret service runs at all (a 0600 file).
    DeviceFingerprint(SecureStorage& storage, HardwareIdentity hardware, QString saltFile);
    // The application's: the live store, this machine, the data folder's salt file.
    static DeviceFingerprint live();

    QString generate();
    QString serialNumber() const { return hardware_.serialNumber(); }
    QString platformUUID() const { return hardware_.platformUUID(); }
    // Loads the salt, making one only when the store says for certain that none exists.
    QString salt();
    static QString newSalt();
    // SHA-256 of "serial-uuid-salt", first 16 bytes in hex.
    static QString identifier(const QString& serial, const QString& uuid, const QString& salt);

private:
    QString fileSalt(bool create);
    SecureStorage& storage_;
    HardwareIdentity hardware_;
    QString saltFile_;
};

}  // namespace tessaline
