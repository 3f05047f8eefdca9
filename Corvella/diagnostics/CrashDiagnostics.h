#pragma once

#include "TessalineErrors/DiagnosticPayload.h"
#include "platform/diagnostics/CrashHandler.h"

#include <QList>
#include <QString>
#include <mutex>
#include <vector>

namespace corvella {

// Crash reports of earlier runs become diagnostic payloads at the next launch.
namespace CrashDiagnostics {

// "<data folder>/Crash Reports"
QString reportFolder();
// The call-stack tree of the crashed thread: outermost caller at the root, the crash at the leaf;
// each frame names its object and that object's build id.
QByteArray callStackTree(const platform::diagnostics::CrashReport& report);
tessaline::DiagnosticPayload payload(const platform::diagnostics::CrashReport& report);
// Reads and removes every pending report of `folder`; unreadable ones are removed too.
QList<tessaline::DiagnosticPayload> collect(const QString& folder);
// A stall of the main thread: its sampled stack (innermost first) and how long it lasted.
tessaline::DiagnosticPayload hangPayload(const std::vector<std::uint64_t>& frames,
                                         const std::vector<platform::diagnostics::CrashModule>& modules, double seconds,
                                         const QString& buildVersion, const QDateTime& end);

}  // namespace CrashDiagnostics

class MainThreadWatchdog;

// Launch step 4 as this build runs it: crash reports of earlier runs go to the archive and then to
// the reporter; this run gets the crash handler; the watchdog's hangs take the same road.
class DiagnosticsLaunch {
public:
    static DiagnosticsLaunch& shared();
    void startArchive();
    void startReporter();
    void watchHangs(MainThreadWatchdog& watchdog);

private:
    QList<tessaline::DiagnosticPayload> pending_;
    std::mutex sampleMutex_;
    std::vector<std::uint64_t> sample_;
};

}  // namespace corvella
