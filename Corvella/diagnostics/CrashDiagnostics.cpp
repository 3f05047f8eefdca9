#include "Corvella/diagnostics/CrashDiagnostics.h"

#include "Corvella/diagnostics/DiagnosticsArchive.h"
#include "Corvella/diagnostics/MainThreadWatchdog.h"
#include "TessalineErrors/MetricKitReporter.h"
#include "TessalineErrors/StackCapture.h"
#include "TessalineUtils/BundleInfo.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"

#include <QTimeZone>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <cstring>

CORVELLA_LOG(lcCrashDiagnostics, "CrashDiagnostics")

namespace corvella {

using platform::diagnostics::CrashReport;

QString CrashDiagnostics::reportFolder() {
    return tessaline::Paths::dataFolder() + QStringLiteral("/Crash Reports");
}

QByteArray CrashDiagnostics::callStackTree(const CrashReport& report) {
    // Innermost first in the report; the tree nests from the outermost caller down.
    std::optional<QJsonObject> inner;
    for (std::uint64_t address : report.frames) {
        QJsonObject frame{{QStringLiteral("address"), qint64(address)}, {QStringLiteral("sampleCount"), 1}};
        if (const auto* module = report.moduleFor(address)) {
            frame.insert(QStringLiteral("binaryName"), QFileInfo(module->path).fileName());
            if (!module->buildID.isEmpty())
                frame.insert(QStringLiteral("binaryUUID"), tessaline::StackCapture::buildIDText(module->buildID));
            frame.insert(QStringLiteral("offsetIntoBinaryTextSegment"), qint64(address - module->base));
        }
        if (inner) frame.insert(QStringLiteral("subFrames"), QJsonArray{*inner});
        inner = frame;
    }
    QJsonArray roots;
    if (inner) roots.append(*inner);
    const QJsonObject thread{{QStringLiteral("threadAttributed"), true},
                             {QStringLiteral("callStackRootFrames"), roots}};
    return QJsonDocument(QJsonObject{{QStringLiteral("callStacks"), QJsonArray{thread}}})
        .toJson(QJsonDocument::Compact);
}

tessaline::DiagnosticPayload CrashDiagnostics::payload(const CrashReport& report) {
    tessaline::DiagnosticPayload p;
    p.timeStampEnd = QDateTime::fromSecsSinceEpoch(report.time, QTimeZone::utc());
    p.timeStampBegin = p.timeStampEnd;
    tessaline::DiagnosticPayload::Crash crash;
    crash.callStackTree = callStackTree(report);
    crash.buildVersion = report.buildVersion;
    crash.signal = report.signal;
    const char* name = sigabbrev_np(report.signal);
    crash.terminationReason =
        QStringLiteral("signal %1 (SIG%2)").arg(report.signal).arg(QLatin1String(name ? name : "?"));
    p.crashes << crash;
    return p;
}

QList<tessaline::DiagnosticPayload> CrashDiagnostics::collect(const QString& folder) {
    QList<tessaline::DiagnosticPayload> out;
    for (const QString& file : platform::diagnostics::CrashHandler::pendingReports(folder)) {
        if (auto report = platform::diagnostics::CrashHandler::read(file)) {
            out << payload(*report);
            // The report itself goes: the run that reads it says in its own log that one came before.
            qCWarning(lcCrashDiagnostics, "an earlier run crashed with %s at %s; its report goes to the archive",
                      qUtf8Printable(*out.last().crashes.first().terminationReason),
                      qUtf8Printable(out.last().timeStampEnd.toString(Qt::ISODate)));
        }
        QFile::remove(file);
    }
    return out;
}

tessaline::DiagnosticPayload CrashDiagnostics::hangPayload(
    const std::vector<std::uint64_t>& frames, const std::vector<platform::diagnostics::CrashModule>& modules,
    double seconds, const QString& buildVersion, const QDateTime& end) {
    CrashReport sampled;
    sampled.frames = frames;
    sampled.modules = modules;
    tessaline::DiagnosticPayload p;
    p.timeStampEnd = end;
    p.timeStampBegin = end.addMSecs(qint64(-seconds * 1000));
    p.hangs << tessaline::DiagnosticPayload::Hang{callStackTree(sampled), buildVersion, seconds};
    return p;
}

DiagnosticsLaunch& DiagnosticsLaunch::shared() {
    static DiagnosticsLaunch launch;
    return launch;
}

namespace {
QString diagnosticsBuildVersion() {
    return tessaline::BundleInfo::main().string(QStringLiteral("CFBundleVersion")).value_or(QString());
}
}  // namespace

void DiagnosticsLaunch::startArchive() {
    const QString folder = CrashDiagnostics::reportFolder();
    pending_ = CrashDiagnostics::collect(folder);
    if (!pending_.isEmpty()) DiagnosticsArchive::shared().didReceive(pending_);
    platform::diagnostics::CrashHandler::install(folder, diagnosticsBuildVersion());
}

void DiagnosticsLaunch::startReporter() {
    if (!pending_.isEmpty()) tessaline::MetricKitReporter::shared().didReceive(pending_);
    pending_.clear();
}

void DiagnosticsLaunch::watchHangs(MainThreadWatchdog& watchdog) {
    if (!platform::diagnostics::ThreadSampler::install()) return;
    watchdog.setHangHooks({.noticed =
                               [this] {
                                   auto frames = platform::diagnostics::ThreadSampler::sampleInstalledThread();
                                   std::lock_guard lock(sampleMutex_);
                                   sample_ = std::move(frames);
                               },
                           .ended =
                               [this](tessaline::Duration stalled) {
                                   std::vector<std::uint64_t> frames;
                                   {
                                       std::lock_guard lock(sampleMutex_);
                                       frames = std::exchange(sample_, {});
                                   }
                                   const double seconds = std::chrono::duration<double>(stalled).count();
                                   const QList<tessaline::DiagnosticPayload> payloads{CrashDiagnostics::hangPayload(
                                       frames, platform::diagnostics::CrashHandler::modules(), seconds,
                                       diagnosticsBuildVersion(), QDateTime::currentDateTimeUtc())};
                                   DiagnosticsArchive::shared().didReceive(payloads);
                                   tessaline::MetricKitReporter::shared().didReceive(payloads);
                               }});
}

}  // namespace corvella
