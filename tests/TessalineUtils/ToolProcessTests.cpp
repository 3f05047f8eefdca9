// An outside tool run under a time limit, ended with what it started, and nothing else.
#include "TessalineUtils/ToolProcess.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>

#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <csignal>
#include <memory>
#include <utility>

using namespace std::chrono_literals;
using tessaline::ToolProcess;

namespace {

// A process watched through its own descriptor, whichever process's child it is: its end is an event,
// and a later process given the same number is not it.
class Watched {
public:
    explicit Watched(pid_t pid) : fd_(pid > 1 ? int(::syscall(SYS_pidfd_open, pid, 0)) : -1) {}
    Watched(Watched&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Watched& operator=(Watched&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Watched() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool valid() const { return fd_ >= 0; }
    bool endsWithin(std::chrono::milliseconds within) const {
        pollfd watched{fd_, POLLIN, 0};
        return ::poll(&watched, 1, int(within.count())) == 1;
    }
    bool running() const { return !endsWithin(0ms); }
    // Ends it, for a test's own cleanup.
    void end() const {
        if (running()) ::syscall(SYS_pidfd_send_signal, fd_, SIGKILL, nullptr, 0);
    }

private:
    int fd_;
};

// A tool running `script` under sh, and what the script started in the background (it prints its
// number first).
struct ToolRun {
    std::unique_ptr<ToolProcess> tool = std::make_unique<ToolProcess>();
    Watched started{0};
};

ToolRun run(const QString& script) {
    ToolRun r;
    r.tool->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    if (!r.tool->waitForStarted(5000)) return r;
    while (!r.tool->canReadLine() && r.tool->waitForReadyRead(5000)) {
    }
    r.started = Watched(pid_t(r.tool->readLine().trimmed().toInt()));
    return r;
}

}  // namespace

// At its limit a tool ends together with what it started: the grandchild of a wrapper script, also one
// that ignores SIGTERM, and also when the tool itself ignores it. Within about the second of grace, not
// when the grandchild's own sleep ends.
TEST(ToolProcess, AToolEndsWithWhatItStartedAtItsLimit) {
    struct Case {
        const char* what;
        const char* script;
        std::function<void(std::unique_ptr<ToolProcess>&)> limit;
    };
    const auto atLimit = [](std::unique_ptr<ToolProcess>& tool) {
        EXPECT_FALSE(tool->finishWithin(QDeadlineTimer(200)));
    };
    const Case cases[] = {
        {"a wrapper's grandchild", "sleep 30 & echo $!; wait", atLimit},
        // The tool goes on SIGTERM at once; the grandchild is left to SIGKILL.
        {"a grandchild deaf to SIGTERM", "(trap '' TERM; exec sleep 30) & echo $!; wait", atLimit},
        {"a tool and grandchild deaf to SIGTERM", "trap '' TERM; sleep 30 & echo $!; while :; do wait; done", atLimit},
        {"the tool dropped while it runs", "sleep 30 & echo $!; wait",
         [](std::unique_ptr<ToolProcess>& tool) { tool.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun r = run(QString::fromLatin1(c.script));
        ASSERT_TRUE(r.started.valid());
        QElapsedTimer timer;
        timer.start();
        c.limit(r.tool);
        EXPECT_TRUE(r.started.endsWithin(5s));
        EXPECT_LT(timer.elapsed(), 5000);
        if (r.tool) {
            EXPECT_EQ(r.tool->state(), QProcess::NotRunning);
        }
        r.started.end();
    }
}

// Ending a tool's group touches nothing else: not a process in the caller's own group, not another
// tool's group, and not what a tool that ended by itself left running (reaped or not yet: once reaped,
// its number may be another process's).
TEST(ToolProcess, EndingAToolTouchesNothingThatIsNotItsOwn) {
    // In the test's own group, as any child started without a group of its own.
    QProcess sibling;
    sibling.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sibling.waitForStarted(5000));
    ASSERT_EQ(::getpgid(pid_t(sibling.processId())), ::getpgrp());
    const Watched siblingWatched(pid_t(sibling.processId()));
    // Another tool's group, still running.
    ToolRun other = run(QStringLiteral("sleep 30 & echo $!; wait"));
    ASSERT_TRUE(other.started.valid());

    // Tools that end by themselves, leaving a process in their group: one reaped before it is ended, one
    // that has ended but is not reaped yet.
    const QString leaving = QStringLiteral("sleep 30 >/dev/null 2>&1 & echo $!");
    ToolRun reaped = run(leaving), ended = run(leaving);
    ASSERT_TRUE(reaped.started.valid());
    ASSERT_TRUE(ended.started.valid());
    EXPECT_TRUE(reaped.tool->finishWithin(QDeadlineTimer(5000)));
    ASSERT_TRUE(Watched(pid_t(ended.tool->processId())).endsWithin(5s));
    for (ToolRun* r : {&reaped, &ended}) {
        r->tool->endGroup();
        r->tool.reset();
    }

    // And one stopped at its limit.
    ToolRun hung = run(QStringLiteral("sleep 30 & echo $!; wait"));
    ASSERT_TRUE(hung.started.valid());
    EXPECT_FALSE(hung.tool->finishWithin(QDeadlineTimer(100)));
    EXPECT_TRUE(hung.started.endsWithin(5s));

    EXPECT_TRUE(siblingWatched.running());
    EXPECT_TRUE(other.started.running());
    EXPECT_EQ(other.tool->state(), QProcess::Running);
    EXPECT_TRUE(reaped.started.running());
    EXPECT_TRUE(ended.started.running());
    for (ToolRun* r : {&other, &reaped, &ended}) r->started.end();
}

// A child setup of the caller's runs too, and does not take the tool out of its group.
TEST(ToolProcess, ACallersChildSetupKeepsTheGroup) {
    ToolProcess tool;
    // Something the child keeps of its own (the child may share the caller's memory until it runs the tool).
    const mode_t callers = ::umask(0022);
    ::umask(callers);
    const mode_t other = callers == 0027 ? 0077 : 0027;
    tool.setChildProcessModifier([other] { ::umask(other); });
    tool.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("umask; sleep 30")});
    ASSERT_TRUE(tool.waitForStarted(5000));
    ASSERT_TRUE(tool.waitForReadyRead(5000));
    EXPECT_EQ(tool.readLine().trimmed().toInt(nullptr, 8), int(other));
    EXPECT_EQ(::getpgid(pid_t(tool.processId())), pid_t(tool.processId()));
    EXPECT_FALSE(tool.finishWithin(QDeadlineTimer(0)));
}
