#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::diagnostics {

struct CrashModule {
    std::uint64_t base = 0;  // where the ELF header is mapped
    std::uint64_t textStart = 0;
    std::uint64_t textEnd = 0;
    QString path;
    QByteArray buildID;  // raw bytes of the GNU build-id note; empty when the object has none
    bool operator==(const CrashModule&) const = default;
};

// What the crash handler wrote: the crashing thread's return addresses (innermost first) and the
// loaded objects with their build ids, as they were when the process died.
struct CrashReport {
    int signal = 0;
    qint64 time = 0;  // seconds since the epoch
    std::uint64_t faultAddress = 0;
    QString buildVersion;
    std::vector<std::uint64_t> frames;
    std::vector<CrashModule> modules;

    // The module a return address lies in, if any.
    const CrashModule* moduleFor(std::uint64_t address) const;
};

// A fatal-signal handler that writes a report with async-signal-safe calls only: the report's
// path, the module table and the unwinder are all prepared before any crash.
namespace CrashHandler {

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and SIGTRAP; the report of this
// process goes to "<folder>/crash-<pid>.report". False when the folder cannot be used.
bool install(const QString& folder, const QString& buildVersion);
// Re-reads the loaded objects (after libraries were opened at run time).
void refreshModules();
// The current module table, as the handler would write it.
std::vector<CrashModule> modules();

// Reports left by earlier processes, oldest first; this process's own file is never listed.
QStringList pendingReports(const QString& folder);
std::optional<CrashReport> read(const QString& path);

}  // namespace CrashHandler

// Samples another thread's return addresses from outside it (for a stalled main thread): a signal
// makes the thread record its own stack into static storage, which the caller then reads.
namespace ThreadSampler {
// Call on the thread to be sampled later (the main thread). False when no signal is free.
bool install();
// Innermost first; empty when the thread did not answer within `timeoutMs`.
std::vector<std::uint64_t> sampleInstalledThread(int timeoutMs = 200);
}  // namespace ThreadSampler

}  // namespace platform::diagnostics
