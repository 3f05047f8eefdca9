// Who sent a call, as the bus says.
#include "platform/dbus/SessionBusCaller.h"

#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>

using platform::dbus::KnownCallers;

// A lookup the bus could not answer refuses that call only: the sender is asked about again, and the bus's
// real answer is the one kept. Asked before the sender's connection exists, the bus says "no such name", as it
// would on an error or a timeout.
TEST(KnownCallers, OnlyTheBussAnswersAreKept) {
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon.waitForReadyRead(10'000));
    const QString address = QString::fromUtf8(daemon.readLine().trimmed());
    {
        QDBusConnection serving = QDBusConnection::connectToBus(address, QStringLiteral("serving"));
        ASSERT_TRUE(serving.isConnected());
        // The bus names connections in order: the next one to connect gets this name.
        const QString own = serving.baseService();
        const qsizetype dot = own.lastIndexOf(u'.');
        const QString next = own.left(dot + 1) + QString::number(own.mid(dot + 1).toInt() + 1);
        const QDBusMessage call = QDBusMessage::createMethodCall(
            next, QStringLiteral("/"), QStringLiteral("com.corvella.Test"), QStringLiteral("Ping"));
        KnownCallers callers;
        EXPECT_FALSE(callers.isThisUser(serving, call));

        {
            QDBusConnection caller = QDBusConnection::connectToBus(address, QStringLiteral("caller"));
            ASSERT_EQ(caller.baseService(), next);
            EXPECT_TRUE(callers.isThisUser(serving, call));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
        // That answer holds for the name, which the bus never gives again.
        EXPECT_TRUE(callers.isThisUser(serving, call));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("serving"));
    daemon.kill();
    daemon.waitForFinished();
}
