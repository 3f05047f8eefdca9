#include "platform/keychain/SecretServiceStore.h"
#include "servertrust/DeviceFingerprint.h"
#include "servertrust/ServiceEnvironment.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using platform::keychain::SecretRead;
using platform::keychain::SecretServiceStore;

namespace {

// A private session bus with gnome-keyring's Secret Service on it, for this test process only.
class PrivateKeyring : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        bus_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(bus_.waitForReadyRead(10'000));
        const QByteArray address = bus_.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path());
        env.remove(QStringLiteral("DISPLAY"));
        keyring_.setProcessEnvironment(env);
        keyring_.start(QStringLiteral("gnome-keyring-daemon"), {"--foreground", "--components=secrets", "--unlock"});
        ASSERT_TRUE(keyring_.waitForStarted());
        keyring_.write("test-password\n");
        keyring_.waitForBytesWritten(5'000);
        keyring_.closeWriteChannel();
        for (int i = 0; i < 100; ++i) {
            if (QDBusConnection::sessionBus().interface()->isServiceRegistered(
                    QStringLiteral("org.freedesktop.secrets")))
                return;
            QCoreApplication::processEvents();
            QThread::msleep(100);
        }
        FAIL() << "the secret service did not start: " << address.constData()
               << " connected=" << QDBusConnection::sessionBus().isConnected() << " "
               << keyring_.readAllStandardError().constData() << keyring_.readAllStandardOutput().constData();
    }
    void TearDown() override {
        keyring_.kill();
        keyring_.waitForFinished();
        bus_.kill();
        bus_.waitForFinished();
    }

private:
    QTemporaryDir home_;
    QProcess bus_, keyring_;
};

const auto* keyringEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateKeyring);

void lockLoginCollection() {
    QDBusInterface service(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"));
    const QList<QDBusObjectPath> login{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))};
    const QDBusMessage reply = service.call(QStringLiteral("Lock"), QVariant::fromValue(login));
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
}

}  // namespace

TEST(SecretStoreE2E, SaveReadDelete) {
    SecretServiceStore store;
    const QString service = QStringLiteral("com.corvella.test");
    EXPECT_EQ(store.read(service, QStringLiteral("missing")).status, SecretRead::Status::notFound);
    ASSERT_TRUE(store.save(service, QStringLiteral("token"), QStringLiteral("first")).stored);
    ASSERT_TRUE(store.save(service, QStringLiteral("token"), QStringLiteral("second")).stored);
    SecretRead read = store.read(service, QStringLiteral("token"));
    EXPECT_EQ(read.status, SecretRead::Status::found);
    EXPECT_EQ(read.value, QStringLiteral("second"));
    store.remove(service, QStringLiteral("token"));
    EXPECT_EQ(store.read(service, QStringLiteral("token")).status, SecretRead::Status::notFound);
}

TEST(SecretStoreE2E, ALockedCollectionIsUnavailableAndKeepsTheDeviceSalt) {
    SecretServiceStore store;
    tessaline::SecureStorage storage(store);
    tessaline::ServiceEnvironment::install({});
    QTemporaryDir dir;
    tessaline::DeviceFingerprint fingerprint(storage, tessaline::HardwareIdentity(dir.path(), dir.path()),
                                             dir.filePath(QStringLiteral("salt")));
    const QString salt = fingerprint.salt();
    EXPECT_EQ(fingerprint.salt(), salt);
    lockLoginCollection();
    const SecretRead locked = storage.readDetailed(tessaline::ServiceEnvironment::current().saltKey);
    EXPECT_EQ(locked.status, SecretRead::Status::unavailable) << locked.detail.toStdString();
    EXPECT_NE(fingerprint.salt(), salt);  // a salt for this run only
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("salt"))));
}
