#include "platform/keychain/FakeSecretStore.h"
#include "servertrust/DeviceFingerprint.h"
#include "servertrust/ServiceEnvironment.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace tessaline;
using platform::keychain::FakeSecretStore;

namespace {

struct FingerprintFixture {
    QTemporaryDir dir;
    FakeSecretStore store;
    SecureStorage storage{store};
    QString saltFile = dir.filePath(QStringLiteral("data/device-salt"));

    FingerprintFixture() {
        ServiceEnvironment::install({});
        QDir().mkpath(dir.filePath(QStringLiteral("sys/class/dmi/id")));
        QDir().mkpath(dir.filePath(QStringLiteral("etc")));
        put("etc/machine-id", "0123456789abcdef0123456789abcdef\n");
    }
    void put(const QString& rel, const QByteArray& data) {
        QFile f(dir.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    DeviceFingerprint fingerprint() {
        return DeviceFingerprint(
            storage, HardwareIdentity(dir.filePath(QStringLiteral("sys")), dir.filePath(QStringLiteral("etc"))),
            saltFile);
    }
    QString storedSalt() {
        return store.read(ServiceEnvironment::current().keychainService, ServiceEnvironment::current().saltKey).value;
    }
};

const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));

}  // namespace

TEST(DeviceFingerprint, StableAcrossCallsWithAStoredSalt) {
    FingerprintFixture f;
    const QString first = f.fingerprint().generate();
    EXPECT_TRUE(hex32.match(first).hasMatch());
    EXPECT_TRUE(hex32.match(f.storedSalt()).hasMatch());
    EXPECT_EQ(f.fingerprint().generate(), first);
    EXPECT_EQ(f.store.saves, 1);
    // No readable DMI serial: "unknown" is hashed; the machine id stands in for the UUID.
    EXPECT_EQ(first, DeviceFingerprint::identifier(QStringLiteral("unknown"),
                                                   QStringLiteral("0123456789abcdef0123456789abcdef"), f.storedSalt()));
    f.put("sys/class/dmi/id/product_serial", "C02XYZ\n");
    f.put("sys/class/dmi/id/product_uuid", "4C4C4544-0000\n");
    EXPECT_EQ(f.fingerprint().generate(),
              DeviceFingerprint::identifier(QStringLiteral("C02XYZ"), QStringLiteral("4C4C4544-0000"), f.storedSalt()));
}

TEST(DeviceFingerprint, ALockedStoreNeverReplacesTheSalt) {
    FingerprintFixture f;
    const QString id = f.fingerprint().generate();
    const QString salt = f.storedSalt();
    f.store.locked = true;
    const QString transient = f.fingerprint().generate();
    EXPECT_NE(transient, id);
    EXPECT_EQ(f.store.saves, 1);
    EXPECT_FALSE(QFile::exists(f.saltFile));
    f.store.locked = false;
    EXPECT_EQ(f.storedSalt(), salt);
    EXPECT_EQ(f.fingerprint().generate(), id);
}

TEST(DeviceFingerprint, WithoutASecretServiceTheSaltLivesInAPrivateFile) {
    FingerprintFixture f;
    f.store.noService = true;
    const QString id = f.fingerprint().generate();
    EXPECT_EQ(f.fingerprint().generate(), id);
    ASSERT_TRUE(QFile::exists(f.saltFile));
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    EXPECT_FALSE(QFile::permissions(f.saltFile) & others);
}
