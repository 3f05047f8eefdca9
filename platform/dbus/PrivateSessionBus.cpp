#include "platform/dbus/PrivateSessionBus.h"

#include "TessalineUtils/Logging.h"
#include "TessalineUtils/OutsidePrograms.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SafeFiles.h"
#include "platform/dbus/BoundedBusConnection.h"
#include "platform/dbus/BusAddress.h"

#include <QByteArray>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

Q_DECLARE_LOGGING_CATEGORY(lcPrivateSessionBus)
CORVELLA_LOG(lcPrivateSessionBus, "PrivateSessionBus")

namespace platform::dbus {

namespace {

using namespace std::chrono_literals;

pid_t daemonPid = 0;
// What this process put in DBUS_SESSION_BUS_ADDRESS: the address of its own bus, or of none.
// Never destroyed: a thread still looking for a bus at exit may read it after the statics went.
QByteArray& ownAddress = *new QByteArray;

// A standard session bus, but one that starts no service: a service a bus of ours started (a calendar
// server, a settings store) would write its files in the user's home for a bus nobody else reaches, and
// end with it. The address on the command line is the one used; the element is only there because the
// daemon wants one.
QByteArray configuration(const QByteArray& address) {
    const QByteArray listen = QString::fromUtf8(address).toHtmlEscaped().toUtf8();
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <keep_umask/>\n"
           "  <listen>" + listen + "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           // The session bus's own limits: the application's services take large messages.
           "  <limit name=\"max_incoming_bytes\">1000000000</limit>\n"
           "  <limit name=\"max_incoming_unix_fds\">250000000</limit>\n"
           "  <limit name=\"max_outgoing_bytes\">1000000000</limit>\n"
           "  <limit name=\"max_outgoing_unix_fds\">250000000</limit>\n"
           "  <limit name=\"max_message_size\">1000000000</limit>\n"
           "  <limit name=\"auth_timeout\">240000</limit>\n"
           "  <limit name=\"pending_fd_timeout\">150000</limit>\n"
           "  <limit name=\"max_completed_connections\">100000</limit>\n"
           "  <limit name=\"max_incomplete_connections\">10000</limit>\n"
           "  <limit name=\"max_connections_per_user\">100000</limit>\n"
           "  <limit name=\"max_names_per_connection\">50000</limit>\n"
           "  <limit name=\"max_match_rules_per_connection\">50000</limit>\n"
           "  <limit name=\"max_replies_per_connection\">50000</limit>\n"
           "</busconfig>\n";
}

// dbus-daemon names its socket "dbus-" and ten letters inside the folder it listens in, and the whole path
// must fit a socket address with its NUL: a long TMPDIR left the daemon refusing with "Socket name too long".
bool socketFits(const QByteArray& folder) {
    constexpr qsizetype socketName = sizeof("/dbus-0123456789") - 1;
    return folder.size() + socketName < qsizetype(sizeof(sockaddr_un::sun_path));
}

// The session's runtime folder when it is this user's alone, as the standard has it; empty otherwise.
QByteArray privateRuntimeFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!runtime.startsWith('/') || ::stat(runtime.constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return {};
    return runtime;
}

// A folder only this user reaches, where the bus's socket fits: the process's private folder, else the
// session's runtime folder, else a private folder of its own under /tmp, which goes at exit as the private
// folder does. Empty when none can be had.
QByteArray socketFolder(const QByteArray& privateFolder) {
    if (socketFits(privateFolder)) return privateFolder;
    if (const QByteArray runtime = privateRuntimeFolder(); !runtime.isEmpty() && socketFits(runtime)) return runtime;
    static QTemporaryDir* shortFolder = [] {
        auto* made = new QTemporaryDir(QStringLiteral("/tmp/") + QLatin1StringView(tessaline::privateTempPrefix) +
                                       QStringLiteral("XXXXXX"));
        if (!made->isValid()) return made;
        tessaline::markPrivateTempFolder(made->path());
        std::atexit([] { shortFolder->remove(); });
        std::at_quick_exit([] { shortFolder->remove(); });
        return made;
    }();
    const QByteArray folder = QFile::encodeName(shortFolder->path());
    return shortFolder->isValid() && socketFits(folder) ? folder : QByteArray();
}

// Names a bus that is not there, so that no library autolaunches one (dbus-launch and its daemon, which
// outlive the application) for a session this process could give no bus of its own.
void nameNoBus() {
    ownAddress = BusAddress::namingNoBus("no-session-bus");
    qputenv("DBUS_SESSION_BUS_ADDRESS", ownAddress);
}

// Reads the address line the daemon prints, waiting at most `timeoutMs`.
QByteArray readAddress(int fd, int timeoutMs) {
    QByteArray line;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000;
        if (spent >= timeoutMs) return {};
        pollfd watched{fd, POLLIN, 0};
        const int ready = ::poll(&watched, 1, int(timeoutMs - spent));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return {};
        char piece[256];
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        line.append(piece, n);
        if (const qsizetype end = line.indexOf('\n'); end >= 0) return line.left(end).trimmed();
        if (line.size() > 4096) return {};
    }
}

// Whether the bus at `address` took a connection and then said nothing within the bound, as a stopped
// daemon does. The first QDBusConnection::sessionBus() would wait for it for good on the interface
// thread, and with it Qt's one thread that makes every D-Bus connection of the process; a bus that is
// not there or refuses is told at once, and holds nobody.
bool silent(const QByteArray& address, QByteArray& problem) {
    BoundedBusConnection bus;
    return !bus.open(address, BoundedBusConnection::Clock::now() + PrivateSessionBus::answerTimeout, problem) &&
           bus.unanswered();
}

}  // namespace

QByteArray PrivateSessionBus::sessionBusAddress() {
    if (QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS"); !address.isEmpty()) return address;
    if (!sessionBusNamed()) return {};
    return "unix:path=" + BusAddress::escaped(qgetenv("XDG_RUNTIME_DIR").append("/bus"));
}

bool PrivateSessionBus::sessionBusNamed() {
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // The address this process put there names no bus of the session's: the session had none.
    if (!address.isEmpty()) return address != ownAddress;
    // The bytes as they are: a folder name that is not UTF-8 is still the folder libdbus looks in.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return false;
    // As libdbus takes it: only a socket of this user's. A plain file left there is no bus, and libdbus
    // would autolaunch one past it.
    struct stat st {};
    return ::stat((runtime + "/bus").constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

bool PrivateSessionBus::startIfMissing() {
    // Programs the application opens get the session as it was, never this bus, which ends with it.
    tessaline::OutsidePrograms::keepStartingEnvironment();
    if (daemonPid > 0) return false;
    if (sessionBusNamed()) {
        QByteArray problem;
        const QByteArray address = sessionBusAddress();
        if (!silent(address, problem)) return false;
        qCWarning(lcPrivateSessionBus).noquote()
            << "the session bus does not answer (" + QString::fromUtf8(problem) +
                   "): going on without it, on a bus of Corvella's own that no other application reaches";
    }
    // The socket in the process's private folder: no other user can reach it, and it goes with the folder.
    const QByteArray folder = QFile::encodeName(tessaline::Paths::privateTempFolder());
    const QByteArray sockets = socketFolder(folder);
    if (sockets.isEmpty()) {
        nameNoBus();
        return false;
    }
    const QByteArray listen = "unix:dir=" + BusAddress::escaped(sockets);
    const QByteArray address = "--address=" + listen;
    const QByteArray configFile = folder + "/session-bus.conf";
    QFile config(QFile::decodeName(configFile));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate) || config.write(configuration(listen)) < 0 ||
        !config.flush()) {
        nameNoBus();
        return false;
    }
    config.close();
    const QByteArray configArgument = "--config-file=" + configFile;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        nameNoBus();
        return false;
    }
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        nameNoBus();
        return false;
    }
    if (child == 0) {
        // Ends with this process, however it ends (a crash, a kill).
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(1);
        ::dup2(pipeFds[1], 3);
        // dup2 clears close-on-exec on a copy, but makes none when the pipe already is 3 (stdin closed).
        ::fcntl(3, F_SETFD, 0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
        }
        ::execlp("dbus-daemon", "dbus-daemon", configArgument.constData(), "--nofork", "--print-address=3",
                 address.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    const QByteArray listening = readAddress(pipeFds[0], 5000);
    ::close(pipeFds[0]);
    daemonPid = child;
    if (listening.isEmpty()) {
        end();
        nameNoBus();
        return false;
    }
    ownAddress = listening;
    qputenv("DBUS_SESSION_BUS_ADDRESS", listening);
    return true;
}

void PrivateSessionBus::end() {
    if (daemonPid <= 0) return;
    const pid_t pid = daemonPid;
    daemonPid = 0;
    ::kill(pid, SIGTERM);
    // The daemon ends at once on SIGTERM; one that does not is killed after a second.
    for (int i = 0; i < 100; ++i) {
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) return;
        ::usleep(10'000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

qint64 PrivateSessionBus::processId() {
    return daemonPid;
}

}  // namespace platform::dbus
