// Finding the accessibility bus, and asking the focused field over it, when the bus is missing, dead
// or silent: nothing ends the process and nothing waits long. Each test starts the buses it needs.
#include "platform/accessibility/Accessibility.h"
#include "platform/accessibility/AccessibilityBus.h"
#include "platform/accessibility/AccessibleElement.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <dbus/dbus.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
namespace AccessibilityBus = platform::AccessibilityBus;

namespace {

constexpr auto launcherPath = "/usr/libexec/at-spi-bus-launcher";

// The environment of a helper process: the test's private home, and no display (the bus launcher would
// name its bus on the display's root window).
QProcessEnvironment helperEnvironment(const QByteArray& sessionBus) {
    auto env = QProcessEnvironment::systemEnvironment();
    for (const auto* name : {"DISPLAY", "WAYLAND_DISPLAY", "AT_SPI_DISPLAY", "AT_SPI_BUS_ADDRESS"}) env.remove(name);
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, QString::fromUtf8(sessionBus));
    return env;
}

// A helper that ends with the test however the test ends (a stopped one too, by SIGKILL).
void endWithTest(QProcess& process, int signal) {
    process.setChildProcessModifier([signal] { ::prctl(PR_SET_PDEATHSIG, signal); });
}

// A session bus of the test's own that knows only the services given to it.
class SessionBus {
public:
    // `services`: file name and contents of each service file.
    explicit SessionBus(const QList<std::pair<QString, QString>>& services = {}) {
        const QString serviceDir = dir_.path() + u"/services"_s;
        QDir().mkpath(serviceDir);
        for (const auto& [name, text] : services) {
            QFile file(serviceDir + u'/' + name);
            if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
        }
        QFile config(dir_.path() + u"/bus.conf"_s);
        if (config.open(QIODevice::WriteOnly))
            config.write(u"<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>unix:dir=%1</listen>\n"
                         "<servicedir>%2</servicedir>\n"
                         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n"_s
                             .arg(dir_.path(), serviceDir)
                             .toUtf8());
        config.close();
        daemon_.setProcessEnvironment(helperEnvironment({}));
        endWithTest(daemon_, SIGKILL);
        daemon_.start(u"dbus-daemon"_s, {u"--config-file="_s + config.fileName(), u"--nofork"_s, u"--print-address=1"_s});
        if (daemon_.waitForStarted(10'000))
            testsupport::spinUntil([&] { return daemon_.canReadLine(); }, 20s);
        address_ = daemon_.readLine().trimmed();
    }
    ~SessionBus() {
        resume();
        daemon_.kill();
        daemon_.waitForFinished(10'000);
    }
    const QByteArray& address() const { return address_; }
    // Stopped, the daemon takes connections (the kernel queues them) and answers none.
    void pause() { ::kill(pid_t(daemon_.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(daemon_.processId()), SIGCONT); }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QByteArray address_;
};

// The accessibility bus as Debian's launcher starts it, on `sessionBus`.
class AccessibilityLauncher {
public:
    explicit AccessibilityLauncher(const QByteArray& sessionBus) {
        launcher_.setProcessEnvironment(helperEnvironment(sessionBus));
        endWithTest(launcher_, SIGTERM);
        launcher_.start(QString::fromLatin1(launcherPath), {u"--launch-immediately"_s});
        if (!launcher_.waitForStarted(10'000)) return;
        auto bus = QDBusConnection::connectToBus(QString::fromUtf8(sessionBus), u"launcher-watch"_s);
        testsupport::spinUntil(
            [&] {
                const auto reply = bus.call(QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s,
                                                                           u"org.a11y.Bus"_s, u"GetAddress"_s),
                                            QDBus::Block, 5000);
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                    address_ = reply.arguments().first().toString().toUtf8();
                return !address_.isEmpty() || launcher_.state() == QProcess::NotRunning;
            },
            20s);
        QDBusConnection::disconnectFromBus(u"launcher-watch"_s);
    }
    // The launcher ends the bus daemon it started.
    ~AccessibilityLauncher() {
        launcher_.terminate();
        if (!launcher_.waitForFinished(10'000)) {
            launcher_.kill();
            launcher_.waitForFinished(10'000);
        }
    }
    const QByteArray& address() const { return address_; }

private:
    QProcess launcher_;
    QByteArray address_;
};

// A client of `bus` that owns `name` (org.a11y.Bus on a session bus, the registry on an accessibility
// bus) and never reads what is sent to it.
class SilentOwner {
public:
    explicit SilentOwner(const QByteArray& bus, const char* name = "org.a11y.Bus") {
        connection_ = dbus_connection_open_private(bus.constData(), nullptr);
        if (!connection_) return;
        dbus_connection_set_exit_on_disconnect(connection_, FALSE);
        owns_ = dbus_bus_register(connection_, nullptr) &&
                dbus_bus_request_name(connection_, name, DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr) ==
                    DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
    }
    ~SilentOwner() {
        if (!connection_) return;
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
    }
    bool owns() const { return owns_; }
    DBusConnection* connection() const { return connection_; }

private:
    DBusConnection* connection_ = nullptr;
    bool owns_ = false;
};

// A client of `bus` that owns `name`, as a silent one does, and goes without answering the first call to it,
// as a bus launcher that crashes does: the bus then answers the caller at once that no reply will come
// (NoReply).
class CrashingOwner {
public:
    explicit CrashingOwner(const QByteArray& bus, const char* name = "org.a11y.Bus") : owner_(bus, name) {
        if (!owner_.owns()) return;
        reader_ = std::thread([this, connection = owner_.connection()] {
            while (!ending_ && dbus_connection_read_write(connection, 50)) {
                while (DBusMessage* message = dbus_connection_pop_message(connection)) {
                    const bool call = dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL;
                    dbus_message_unref(message);
                    if (call) {
                        dbus_connection_close(connection);
                        return;
                    }
                }
            }
        });
    }
    ~CrashingOwner() {
        ending_ = true;
        if (reader_.joinable()) reader_.join();
    }
    bool owns() const { return owner_.owns(); }

private:
    SilentOwner owner_;
    std::atomic<bool> ending_{false};
    std::thread reader_;
};

// A socket file nothing listens on any more, as a bus that ended without cleaning up leaves it.
QByteArray deadSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::strncpy(where.sun_path, QFile::encodeName(path).constData(), sizeof where.sun_path - 1);
    ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where);
    ::close(fd);
    return "unix:path=" + QFile::encodeName(path);
}

bool haveLauncher() {
    return QFile::exists(QString::fromLatin1(launcherPath));
}

const QString launcherMissing = u"[D-BUS Service]\nName=org.a11y.Bus\nExec=/nonexistent/at-spi-bus-launcher\n"_s;
constexpr auto registryName = "org.a11y.atspi.Registry";

TEST(AccessibilityBusFind, OnlyABusThatAnswersIsFound) {
    if (!haveLauncher()) GTEST_SKIP() << "the accessibility bus launcher (at-spi2-core) is not installed";
    QTemporaryDir dir;
    SessionBus bare, withoutLauncher({{u"org.a11y.Bus.service"_s, launcherMissing}}), session, withCrashingLauncher;
    AccessibilityLauncher launcher(session.address());
    ASSERT_FALSE(launcher.address().isEmpty()) << "the accessibility bus did not start";
    const QByteArray dead = deadSocket(dir.path() + u"/dead"_s);
    CrashingOwner crashing(withCrashingLauncher.address());
    ASSERT_TRUE(crashing.owns());

    const struct {
        const char* what;
        AccessibilityBus::Places places;
        QByteArray found;
    } cases[] = {
        {"no session bus", {}, {}},
        {"a session bus without org.a11y.Bus", {.sessionBus = bare.address()}, {}},
        {"org.a11y.Bus whose launcher is not installed", {.sessionBus = withoutLauncher.address()}, {}},
        // The bus's own NoReply, which comes at once: a failure to look again at, not a launcher that hangs.
        {"org.a11y.Bus whose launcher went without answering", {.sessionBus = withCrashingLauncher.address()}, {}},
        // The address, when set, is all the library looks at: a live bus on the session bus does not count.
        {"AT_SPI_BUS_ADDRESS left by an earlier login (a dead socket)",
         {.address = dead + ",guid=0123456789abcdef0123456789abcdef", .sessionBus = session.address()},
         {}},
        {"AT_SPI_BUS_ADDRESS naming no socket", {.address = dead + "-gone", .sessionBus = session.address()}, {}},
        {"a running accessibility bus", {.sessionBus = session.address()}, launcher.address()},
        {"AT_SPI_BUS_ADDRESS naming the running bus, no session bus", {.address = launcher.address()},
         launcher.address()},
        // Its calls fail at once, as libatspi's and Qt's do: nothing hangs on it.
        {"a bus without a registry", {.address = bare.address()}, bare.address()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer timer;
        timer.start();
        const auto reach = AccessibilityBus::find(c.places, 5s);
        EXPECT_EQ(reach.address, c.found) << reach.problem.constData();
        EXPECT_LT(timer.elapsed(), 4000);
        // Refused, or missing: told at once, never taken for a bus that hangs.
        EXPECT_FALSE(reach.unanswered);
        if (c.found.isEmpty()) {
            EXPECT_FALSE(reach.problem.isEmpty());
        }
    }
}

TEST(AccessibilityBusFind, ABusThatDoesNotAnswerCostsNoMoreThanTheTimeout) {
    QTemporaryDir dir;
    SessionBus stopped, session, stoppedAccessibility, withSilentRegistry;
    SilentOwner silent(session.address()), registry(withSilentRegistry.address(), registryName);
    ASSERT_TRUE(silent.owns());
    ASSERT_TRUE(registry.owns());
    stopped.pause();
    stoppedAccessibility.pause();

    const struct {
        const char* what;
        AccessibilityBus::Places places;
    } cases[] = {
        {"a session bus that does not answer", {.sessionBus = stopped.address()}},
        {"org.a11y.Bus that does not answer", {.sessionBus = session.address()}},
        {"AT_SPI_BUS_ADDRESS naming a bus that does not answer", {.address = stoppedAccessibility.address()}},
        // The bus answers; the registry, which libatspi's listening and Qt's bridge wait on, does not.
        {"a registry that does not answer", {.address = withSilentRegistry.address()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer timer;
        timer.start();
        const auto reach = AccessibilityBus::find(c.places, 500ms);
        EXPECT_TRUE(reach.address.isEmpty());
        EXPECT_TRUE(reach.unanswered) << reach.problem.constData();
        EXPECT_LT(timer.elapsed(), 2000) << reach.problem.constData();
    }
}

// The focused field asked as a dictation and correction learning ask it, in a process of its own (the
// accessibility library connects once per process), with the environment the parent test gives.
TEST(AccessibilityBusChild, AskingWithoutABusAnswersNothingAtOnce) {
    if (qEnvironmentVariable("CORVELLA_A11Y_BUS_CHILD") != u"ask"_s)
        GTEST_SKIP() << "only as the child of AccessibilityWithoutABus";
    QElapsedTimer timer;
    timer.start();
    for (int k = 0; k < 3; ++k) {
        // The order of a delivery: the password check, then the field itself.
        EXPECT_FALSE(platform::Accessibility::shared().isSecureInputEnabled());
        EXPECT_EQ(platform::AccessibilityClient::shared().focusedElement(100ms), nullptr);
    }
    // Each waits at most its own time-out for the first look at the bus.
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST(AccessibilityBusChild, ABusThatComesLaterIsUsed) {
    if (qEnvironmentVariable("CORVELLA_A11Y_BUS_CHILD") != u"later"_s)
        GTEST_SKIP() << "only as the child of AccessibilityWithoutABus";
    AccessibilityBus::setRecheckIntervalForTesting(0ms);
    EXPECT_FALSE(platform::Accessibility::shared().isSecureInputEnabled());
    EXPECT_EQ(platform::AccessibilityClient::shared().focusedElement(100ms), nullptr);
    ASSERT_FALSE(AccessibilityBus::ready(2s));

    AccessibilityLauncher launcher(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    ASSERT_FALSE(launcher.address().isEmpty()) << "the accessibility bus did not start";
    EXPECT_TRUE(testsupport::spinUntil([] { return AccessibilityBus::ready(200ms); }, 20s));
    // Connected now: the calls reach the bus, which shows no focused field.
    EXPECT_FALSE(platform::Accessibility::shared().isSecureInputEnabled());
    EXPECT_EQ(platform::AccessibilityClient::shared().focusedElement(300ms), nullptr);
}

// What the launch does before the application object, in a process of its own (the look's verdict is the
// process's): a bus that does not answer keeps Qt's bridge off it, anything else leaves the bridge alone.
TEST(AccessibilityBusChild, TheToolkitIsKeptOffOnlyABusThatDoesNotAnswer) {
    const QString expected = qEnvironmentVariable("CORVELLA_A11Y_BUS_CHILD");
    if (expected != u"kept"_s && expected != u"left"_s) GTEST_SKIP() << "only as the child of AccessibilityToolkit";
    const bool kept = expected == u"kept"_s;
    const QByteArray before = qgetenv("AT_SPI_BUS_ADDRESS");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(AccessibilityBus::keepToolkitOffASilentBus(), kept);
    // At most the look's own bound (3 s for the bus, 2 s more for libatspi's connecting).
    EXPECT_LT(timer.elapsed(), 6000);
    const QByteArray after = qgetenv("AT_SPI_BUS_ADDRESS");
    if (!kept) {
        EXPECT_EQ(after, before);
        // Made here for a bus that answered, so that the bridge does not connect on the interface thread;
        // never one that failed, which the bridge would take and stay off.
        const QDBusConnection bridge(u"a11y"_s);
        EXPECT_TRUE(bridge.name().isEmpty() || bridge.isConnected()) << "a failed connection named a11y was left";
        return;
    }
    // Set when it was not, so that the bridge asks nothing on the session bus.
    if (!before.isEmpty()) {
        EXPECT_EQ(after, before);
    }
    EXPECT_FALSE(after.isEmpty());
    // What Qt's bridge does: it connects to that address under the name "a11y", and gets the connection
    // that failed at once instead of waiting on the bus.
    timer.restart();
    const QDBusConnection bridge = QDBusConnection::connectToBus(QString::fromUtf8(after), u"a11y"_s);
    EXPECT_FALSE(bridge.isConnected());
    EXPECT_LT(timer.elapsed(), 1000);
    // Nothing more is looked for in this run: the field is not asked, at once.
    timer.restart();
    EXPECT_FALSE(AccessibilityBus::ready(2s));
    EXPECT_FALSE(platform::Accessibility::shared().isSecureInputEnabled());
    EXPECT_EQ(platform::AccessibilityClient::shared().focusedElement(100ms), nullptr);
    EXPECT_LT(timer.elapsed(), 500);
}

// Runs the child case `child` of this program with the given bus variables (empty: unset).
void runChild(const QString& child, const QString& which, const QByteArray& sessionBus,
              const QByteArray& atspiAddress = {}) {
    QProcess process;
    auto env = helperEnvironment(sessionBus);
    if (sessionBus.isEmpty()) env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    if (!atspiAddress.isEmpty()) env.insert(u"AT_SPI_BUS_ADDRESS"_s, QString::fromUtf8(atspiAddress));
    env.insert(u"CORVELLA_A11Y_BUS_CHILD"_s, which);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=AccessibilityBusChild."_s + child});
    ASSERT_TRUE(process.waitForFinished(90'000)) << "the child did not finish";
    const QByteArray output = process.readAll();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "the child died by a signal:\n" << output.constData();
    EXPECT_EQ(process.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

TEST(AccessibilityWithoutABus, TheFieldIsAskedWithoutEndingTheProcessOrWaiting) {
    QTemporaryDir dir;
    SessionBus bare, withoutLauncher({{u"org.a11y.Bus.service"_s, launcherMissing}}), stopped, withSilentOwner,
        withSilentRegistry;
    SilentOwner silent(withSilentOwner.address()), registry(withSilentRegistry.address(), registryName);
    ASSERT_TRUE(silent.owns());
    ASSERT_TRUE(registry.owns());
    stopped.pause();
    const QByteArray dead = deadSocket(dir.path() + u"/dead"_s);

    const struct {
        const char* what;
        QByteArray sessionBus, atspiAddress;
    } cases[] = {
        {"no session bus", {}, {}},
        {"a session bus without org.a11y.Bus", bare.address(), {}},
        {"org.a11y.Bus whose launcher is not installed", withoutLauncher.address(), {}},
        {"AT_SPI_BUS_ADDRESS left by an earlier login", bare.address(), dead},
        {"a session bus that does not answer", stopped.address(), {}},
        {"org.a11y.Bus that does not answer", withSilentOwner.address(), {}},
        // libatspi's listening waited 25 s for it on the interface thread.
        {"a registry that does not answer", bare.address(), withSilentRegistry.address()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        runChild(u"AskingWithoutABusAnswersNothingAtOnce"_s, u"ask"_s, c.sessionBus, c.atspiAddress);
    }
}

TEST(AccessibilityToolkit, IsKeptOffOnlyABusThatDoesNotAnswer) {
    SessionBus bare, withSilentOwner, stoppedAccessibility, withSilentRegistry, session, withCrashingLauncher;
    SilentOwner silent(withSilentOwner.address()), registry(withSilentRegistry.address(), registryName);
    ASSERT_TRUE(silent.owns());
    ASSERT_TRUE(registry.owns());
    CrashingOwner crashing(withCrashingLauncher.address());
    ASSERT_TRUE(crashing.owns());
    stoppedAccessibility.pause();
    std::optional<AccessibilityLauncher> launcher;
    if (haveLauncher()) launcher.emplace(session.address());

    const struct {
        const char* what;
        QByteArray sessionBus, atspiAddress;
        bool kept;
    } cases[] = {
        {"AT_SPI_BUS_ADDRESS naming a bus that does not answer", bare.address(), stoppedAccessibility.address(), true},
        {"a registry that does not answer", bare.address(), withSilentRegistry.address(), true},
        {"org.a11y.Bus that does not answer", withSilentOwner.address(), {}, true},
        // Missing is told at once, to Qt too, which then hears of a bus that comes later.
        {"no accessibility bus", bare.address(), {}, false},
        {"org.a11y.Bus whose launcher went without answering", withCrashingLauncher.address(), {}, false},
        {"a running accessibility bus", launcher ? session.address() : QByteArray(), {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sessionBus.isEmpty()) continue;
        runChild(u"TheToolkitIsKeptOffOnlyABusThatDoesNotAnswer"_s, c.kept ? u"kept"_s : u"left"_s, c.sessionBus,
                 c.atspiAddress);
    }
}

TEST(AccessibilityWithoutABus, ABusThatComesLaterIsUsed) {
    if (!haveLauncher()) GTEST_SKIP() << "the accessibility bus launcher (at-spi2-core) is not installed";
    SessionBus bare;
    runChild(u"ABusThatComesLaterIsUsed"_s, u"later"_s, bare.address());
}

}  // namespace
