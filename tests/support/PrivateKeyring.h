#pragma once

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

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
