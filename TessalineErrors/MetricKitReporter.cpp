#include "TessalineErrors/MetricKitReporter.h"

#include "TessalineErrors/MetricKitStack.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

namespace tessaline {

MetricKitReporter::MetricKitReporter(ErrorReporter& reporter, std::optional<QString> executableName)
    : reporter_(reporter), executableName_(std::move(executableName)) {}

MetricKitReporter& MetricKitReporter::shared() {
    static MetricKitReporter instance(ErrorReporter::shared(),
                                      QCoreApplication::instance()
                                          ? std::optional(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                                          : std::nullopt);
    return instance;
}

QString MetricKitReporter::secondsText(double seconds) {
    return QLocale::c().toString(seconds, 'f', 1);
}

QString MetricKitReporter::windowText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODate);
}

void MetricKitReporter::didReceive(const QList<DiagnosticPayload>& payloads) {
    if (!isStarted()) return;
    QList<Report> all;
    for (const DiagnosticPayload& p : payloads) all << reports(p);
    for (const Report& r : all.mid(0, kReportsPerDelivery))
        reporter_.capture(r.error, r.surface, r.data, r.stack, r.tree);
}

QList<MetricKitReporter::Report> MetricKitReporter::reports(const DiagnosticPayload& payload) const {
    QString build;
    if (!payload.crashes.isEmpty())
        build = payload.crashes.first().buildVersion;
    else if (!payload.hangs.isEmpty())
        build = payload.hangs.first().buildVersion;
    const ErrorReporter::Data common{{QStringLiteral("build"), build},
                                     {QStringLiteral("window"), windowText(payload.timeStampBegin) + QLatin1Char('/') +
                                                                    windowText(payload.timeStampEnd)}};
    QList<Report> out;
    for (const auto& c : payload.crashes) out << crashReport(c, common);
    for (const auto& h : payload.hangs) out << hangReport(h, common);
    return out;
}

MetricKitReporter::Report MetricKitReporter::crashReport(const DiagnosticPayload::Crash& crash,
                                                         const ErrorReporter::Data& common) const {
    // The tree runs from the outermost caller in; the crashing frame is the innermost, so a deep stack
    // is cut at its outer end.
    const MetricKitStack::Path path = MetricKitStack::attributedPath(crash.callStackTree, 1000);
    const MetricKitStack::Path frames = path.mid(std::max<qsizetype>(0, path.size() - 200));
    ErrorReporter::Data data = common;
    if (crash.exceptionType) data.insert(QStringLiteral("exceptionType"), QString::number(*crash.exceptionType));
    if (crash.exceptionCode) data.insert(QStringLiteral("exceptionCode"), QString::number(*crash.exceptionCode));
    if (crash.signal) data.insert(QStringLiteral("signal"), QString::number(*crash.signal));
    // Crash texts can carry paths or user text: they pass through the same redaction as messages.
    if (crash.terminationReason)
        data.insert(QStringLiteral("terminationReason"), ErrorReporter::redact(*crash.terminationReason));
    // The innermost 40, the crashing frame first.
    QStringList lines;
    for (auto f = frames.rbegin(); f != frames.rend() && lines.size() < 40; ++f)
        lines << f->binary.value_or(QStringLiteral("?")) + QStringLiteral("+0x") + QString::number(f->offset, 16);
    data.insert(QStringLiteral("crashedThread"), lines.join(QLatin1Char('\n')));
    const QString summary = crash.terminationReason ? ErrorReporter::redact(*crash.terminationReason)
                                                    : QStringLiteral("no termination reason");
    MetricKitStack::Path reversed(frames.rbegin(), frames.rend());
    return {QStringLiteral("metrickit.crash"),
            DiagnosticError(QStringLiteral("MetricKitCrash"), summary),
            data,
            MetricKitStack::stackCapture(reversed, executableName_),
            {QStringLiteral("callStackTree.json"), QStringLiteral("application/json"), crash.callStackTree}};
}

MetricKitReporter::Report MetricKitReporter::hangReport(const DiagnosticPayload::Hang& hang,
                                                        const ErrorReporter::Data& common) const {
    const MetricKitStack::HangPath path = MetricKitStack::hangPath(hang.callStackTree);
    ErrorReporter::Data data = common;
    data.insert(QStringLiteral("hangSeconds"), secondsText(hang.seconds));
    data.insert(QStringLiteral("thread"), MetricKitStack::hangSourceText(path.source));
    data.insert(QStringLiteral("hotPath"), MetricKitStack::describe(path.frames, executableName_, 40));
    if (path.blamedWorker)
        data.insert(QStringLiteral("blamedWorkerPath"),
                    MetricKitStack::describe(*path.blamedWorker, executableName_, 40));
    return {QStringLiteral("metrickit.hang"),
            DiagnosticError(QStringLiteral("MetricKitHang"),
                            QStringLiteral("main thread hung ") + secondsText(hang.seconds) + QLatin1Char('s')),
            data,
            MetricKitStack::stackCapture(path.frames, executableName_),
            {QStringLiteral("callStackTree.json"), QStringLiteral("application/json"), hang.callStackTree}};
}

}  // namespace tessaline
