#include "platform/diagnostics/ExitLog.h"

#include <execinfo.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <ctime>

namespace platform::diagnostics::ExitLog {

namespace {

std::atomic<int> exitLogDescriptor{-1};
std::atomic<bool> exitLogRunning{false};
std::terminate_handler exitLogPreviousTerminate = nullptr;
// Set once quitting on a signal is wanted: the eventfd the signal writes to (never closed, so a late
// signal cannot write into a reused descriptor) and how long the quit may take.
std::atomic<int> exitLogQuitDescriptor{-1};
std::atomic<int> exitLogQuitWatch{-1};
std::atomic<unsigned> exitLogQuitGrace{0};
// Who asked to quit first, settled by one compare-exchange: the signal's number, or kAskedWithoutSignal;
// 0 before. Then who sent that signal, or what else asked.
constexpr int kAskedWithoutSignal = -1;
std::atomic<int> exitLogQuitAsker{0};
std::atomic<std::int64_t> exitLogQuitSender{0};
std::atomic<const char*> exitLogQuitReason{nullptr};
// When the quit was asked (CLOCK_MONOTONIC, in nanoseconds), 0 before.
std::atomic<std::int64_t> exitLogQuitAskedAt{0};
// The code the quit's work ended with, once its teardown may wait on what cannot answer; -1 before.
std::atomic<int> exitLogTeardownCode{-1};

// Signals whose default action ends the process and that the crash handler leaves alone.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM, SIGUSR1,
                                  SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,  SIGPWR};

// A line built on the stack and written at once, so that it never interleaves with other threads'.
struct ExitLine {
    char text[512];
    std::size_t length = 0;

    ExitLine& add(const char* part) {
        for (; part && *part && length + 1 < sizeof text; ++part) text[length++] = *part;
        return *this;
    }
    ExitLine& add(std::int64_t value) {
        char digits[24];
        int n = 0;
        std::uint64_t v = value < 0 ? std::uint64_t(-(value + 1)) + 1 : std::uint64_t(value);
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        if (value < 0) add("-");
        while (n && length + 1 < sizeof text) text[length++] = digits[--n];
        return *this;
    }
    void write() {
        const int fd = exitLogDescriptor.load();
        if (fd < 0) return;
        text[length++] = '\n';
        const char* at = text;
        std::size_t left = length;
        while (left > 0) {
            const ssize_t n = ::write(fd, at, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            at += n;
            left -= std::size_t(n);
        }
    }
};

ExitLine exitLogLine() {
    ExitLine line;
    line.add("com.corvella.ExitLog: ");
    return line;
}

// "<lead> signal 15 (SIGTERM), sent by process 42, <what>"
void exitLogSignalLine(const char* lead, int signal, std::int64_t sender, const char* what) {
    const char* name = sigabbrev_np(signal);
    ExitLine line = exitLogLine();
    line.add(lead).add(" signal ").add(signal).add(" (SIG").add(name ? name : "?").add(")");
    if (sender > 0) line.add(", sent by process ").add(sender);
    if (what) line.add(", ").add(what);
    line.write();
}

void exitLogSignalLine(int signal, std::int64_t sender, const char* what) {
    exitLogSignalLine("ended by", signal, sender, what);
}

// Ends the process by `signal` as its default action would, from a handler or not.
[[noreturn]] void exitLogEndBy(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    // A signal whose default action does not end the process cannot come here.
    ::_exit(128 + signal);
}

bool exitLogAsksToQuit(int signal) {
    return signal == SIGTERM || signal == SIGINT || signal == SIGHUP;
}

// Starts the quit: should it hang, the alarm ends the process.
void exitLogStartQuit(int quitFd) {
    timespec now{};
    if (::clock_gettime(CLOCK_MONOTONIC, &now) == 0)
        exitLogQuitAskedAt.store(std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
    if (const unsigned grace = exitLogQuitGrace.load()) ::alarm(grace);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(quitFd, &one, sizeof one);
    if (const int watch = exitLogQuitWatch.load(); watch >= 0) {
        [[maybe_unused]] const ssize_t told = ::write(watch, &one, sizeof one);
    }
}

void exitLogOnSignal(int signal, siginfo_t* info, void*) {
    const int saved = errno;
    // Sent with kill(): say by whom. The kernel's own (a pipe without a reader) names this process.
    const bool sent = info && info->si_code <= 0 && info->si_pid > 0 && info->si_pid != ::getpid();
    const std::int64_t sender = sent ? info->si_pid : 0;
    const int quitFd = exitLogQuitDescriptor.load();
    if (quitFd >= 0 && exitLogAsksToQuit(signal)) {
        int none = 0;
        if (exitLogQuitAsker.compare_exchange_strong(none, signal)) {
            exitLogQuitSender.store(sender);
            exitLogSignalLine("asked to quit by", signal, sender, nullptr);
            exitLogStartQuit(quitFd);
        } else {
            // The quit under way goes on as the first asker started it: repeating the request (a logout
            // sending SIGHUP after SIGTERM, an impatient kill) neither ends it early nor changes how it ends.
            exitLogSignalLine("asked to quit by", signal, sender, "already quitting");
        }
        errno = saved;
        return;
    }
    if (signal == SIGALRM && quitFd >= 0) {
        const int asked = exitLogQuitAsker.load();
        if (const int code = exitLogTeardownCode.load(); asked != 0 && code >= 0) {
            exitLogLine().add("ended after the quit's work, whose teardown did not finish in time").write();
            ::_exit(code);
        }
        if (asked == kAskedWithoutSignal) {
            const char* why = exitLogQuitReason.load();
            exitLogLine().add("ended, the quit did not finish in time; asked because ").add(why).write();
            ::_exit(1);
        }
        if (asked > 0) {
            exitLogSignalLine(asked, exitLogQuitSender.load(), "the quit did not finish in time");
            exitLogEndBy(asked);
        }
    }
    exitLogSignalLine(signal, sender, nullptr);
    errno = saved;
    exitLogEndBy(signal);
}

void exitLogOnExit() {
    if (!exitLogRunning.load() || exitLogDescriptor.load() < 0) return;
    exitLogLine().add("exit() was called while the application was running; from:").write();
    void* frames[32];
    const int count = backtrace(frames, 32);
    // Past this function and the C library's exit handlers runner.
    if (count > 2) backtrace_symbols_fd(frames + 2, count - 2, exitLogDescriptor.load());
}

void exitLogOnTerminate() {
    ExitLine line = exitLogLine();
    line.add("terminate called");
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            line.add(" after an uncaught exception: ").add(e.what());
        } catch (...) {
            line.add(" after an uncaught exception of an unknown type");
        }
    } else {
        line.add(" without an exception (a joinable std::thread destroyed, or a noexcept function threw)");
    }
    line.write();
    if (exitLogPreviousTerminate) exitLogPreviousTerminate();
    std::abort();
}

}  // namespace

void install(int logDescriptor) {
    exitLogDescriptor.store(logDescriptor);
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int s : kEndingSignals) {
            struct sigaction current {};
            if (sigaction(s, nullptr, &current) != 0) continue;
            if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) continue;
            struct sigaction action {};
            action.sa_sigaction = exitLogOnSignal;
            // No SA_RESETHAND: a signal that asks to quit stays handled for the second one.
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            sigaction(s, &action, nullptr);
        }
        std::atexit(exitLogOnExit);
        exitLogPreviousTerminate = std::set_terminate(exitLogOnTerminate);
    });
}

void setRunning(bool running) {
    exitLogRunning.store(running);
}

int quitOnSignals(unsigned graceSeconds) {
    static const int descriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (descriptor < 0) return -1;
    static const int watch = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    exitLogQuitWatch.store(watch);
    exitLogQuitGrace.store(graceSeconds);
    exitLogQuitDescriptor.store(descriptor);
    return descriptor;
}

bool askToQuit(const char* why) {
    const int quitFd = exitLogQuitDescriptor.load();
    if (quitFd < 0 || !why) return false;
    // The reason is set before the alarm is armed or the quit told, both of which read it.
    int none = 0;
    if (!exitLogQuitAsker.compare_exchange_strong(none, kAskedWithoutSignal)) return false;
    exitLogQuitReason.store(why);
    exitLogLine().add("asked to quit: ").add(why).write();
    exitLogStartQuit(quitFd);
    return true;
}

void quitStarted() {
    if (exitLogQuitAsker.load() == 0) return;
    if (const unsigned grace = exitLogQuitGrace.load()) ::alarm(grace);
}

void quitWorkDone(int code) {
    exitLogTeardownCode.store(code);
}

int quitAskedWatch() {
    return exitLogQuitDescriptor.load() < 0 ? -1 : exitLogQuitWatch.load();
}

int quitSignal() {
    return std::max(exitLogQuitAsker.load(), 0);
}

std::optional<std::chrono::steady_clock::time_point> quitAskedAt() {
    const std::int64_t at = exitLogQuitAskedAt.load();
    if (at == 0) return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(at));
}

const char* quitReason() {
    return exitLogQuitAsker.load() == kAskedWithoutSignal ? exitLogQuitReason.load() : nullptr;
}

void writeSignalLine(int signal, const char* what) {
    exitLogSignalLine(signal, 0, what);
}

}  // namespace platform::diagnostics::ExitLog
