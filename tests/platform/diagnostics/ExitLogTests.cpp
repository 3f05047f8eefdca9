#include "platform/diagnostics/CrashHandler.h"
#include "platform/diagnostics/ExitLog.h"

#include <gtest/gtest.h>
#include <QDir>
#include <unistd.h>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

using namespace platform::diagnostics;

// Each case ends a fresh process and reads what it left on standard error, where the log goes.
class ExitLogDeath : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    static void start() {
        ExitLog::install(STDERR_FILENO);
        ExitLog::setRunning(true);
    }
};

TEST_F(ExitLogDeath, AnEndingSignalSaysWhichAndStillEndsTheProcess) {
    const struct {
        int signal;
        const char* line;
    } cases[] = {
        {SIGTERM, "com.corvella.ExitLog: ended by signal 15 \\(SIGTERM\\)\n"},
        {SIGHUP, "com.corvella.ExitLog: ended by signal 1 \\(SIGHUP\\)\n"},
        {SIGUSR1, "com.corvella.ExitLog: ended by signal 10 \\(SIGUSR1\\)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        EXPECT_EXIT(
            {
                start();
                std::raise(c.signal);
            },
            testing::KilledBySignal(c.signal), c.line);
    }
}

TEST_F(ExitLogDeath, TheFirstQuitSignalAsksToQuitAndASecondEndsTheProcess) {
    const struct {
        int signal;
        const char* lines;
    } cases[] = {
        {SIGTERM, "asked to quit by signal 15 \\(SIGTERM\\)\n.*ended by signal 15 \\(SIGTERM\\), while quitting\n"},
        {SIGINT, "asked to quit by signal 2 \\(SIGINT\\)\n.*ended by signal 2 \\(SIGINT\\), while quitting\n"},
        {SIGHUP, "asked to quit by signal 1 \\(SIGHUP\\)\n.*ended by signal 1 \\(SIGHUP\\), while quitting\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        EXPECT_EXIT(
            {
                start();
                const int asked = ExitLog::quitOnSignals(0);
                std::raise(c.signal);
                std::uint64_t count = 0;
                if (::read(asked, &count, sizeof count) != sizeof count || count != 1) std::exit(90);
                if (ExitLog::quitSignal() != c.signal) std::exit(91);
                std::raise(c.signal);
                std::exit(92);
            },
            testing::KilledBySignal(c.signal), c.lines);
    }
}

TEST_F(ExitLogDeath, AQuitThatHangsEndsByItsSignalAfterTheGrace) {
    EXPECT_EXIT(
        {
            start();
            ExitLog::quitOnSignals(1);
            std::raise(SIGTERM);
            for (;;) ::pause();
        },
        testing::KilledBySignal(SIGTERM),
        "asked to quit by signal 15 \\(SIGTERM\\)\n.*ended by signal 15 \\(SIGTERM\\), the quit did not finish in "
        "time\n");
}

// Asked from another thread (a display lost), once: the first signal after it joins that quit, a
// second ends the process; a quit that hangs ends with 1, not by a signal.
TEST_F(ExitLogDeath, AQuitAskedWithoutASignalIsTheFirstRequest) {
    EXPECT_EXIT(
        {
            start();
            if (ExitLog::askToQuit("the display was lost")) std::exit(89);
            const int asked = ExitLog::quitOnSignals(0);
            bool first = false;
            bool again = true;
            std::thread([&] {
                first = ExitLog::askToQuit("the display was lost");
                again = ExitLog::askToQuit("something else");
            }).join();
            std::uint64_t count = 0;
            if (!first || again || ::read(asked, &count, sizeof count) != sizeof count || count != 1) std::exit(90);
            if (ExitLog::quitSignal() != 0 || std::strcmp(ExitLog::quitReason(), "the display was lost") != 0)
                std::exit(91);
            std::raise(SIGTERM);
            if (::read(asked, &count, sizeof count) >= 0) std::exit(92);
            std::raise(SIGTERM);
            std::exit(93);
        },
        testing::KilledBySignal(SIGTERM),
        "asked to quit: the display was lost\n.*asked to quit by signal 15 \\(SIGTERM\\), already quitting\n"
        ".*ended by signal 15 \\(SIGTERM\\), while quitting\n");
    EXPECT_EXIT(
        {
            start();
            ExitLog::quitOnSignals(1);
            ExitLog::askToQuit("the display was lost");
            for (;;) ::pause();
        },
        testing::ExitedWithCode(1),
        "asked to quit: the display was lost\n.*ended, the quit did not finish in time; asked because the display "
        "was lost\n");
}

TEST_F(ExitLogDeath, AWriteToAPipeWithoutAReaderIsNamed) {
    EXPECT_EXIT(
        {
            start();
            int ends[2];
            if (::pipe(ends) != 0) std::exit(90);
            ::close(ends[0]);
            [[maybe_unused]] const ssize_t n = ::write(ends[1], "x", 1);
            std::exit(91);
        },
        testing::KilledBySignal(SIGPIPE), "ended by signal 13 \\(SIGPIPE\\)\n$");
}

TEST_F(ExitLogDeath, ASignalIgnoredBeforehandStaysIgnored) {
    // As under nohup: the hang-up must not start ending the process.
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            start();
            std::raise(SIGHUP);
            ExitLog::setRunning(false);
            std::exit(7);
        },
        testing::ExitedWithCode(7), "^$");
}

TEST_F(ExitLogDeath, ExitWhileRunningIsLoggedWithItsCallerButNotAfterwards) {
    EXPECT_EXIT(
        {
            start();
            std::exit(3);
        },
        testing::ExitedWithCode(3),
        "^com.corvella.ExitLog: exit\\(\\) was called while the application was running; from:\n.+");
    EXPECT_EXIT(
        {
            start();
            ExitLog::setRunning(false);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^$");
}

TEST_F(ExitLogDeath, AnExceptionEscapingAThreadNamesItself) {
    EXPECT_EXIT(
        {
            start();
            std::thread([] { throw std::runtime_error("the decoder ran dry"); }).join();
        },
        testing::KilledBySignal(SIGABRT),
        "com.corvella.ExitLog: terminate called after an uncaught exception: the decoder ran dry\n");
}

TEST_F(ExitLogDeath, ACrashSaysSoBesideItsReport) {
    // The child runs in this process's private home, so both see the same folder.
    const QString folder = qEnvironmentVariable("HOME") + QStringLiteral("/crash reports");
    QDir(folder).removeRecursively();
    EXPECT_EXIT(
        {
            start();
            if (!CrashHandler::install(folder, QStringLiteral("1"))) std::exit(90);
            std::raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGSEGV),
        "com.corvella.ExitLog: ended by signal 11 \\(SIGSEGV\\), a crash report was written\n");
    EXPECT_EQ(CrashHandler::pendingReports(folder).size(), 1);
}
