#include "platform/calendar/EdsCalendarStore.h"
#include "platform/calendar/IcsCalendarStore.h"
#include "platform/dbus/PrivateSessionBus.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <cstdio>
#include <future>
#include <thread>

namespace {

TEST(DesktopCalendarStore, WithoutASessionBusTheFolderOfFilesIsTheStore) {
    // No bus of the user's is reached, and none is started for the question.
    const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS"), oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QTemporaryDir dir;
    const QString folder = dir.path() + u"/Calendars"_qs;
    auto store = platform::makeDesktopCalendarStore(folder);
    auto* files = dynamic_cast<platform::IcsCalendarStore*>(store.get());
    ASSERT_TRUE(files);
    EXPECT_EQ(files->folder(), folder);

    // A bus with no calendar server on it: the same.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime.path().toLocal8Bit() + "/no-bus");
    store = platform::makeDesktopCalendarStore(folder);
    EXPECT_TRUE(dynamic_cast<platform::IcsCalendarStore*>(store.get()));
    qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

// A session without a bus, given the application's own: that bus is no desktop's, and the calendar server
// it would start (with its registry and settings store) writes its files in the home and ends with it.
TEST(DesktopCalendarStore, OnTheApplicationsOwnBusTheFolderOfFilesIsTheStore) {
    testsupport::IsolatedHome home;
    const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS"), oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(platform::dbus::PrivateSessionBus::startIfMissing());
    const QString folder = home.path() + u"/Calendars"_qs;
    auto store = platform::makeDesktopCalendarStore(folder);
    platform::dbus::PrivateSessionBus::end();
    qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    auto* files = dynamic_cast<platform::IcsCalendarStore*>(store.get());
    ASSERT_TRUE(files);
    EXPECT_EQ(files->folder(), folder);
}

// A session bus of the test's own, whose services are the given ones ("name" -> program); gone with it.
class PrivateBus {
public:
    explicit PrivateBus(const QList<std::pair<QByteArray, QByteArray>>& services) {
        const QString folder = dir_.path() + u"/services"_qs;
        QDir().mkpath(folder);
        for (const auto& [name, program] : services) {
            QFile f(folder + u'/' + QString::fromLatin1(name) + u".service"_qs);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[D-BUS Service]\nName=" + name + "\nExec=" + program + "\n");
        }
        QFile config(dir_.path() + u"/bus.conf"_qs);
        EXPECT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("<busconfig><type>session</type><listen>unix:tmpdir=" + dir_.path().toLocal8Bit() +
                     "</listen><auth>EXTERNAL</auth><servicedir>" + folder.toLocal8Bit() +
                     "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        config.close();
        bus_.start(u"dbus-daemon"_qs, {u"--config-file="_qs + config.fileName(), u"--nofork"_qs, u"--print-address=1"_qs});
        EXPECT_TRUE(bus_.waitForReadyRead(10'000));
        address_ = bus_.readLine().trimmed();
    }
    ~PrivateBus() {
        bus_.terminate();
        if (!bus_.waitForFinished(5000)) bus_.kill();
        bus_.waitForFinished();
    }
    const QByteArray& address() const { return address_; }

private:
    QTemporaryDir dir_;
    QProcess bus_;
    QByteArray address_;
};

}  // namespace

// A bus where the calendar server cannot start: with no server there at all, or with the registry of
// calendars but no calendar factory. The server's store is no store then: the calendar files are read.
TEST(DesktopCalendarStore, WhereTheCalendarServerCannotStartTheFolderOfFilesIsTheStore) {
    testsupport::IsolatedHome home;
    const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS"), oldBackend = qgetenv("GSETTINGS_BACKEND");
    qputenv("GSETTINGS_BACKEND", "memory");
    struct Case {
        const char* name;
        QList<std::pair<QByteArray, QByteArray>> services;
    };
    const Case cases[] = {
        {"no server", {}},
        {"no calendar factory",
         {{"org.gnome.evolution.dataserver.Sources5", "/usr/libexec/evolution-source-registry"},
          {"org.gnome.evolution.dataserver.Calendar8", "/bin/false"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateBus bus(c.services);
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address());
        const QString folder = home.path() + u"/Calendars"_qs;
        auto opening = std::make_shared<std::promise<bool>>();
        std::future<bool> opened = opening->get_future();
        // The calendar server's library tells what it finds wrong on the standard error: finding no calendar
        // there is nothing wrong, and is not told there once every few milliseconds while it is looked for.
        QTemporaryFile told;
        ASSERT_TRUE(told.open());
        std::fflush(stderr);
        const int standardError = ::dup(STDERR_FILENO);
        ::dup2(told.handle(), STDERR_FILENO);
        std::thread([opening, folder] {
            auto store = platform::makeDesktopCalendarStore(folder);
            opening->set_value(dynamic_cast<platform::IcsCalendarStore*>(store.get()) != nullptr);
        }).detach();
        const bool ready = opened.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        std::fflush(stderr);
        ::dup2(standardError, STDERR_FILENO);
        ::close(standardError);
        ASSERT_TRUE(ready);
        EXPECT_TRUE(opened.get());
        told.seek(0);
        EXPECT_EQ(told.readAll().count("-CRITICAL"), 0);
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
    qputenv("GSETTINGS_BACKEND", oldBackend);
}
