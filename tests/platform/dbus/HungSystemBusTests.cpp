#include "platform/network/NetworkMeter.h"
#include "platform/packages/PackageKitInstaller.h"
#include "platform/session/LogindSessionMonitor.h"
#include "platform/session/PowerSaver.h"
#include "platform/session/SleepInhibitor.h"
#include "platform/translation/ApertiumTranslator.h"
#include "tests/support/RunningBus.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <functional>

namespace {

// Far below the 25 s a call waits for a bus that does not answer.
constexpr qint64 kWithinMs = 5000;

// Runs the event loop until `done` is set.
void waitFor(const bool& done) {
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

// With the system bus's daemon stopped, nothing that follows logind or asks PackageKit holds the thread
// that starts it: each is asked without waiting for the bus, and connected for signals without Qt asking
// the bus who owns the service.
TEST(HungSystemBus, NothingWaitsForItOnTheCallingThread) {
    testsupport::RunningBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
    ASSERT_TRUE(QDBusConnection::systemBus().isConnected());
    ASSERT_EQ(::kill(pid_t(bus.pid()), SIGSTOP), 0);
    struct Thaw {
        qint64 pid;
        ~Thaw() { ::kill(pid_t(pid), SIGCONT); }
    } thaw{bus.pid()};

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A translator that has no pairs, so that preparing one asks PackageKit for it. Its listing ends only once
    // the test has asked for the pair's status, which then follows the listing: finished earlier (a slow
    // machine), nothing would tell the test that it is in.
    const QString lister = folder.filePath(QStringLiteral("translator"));
    const QString listingMayEnd = lister + QStringLiteral(" may end");
    {
        QFile script(lister);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nwhile [ ! -e \"$0 may end\" ]; do sleep 0.01; done\n");
    }
    ASSERT_TRUE(QFile::setPermissions(lister, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    platform::PackageKitInstaller installer;
    platform::translation::ApertiumTranslator translator(lister);
    struct Case {
        const char* what;
        std::function<void()> start;
    } cases[] = {
        {"following the session", [] { platform::LogindSessionMonitor monitor(QDBusConnection::systemBus()); }},
        {"following the power profile", [] { platform::PowerSaver saver(QDBusConnection::systemBus()); }},
        {"holding off sleep", [] { platform::SleepInhibitor::logind()->hold(QStringLiteral("a dictation")); }},
        {"asking whether the network is metered", [] { platform::network::NetworkMeter::standard().isMetered(); }},
        {"installing an update", [&] { installer.installFile(folder.filePath("update.deb"), [](auto) {}); }},
        {"installing a language pair",
         [&] {
             auto preparing = translator.prepare(QStringLiteral("en"), QStringLiteral("es"));
             Q_UNUSED(preparing);
             // Its asking comes once the listing is in, on this thread; then this thread comes round again.
             bool listed = false;
             QObject here;
             QObject::connect(&translator, &platform::translation::Translator::pairsChanged, &here,
                              [&listed, &here] { QTimer::singleShot(0, &here, [&listed] { listed = true; }); });
             translator.status(QStringLiteral("en"), QStringLiteral("es"));
             QFile(listingMayEnd).open(QIODevice::WriteOnly);
             waitFor(listed);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer timer;
        timer.start();
        c.start();
        EXPECT_LT(timer.elapsed(), kWithinMs);
    }
}
