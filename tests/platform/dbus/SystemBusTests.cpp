#include "platform/dbus/SystemBus.h"
#include "tests/support/RunningBus.h"
#include "tests/support/SilentSocket.h"

#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QFile>
#include <QTemporaryDir>

// The system's bus is left for none only when it takes the connection and never answers; one that answers,
// or one that is missing (refused at once), is left as it is.
TEST(SystemBus, OnlyABusThatDoesNotAnswerIsLeftForNone) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray before = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    testsupport::RunningBus running;
    ASSERT_FALSE(running.address().isEmpty());
    testsupport::SilentSocket silent(QFile::encodeName(folder.path()) + "/silent");
    ASSERT_TRUE(silent.listening());
    const QByteArray missing = "unix:path=" + QFile::encodeName(folder.path()) + "/missing";
    struct Case {
        const char* bus;
        QByteArray address;
        bool kept;
    };
    for (const Case& c : {Case{"answering", running.address(), true}, Case{"silent", silent.address(), false},
                          Case{"missing", missing, true}}) {
        SCOPED_TRACE(c.bus);
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", c.address);
        platform::dbus::SystemBus::keepOffASilentBus();
        const QByteArray now = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        EXPECT_EQ(now == c.address, c.kept) << now.constData();
        // Left for none, it names a socket nobody listens on: connecting fails at once.
        if (!c.kept) EXPECT_FALSE(QDBusConnection::connectToBus(QString::fromUtf8(now), "probe").isConnected());
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", before);
}
