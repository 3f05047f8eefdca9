#include "platform/dbus/PrivateSessionBus.h"

#include "TessalineUtils/OutsidePrograms.h"
#include "TessalineUtils/Paths.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <ctime>

namespace platform::dbus {

namespace {

pid_t daemonPid = 0;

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

}  // namespace

bool PrivateSessionBus::sessionBusNamed() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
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
    if (daemonPid > 0 || sessionBusNamed()) return false;
    // The socket in the process's private folder: no other user can reach it, and it goes with the folder.
    const QByteArray address = "--address=unix:dir=" + QFile::encodeName(tessaline::Paths::privateTempFolder());
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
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
        ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=3", address.constData(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    const QByteArray listening = readAddress(pipeFds[0], 5000);
    ::close(pipeFds[0]);
    daemonPid = child;
    if (listening.isEmpty()) {
        end();
        return false;
    }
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
