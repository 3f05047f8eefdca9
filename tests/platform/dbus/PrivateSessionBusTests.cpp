// The application's own session bus, for a session without one.
#include "platform/dbus/PrivateSessionBus.h"
#include "platform/dbus/BoundedBusConnection.h"
#include "tests/support/RunningBus.h"
#include "tests/support/SilentSocket.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <dbus/dbus.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

using platform::dbus::PrivateSessionBus;

namespace {

bool running(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

// True once `pid` is gone (or a zombie nobody reaps: it holds nothing), within `ms`.
bool endsWithin(pid_t pid, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) return true;
        const QByteArray stat = status.readAll();
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0 || stat.mid(close + 2, 1) == "Z") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

using testsupport::RunningBus;
using testsupport::SilentSocket;

bool connects(const QByteArray& address) {
    const QString name = QStringLiteral("probe-") + QString::fromUtf8(address.toHex());
    const bool connected = QDBusConnection::connectToBus(QString::fromUtf8(address), name).isConnected();
    QDBusConnection::disconnectFromBus(name);
    return connected;
}

class PrivateSessionBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("XDG_RUNTIME_DIR");
    }
    void TearDown() override {
        PrivateSessionBus::end();
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }
    QByteArray savedAddress, savedRuntime;
};

}  // namespace

TEST_F(PrivateSessionBusTest, ASessionWithoutABusGetsOneThatEndsWhenAsked) {
    ASSERT_TRUE(PrivateSessionBus::startIfMissing());
    const pid_t daemon = pid_t(PrivateSessionBus::processId());
    ASSERT_GT(daemon, 0);
    EXPECT_TRUE(running(daemon));
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_TRUE(address.startsWith(u"unix:")) << address.toStdString();
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("private-session"));
        EXPECT_TRUE(bus.isConnected());
        EXPECT_TRUE(bus.registerService(QStringLiteral("com.corvella.test.Owned")));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("private-session"));
    // Named now: a second ask starts nothing.
    EXPECT_FALSE(PrivateSessionBus::startIfMissing());

    PrivateSessionBus::end();
    EXPECT_EQ(PrivateSessionBus::processId(), 0);
    EXPECT_FALSE(running(daemon));
}

// The address the bus of our own put in the environment is not the session's: what asks whether the
// session has a bus (the desktop calendar) gets no, and starts none of the session's services on ours.
TEST_F(PrivateSessionBusTest, TheBusOfOurOwnIsNoSessionBus) {
    ASSERT_FALSE(PrivateSessionBus::sessionBusNamed());
    ASSERT_TRUE(PrivateSessionBus::startIfMissing());
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    EXPECT_FALSE(PrivateSessionBus::sessionBusNamed());
    // Another address put there later is a bus of the session's.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    EXPECT_TRUE(PrivateSessionBus::sessionBusNamed());
}

// A bus of ours starts none of the services installed for the user's session bus (the calendar server, a
// settings store): they would write their files in the home for a bus that ends with the application.
TEST_F(PrivateSessionBusTest, TheBusOfOurOwnStartsNoServices) {
    QTemporaryDir data;
    const QString services = data.path() + QStringLiteral("/dbus-1/services");
    ASSERT_TRUE(QDir().mkpath(services));
    const QString started = data.path() + QStringLiteral("/started");
    QFile service(services + QStringLiteral("/com.corvella.test.Activated.service"));
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    service.write("[D-BUS Service]\nName=com.corvella.test.Activated\nExec=/usr/bin/touch " +
                  QFile::encodeName(started) + "\n");
    service.close();
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const bool startedOne = PrivateSessionBus::startIfMissing();
    qputenv("XDG_DATA_HOME", savedData);
    ASSERT_TRUE(startedOne);
    {
        QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                                            QStringLiteral("private-services"));
        ASSERT_TRUE(bus.isConnected());
        const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
        ASSERT_TRUE(activatable.isValid()) << activatable.error().message().toStdString();
        ASSERT_FALSE(activatable.value().contains(QStringLiteral("com.corvella.test.Activated")));
        const QDBusReply<void> start = bus.interface()->startService(QStringLiteral("com.corvella.test.Activated"));
        EXPECT_EQ(start.error().type(), QDBusError::ServiceUnknown) << start.error().message().toStdString();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("private-services"));
    EXPECT_FALSE(QFile::exists(started));
}

// Without a daemon to start, the environment names a bus that is not there: asked for the session bus,
// libdbus and GLib would otherwise autolaunch one (dbus-launch and its daemon) that outlives the
// application. That address is no session bus either.
TEST_F(PrivateSessionBusTest, WithoutADaemonNoBusIsAutolaunched) {
    QTemporaryDir emptyPath;
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(emptyPath.path()));
    const bool startedOne = PrivateSessionBus::startIfMissing();
    qputenv("PATH", savedPath);
    EXPECT_FALSE(startedOne);
    EXPECT_EQ(PrivateSessionBus::processId(), 0);
    EXPECT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    EXPECT_FALSE(PrivateSessionBus::sessionBusNamed());
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("no-bus"));
        EXPECT_FALSE(bus.isConnected());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

TEST_F(PrivateSessionBusTest, ANamedBusIsUsedAsItIs) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    EXPECT_FALSE(PrivateSessionBus::startIfMissing());
    EXPECT_EQ(PrivateSessionBus::processId(), 0);
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("unix:path=/nonexistent/bus"));
}

// A session bus that takes connections and never answers them would hold the first one to ask for it (Qt's
// sessionBus() on the interface thread) for good: past the bound it counts as missing, and the application
// goes on with a bus of its own. A bus that answers, or one that is not there (told at once), stays as named.
TEST_F(PrivateSessionBusTest, ASessionBusThatDoesNotAnswerIsLeftForOneOfOurOwn) {
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(::mkdir((folder + "/run").constData(), 0700), 0);
    SilentSocket named(folder + "/named-bus"), inRuntime(folder + "/run/bus");
    ASSERT_TRUE(named.listening() && inRuntime.listening());
    RunningBus running;
    ASSERT_FALSE(running.address().isEmpty()) << "no bus daemon";
    const struct {
        const char* what;
        QByteArray address, runtime;
        bool replaced;
    } cases[] = {
        {"DBUS_SESSION_BUS_ADDRESS naming a bus that does not answer", named.address(), {}, true},
        {"the runtime folder's bus that does not answer", {}, folder + "/run", true},
        {"a bus that answers", running.address(), {}, false},
        {"a bus that is not there", "unix:path=" + folder + "/gone", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.address.isEmpty() ? qunsetenv("DBUS_SESSION_BUS_ADDRESS") : qputenv("DBUS_SESSION_BUS_ADDRESS", c.address);
        c.runtime.isEmpty() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", c.runtime);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(PrivateSessionBus::startIfMissing(), c.replaced);
        EXPECT_LT(timer.elapsed(), PrivateSessionBus::answerTimeout.count() + 2000);
        const QByteArray now = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        if (c.replaced) {
            EXPECT_NE(now, c.address);
            EXPECT_TRUE(connects(now)) << now.constData();
            // What asks whether the session has a bus of its own (the desktop calendar) hears that it has none.
            EXPECT_FALSE(PrivateSessionBus::sessionBusNamed());
        } else {
            EXPECT_EQ(now, c.address);
            EXPECT_EQ(PrivateSessionBus::processId(), 0);
        }
        PrivateSessionBus::end();
    }
}

// Run in a process of its own, whose private folder (made once per process) is inside the TMPDIR given.
constexpr auto childName = "AnyTemporaryFolderStillGetsABus";

// Where a socket's address `address` names it, else empty.
QByteArray socketPath(const QByteArray& address) {
    for (const QByteArray& part : address.mid(address.indexOf(':') + 1).split(','))
        if (part.startsWith("path=")) return QByteArray::fromPercentEncoding(part.mid(5));
    return {};
}

TEST(PrivateSessionBusChild, AnyTemporaryFolderStillGetsABus) {
    if (!qEnvironmentVariableIsSet("CORVELLA_DBUS_CHILD")) GTEST_SKIP() << "only as the child of PrivateSessionBusTest";
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(PrivateSessionBus::startIfMissing());
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_TRUE(connects(address)) << address.constData();
    // Wherever the socket had to go, nobody else reaches it.
    const QByteArray socket = socketPath(address);
    ASSERT_FALSE(socket.isEmpty()) << address.constData();
    struct stat folder {};
    ASSERT_EQ(::stat(socket.left(socket.lastIndexOf('/')).constData(), &folder), 0) << socket.constData();
    EXPECT_EQ(folder.st_uid, ::getuid());
    EXPECT_EQ(folder.st_mode & 077, 0u) << socket.constData();
    PrivateSessionBus::end();
}

// A temporary folder's name may hold what a bus address takes only escaped (a space, ',', ';', '=', '%');
// unescaped, dbus-daemon refused the address and the session ran with no bus at all. And its path may be
// too long for a socket's inside it (93 characters, a desktop's deep cache folder): dbus-daemon refused it
// as "Socket name too long".
TEST_F(PrivateSessionBusTest, AnyTemporaryFolderStillGetsABus) {
    QTemporaryDir dir;
    const QString longName = QString(93 - dir.path().size() - 1, u'l');
    for (const QString& name : {QStringLiteral("with space"), QStringLiteral("with,comma"),
                                QStringLiteral("with;semicolon"), QStringLiteral("with=equals"),
                                QStringLiteral("with%percent"), longName}) {
        SCOPED_TRACE(name.toStdString());
        const QString tmp = dir.path() + u'/' + name;
        ASSERT_TRUE(QDir().mkpath(tmp));
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.insert(QStringLiteral("CORVELLA_DBUS_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=PrivateSessionBusChild.") + QString::fromLatin1(childName)});
        ASSERT_TRUE(child.waitForFinished(60'000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << output.constData();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
    }
}

// Only a socket at the runtime folder's "bus" is a session bus, as libdbus takes it: past anything else it
// would autolaunch a bus (dbus-launch and its daemon) that outlives the application. The folder's name is
// used as its bytes are.
TEST_F(PrivateSessionBusTest, OnlyASocketInTheRuntimeFolderIsABus) {
    QTemporaryDir dir;
    struct Case {
        const char* what;
        std::function<void(const QByteArray& bus)> make;
        bool startsOne;
    };
    const Case cases[] = {
        {"nothing", [](const QByteArray&) {}, true},
        {"a stale plain file", [](const QByteArray& bus) { QFile(QFile::decodeName(bus)).open(QIODevice::WriteOnly); },
         true},
        {"a folder", [](const QByteArray& bus) { ::mkdir(bus.constData(), 0700); }, true},
        {"a link to nowhere",
         [](const QByteArray& bus) { ASSERT_EQ(::symlink("/nonexistent/bus", bus.constData()), 0); }, true},
        {"a socket",
         [](const QByteArray& bus) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, bus.constData(), sizeof address.sun_path - 1);
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         },
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A runtime folder whose name is not UTF-8 is still the one looked in.
        const QByteArray runtime = QFile::encodeName(dir.path()) + "/run\xff" + QByteArray::number(n++);
        ASSERT_EQ(::mkdir(runtime.constData(), 0700), 0);
        c.make(runtime + "/bus");
        qputenv("XDG_RUNTIME_DIR", runtime);
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        EXPECT_EQ(PrivateSessionBus::sessionBusNamed(), !c.startsOne);
        EXPECT_EQ(PrivateSessionBus::startIfMissing(), c.startsOne);
        EXPECT_EQ(PrivateSessionBus::processId() > 0, c.startsOne);
        PrivateSessionBus::end();
        // Qt cannot name it to remove it (nor what the bus made in it).
        std::error_code ignored;
        std::filesystem::remove_all(runtime.toStdString(), ignored);
    }
}

// A process killed outright takes its bus with it.
TEST_F(PrivateSessionBusTest, TheBusEndsWithAProcessThatIsKilled) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        const pid_t daemon = PrivateSessionBus::startIfMissing() ? pid_t(PrivateSessionBus::processId()) : 0;
        [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &daemon, sizeof daemon);
        ::raise(SIGKILL);
    }
    ::close(pipeFds[1]);
    pid_t daemon = 0;
    ASSERT_EQ(::read(pipeFds[0], &daemon, sizeof daemon), ssize_t(sizeof daemon));
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    ASSERT_GT(daemon, 0);
    EXPECT_TRUE(endsWithin(daemon, 5000));
}

// A connection whose bus takes it and never answers (an accessibility bus that hung after the launch's look)
// holds no other connection's registration: libdbus's own waited for the bus's welcome holding the one lock
// every registration takes, Qt's session bus's too, and for good when the handshake got no answer. It ends at
// its bound, for want of an answer.
TEST(BusRegistration, ABusThatNeverAnswersHoldsNoOtherConnection) {
    QTemporaryDir dir;
    auto silent = std::make_unique<SilentSocket>(QFile::encodeName(dir.path()) + "/hung-bus");
    ASSERT_TRUE(silent->listening());
    RunningBus running;
    ASSERT_FALSE(running.address().isEmpty()) << "no bus daemon";

    std::atomic<int> ended{0}, hungEnded{0}, answeringEnded{0};
    std::atomic<bool> hungStarted{false};
    std::thread hung([&] {
        DBusConnection* connection = dbus_connection_open_private(silent->address().constData(), nullptr);
        ASSERT_NE(connection, nullptr);
        hungStarted = true;
        EXPECT_FALSE(dbus_bus_register(connection, nullptr));
        hungEnded = ++ended;
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    });
    while (!hungStarted) std::this_thread::yield();
    std::thread answering([&] {
        DBusConnection* connection = dbus_connection_open_private(running.address().constData(), nullptr);
        ASSERT_NE(connection, nullptr);
        EXPECT_TRUE(dbus_bus_register(connection, nullptr));
        EXPECT_NE(dbus_bus_get_unique_name(connection), nullptr);
        answeringEnded = ++ended;
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    });
    answering.join();
    // Its socket gone, the hung registration ends either way.
    silent.reset();
    hung.join();
    EXPECT_EQ(answeringEnded, 1) << "the answering bus's registration waited for the hung one";
    EXPECT_EQ(hungEnded, 2);

    // At its bound, and said to be for want of an answer.
    SilentSocket again(QFile::encodeName(dir.path()) + "/hung-again");
    DBusConnection* connection = dbus_connection_open_private(again.address().constData(), nullptr);
    ASSERT_NE(connection, nullptr);
    {
        const platform::dbus::BusRegistration::Deadline bound(std::chrono::steady_clock::now() +
                                                              std::chrono::milliseconds(300));
        DBusError error;
        dbus_error_init(&error);
        EXPECT_FALSE(dbus_bus_register(connection, &error));
        EXPECT_TRUE(dbus_error_has_name(&error, DBUS_ERROR_TIMEOUT)) << (error.name ? error.name : "no error");
        dbus_error_free(&error);
    }
    EXPECT_TRUE(platform::dbus::BusRegistration::lastUnanswered());
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}
