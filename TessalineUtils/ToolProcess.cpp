#include "TessalineUtils/ToolProcess.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <optional>

namespace tessaline {

namespace {

// The tool's state as waitid tells it without reaping it: nullopt once it is no child of ours left to
// reap (someone reaped it: its number may be another process's now), else whether it has ended.
std::optional<bool> endedUnreaped(pid_t pid) {
    siginfo_t info{};
    // __WALL: a child cloned with another exit signal than SIGCHLD is waited for too.
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT | __WALL) != 0) return std::nullopt;
    return info.si_pid == pid;
}

// Waits, without reaping it, until the tool has ended or `grace` has passed.
void waitForEnd(pid_t pid, std::chrono::milliseconds grace) {
    const QDeadlineTimer deadline(grace);
    // The process's own descriptor tells when it ends; opened while it is an unreaped child, it is that child's.
    const int handle = int(::syscall(SYS_pidfd_open, pid, 0));
    if (handle >= 0) {
        pollfd watched{handle, POLLIN, 0};
        while (!deadline.hasExpired() &&
               ::poll(&watched, 1, int(std::min<qint64>(deadline.remainingTime(), INT_MAX))) < 0 && errno == EINTR) {
        }
        ::close(handle);
        return;
    }
    // A kernel without process descriptors: asked every few milliseconds.
    while (!deadline.hasExpired() && endedUnreaped(pid) == false) ::usleep(5000);
}

}  // namespace

ToolProcess::ToolProcess(QObject* parent) : QProcess(parent) {
    setChildProcessModifier({});
}

ToolProcess::~ToolProcess() {
    // QProcess's own destructor then reaps the tool.
    endGroup();
}

void ToolProcess::setChildProcessModifier(const std::function<void()>& modifier) {
    QProcess::setChildProcessModifier([modifier] {
        // The tool leads a group of its own, numbered as it is.
        ::setpgid(0, 0);
        if (modifier) modifier();
    });
}

bool ToolProcess::finishWithin(QDeadlineTimer deadline) {
    const qint64 left = deadline.remainingTime();
    if (waitForFinished(left < 0 ? -1 : int(std::min<qint64>(left, INT_MAX)))) return true;
    endGroup();
    waitForFinished(int(defaultGrace.count()));
    return false;
}

void ToolProcess::endGroup(std::chrono::milliseconds grace) {
    // Once QProcess has reaped the tool, its number may be anyone's.
    if (state() == NotRunning) return;
    const pid_t pid = pid_t(processId());
    if (pid <= 1) return;
    // A tool that ended by itself (or that someone else reaped) is left to QProcess: what it left running,
    // it meant to.
    const std::optional<bool> ended = endedUnreaped(pid);
    if (!ended || *ended) return;
    // The tool's own group only when it made it (a tool still starting has not): never the caller's.
    const bool ownGroup = ::getpgid(pid) == pid && pid != ::getpgrp();
    const auto send = [pid, ownGroup](int signal) {
        // Checked again before each, ended or not: another reaper (a SIGCHLD handler) may have taken it.
        if (endedUnreaped(pid).has_value()) ::kill(ownGroup ? -pid : pid, signal);
    };
    send(SIGTERM);
    waitForEnd(pid, grace);
    // Still unreaped, the tool holds the group's number: what is left in it is what it started.
    send(SIGKILL);
}

}  // namespace tessaline
