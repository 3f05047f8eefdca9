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
#include <chrono>
#include <thread>
#include <atomic>
#include <cstdio>
#include <sys/wait.h>

using namespace platform::diagnostics;

// Each case ends a fresh process and reads what it left on standard error, where the log goes.
class ExitLogDeath : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    static void start() {
        // A run started in the background of a shell inherits SIGINT ignored, which the log keeps.
        for (const int s : {SIGINT, SIGQUIT}) std::signal(s, SIG_DFL);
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

// A logout sends SIGHUP after SIGTERM, an impatient user kills again: the quit asked first goes on as
// it started, and ends as it would have (here: it completes, and the process exits 0).
TEST_F(ExitLogDeath, RepeatedQuitSignalsChangeNothingInTheQuitUnderWay) {
    const struct {
        int signal;
        const char* lines;
    } cases[] = {
        {SIGTERM, "asked to quit by signal 15 \\(SIGTERM\\)\n(.*already quitting\n){9}$"},
        {SIGINT, "asked to quit by signal 2 \\(SIGINT\\)\n(.*already quitting\n){9}$"},
        {SIGHUP, "asked to quit by signal 1 \\(SIGHUP\\)\n(.*already quitting\n){9}$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        EXPECT_EXIT(
            {
                start();
                const int asked = ExitLog::quitOnSignals(0);
                std::raise(c.signal);
                for (int i = 0; i < 9; ++i) std::raise(i % 3 == 2 ? SIGHUP : i % 3 == 1 ? SIGINT : SIGTERM);
                std::uint64_t count = 0;
                if (::read(asked, &count, sizeof count) != sizeof count || count != 1) std::exit(90);
                if (ExitLog::quitSignal() != c.signal || ExitLog::quitReason()) std::exit(91);
                ExitLog::setRunning(false);
                std::exit(0);
            },
            testing::ExitedWithCode(0), c.lines);
    }
    // Past the grace, the first signal still decides.
    EXPECT_EXIT(
        {
            start();
            ExitLog::quitOnSignals(1);
            std::raise(SIGTERM);
            std::raise(SIGHUP);
            ExitLog::askToQuit("the display was lost");
            for (;;) ::pause();
        },
        testing::KilledBySignal(SIGTERM),
        "ended by signal 15 \\(SIGTERM\\), the quit did not finish in time\n");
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

// The main thread got to the quit late (a library load held it): the quit gets its whole grace from
// when it begins, and a begin with no quit asked arms nothing.
TEST_F(ExitLogDeath, AQuitBegunLateHasItsGraceFromItsBeginning) {
    EXPECT_EXIT(
        {
            start();
            ExitLog::quitOnSignals(2);
            std::raise(SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            ExitLog::quitStarted();
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            ExitLog::setRunning(false);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "asked to quit by signal 15 \\(SIGTERM\\)\n$");
    EXPECT_EXIT(
        {
            start();
            ExitLog::quitOnSignals(1);
            ExitLog::quitStarted();
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            ExitLog::setRunning(false);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^$");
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
            if (ExitLog::quitSignal() != 0 || std::strcmp(ExitLog::quitReason(), "the display was lost") != 0)
                std::exit(93);
            ExitLog::setRunning(false);
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "asked to quit: the display was lost\n.*asked to quit by signal 15 \\(SIGTERM\\), already quitting\n");
    EXPECT_EXIT(
        {
            start();
            ExitLog::quitOnSignals(1);
            ExitLog::askToQuit("the display was lost");
            std::raise(SIGTERM);
            for (;;) ::pause();
        },
        testing::ExitedWithCode(1),
        "asked to quit: the display was lost\n.*ended, the quit did not finish in time; asked because the display "
        "was lost\n");
}

// A signal and another asker at the same moment: one of them starts the quit, once, and a quit past its
// grace ends as that one asked (by the signal, or with status 1).
TEST_F(ExitLogDeath, ASignalAndAnotherAskerAtOnceStartOneQuit) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EXIT(
            {
                start();
                const int asked = ExitLog::quitOnSignals(1);
                std::atomic<bool> go = false;
                std::thread other([&] {
                    while (!go) {
                    }
                    ExitLog::askToQuit("the display was lost");
                });
                go = true;
                for (int spin = 0; spin < round * 200; ++spin) std::atomic_signal_fence(std::memory_order_seq_cst);
                std::raise(SIGTERM);
                other.join();
                std::uint64_t count = 0;
                if (::read(asked, &count, sizeof count) != sizeof count || count != 1) std::exit(90);
                if ((ExitLog::quitSignal() != 0) == (ExitLog::quitReason() != nullptr)) std::exit(91);
                // The alarm's ending must be the first asker's.
                const bool bySignal = ExitLog::quitSignal() == SIGTERM;
                std::fprintf(stderr, "first: %s\n", bySignal ? "signal" : "other");
                for (;;) ::pause();
            },
            [](int status) {
                return (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) ||
                       (WIFEXITED(status) && WEXITSTATUS(status) == 1);
            },
            "(first: signal\n.*ended by signal 15 \\(SIGTERM\\), the quit did not finish in time|"
            "first: other\n.*ended, the quit did not finish in time; asked because the display was lost)\n");
    }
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
