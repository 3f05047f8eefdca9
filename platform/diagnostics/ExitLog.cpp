#include "platform/diagnostics/ExitLog.h"

#include <execinfo.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

namespace platform::diagnostics::ExitLog {

namespace {

std::atomic<int> exitLogDescriptor{-1};
std::atomic<bool> exitLogRunning{false};
std::terminate_handler exitLogPreviousTerminate = nullptr;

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

void exitLogSignalLine(int signal, std::int64_t sender, const char* what) {
    const char* name = sigabbrev_np(signal);
    ExitLine line = exitLogLine();
    line.add("ended by signal ").add(signal).add(" (SIG").add(name ? name : "?").add(")");
    if (sender > 0) line.add(", sent by process ").add(sender);
    if (what) line.add(", ").add(what);
    line.write();
}

void exitLogOnSignal(int signal, siginfo_t* info, void*) {
    const int saved = errno;
    // Sent with kill(): say by whom. The kernel's own (a pipe without a reader) names this process.
    const bool sent = info && info->si_code <= 0 && info->si_pid > 0 && info->si_pid != ::getpid();
    exitLogSignalLine(signal, sent ? info->si_pid : 0, nullptr);
    errno = saved;
    // SA_RESETHAND restored the default action: the signal ends the process once this returns.
    ::raise(signal);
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
            action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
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

void writeSignalLine(int signal, const char* what) {
    exitLogSignalLine(signal, 0, what);
}

}  // namespace platform::diagnostics::ExitLog
