#include "platform/keychain/SecretServiceStore.h"
#include "servertrust/DeviceFingerprint.h"
#include "servertrust/ServiceEnvironment.h"
#include "support/PrivateKeyring.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

using platform::keychain::SecretRead;
using platform::keychain::SecretServiceStore;

namespace {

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

// A secret another program stored with a NUL in it comes back whole, never cut at the NUL: what is left
// before it could pass for a whole token and be sent in a request's header.
TEST(SecretStoreE2E, ASecretHoldingANulComesBackWhole) {
    const QString service = QStringLiteral("com.corvella.test");
    const QByteArray stored("good\0evil", 9);
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {"store", "--label=token", "server", service, "user", "nul-token", "type", "plaintext"});
    ASSERT_TRUE(tool.waitForStarted());
    tool.write(stored);
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(10'000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();

    SecretServiceStore store;
    const SecretRead read = store.read(service, QStringLiteral("nul-token"));
    EXPECT_EQ(read.status, SecretRead::Status::found);
    EXPECT_EQ(read.value, QString::fromUtf8(stored));
    // An ordinary secret reads as it was.
    ASSERT_TRUE(store.save(service, QStringLiteral("plain-token"), QStringLiteral("abc.DEF-123")).stored);
    EXPECT_EQ(store.read(service, QStringLiteral("plain-token")).value, QStringLiteral("abc.DEF-123"));
}

// What crosses the bus for a read: the secret once, in an encrypted session, never a second time as it is.
TEST(SecretStoreE2E, EachReadFetchesTheSecretOnceAndEncrypted) {
    const QString service = QStringLiteral("com.corvella.test");
    SecretServiceStore store;
    ASSERT_TRUE(store.save(service, QStringLiteral("watched-token"), QStringLiteral("abc.DEF-123")).stored);
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {"store", "--label=token", "server", service, "user", "watched-nul", "type", "plaintext"});
    ASSERT_TRUE(tool.waitForStarted());
    tool.write(QByteArray("good\0evil", 9));
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(10'000));

    QProcess monitor;
    monitor.setProcessChannelMode(QProcess::MergedChannels);
    monitor.start(QStringLiteral("dbus-monitor"), {"--address", qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")});
    QByteArray seen;
    const auto seenUntil = [&](const QByteArray& what) {
        for (int i = 0; i < 200 && !seen.contains(what); ++i) {
            monitor.waitForReadyRead(50);
            seen += monitor.readAll();
        }
        return seen.contains(what);
    };
    // The monitor has the bus's messages once it has given up its name.
    ASSERT_TRUE(seenUntil("member=NameLost")) << seen.constData();
    seen.clear();

    EXPECT_EQ(store.read(service, QStringLiteral("watched-token")).value, QStringLiteral("abc.DEF-123"));
    EXPECT_EQ(store.read(service, QStringLiteral("watched-nul")).value, QString::fromUtf8(QByteArray("good\0evil", 9)));
    // Everything before a call of the test's own has been seen once that call is.
    QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("com.corvella.test.SeenSoFar"));
    ASSERT_TRUE(seenUntil("com.corvella.test.SeenSoFar")) << seen.constData();
    monitor.kill();
    monitor.waitForFinished();

    // GetSecret on an item, or GetSecrets on the service: one per read.
    EXPECT_EQ(seen.count("member=GetSecret"), 2) << seen.constData();
    static const QRegularExpression plainSession(QStringLiteral(R"(member=OpenSession\s+string "plain")"));
    EXPECT_FALSE(plainSession.match(QString::fromUtf8(seen)).hasMatch()) << seen.constData();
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
