#include "Corvella/diagnostics/CrashDiagnostics.h"
#include "Corvella/diagnostics/DiagnosticsArchive.h"
#include "TessalineErrors/MetricKitReporter.h"
#include "TessalineErrors/MetricKitStack.h"
#include "TessalineErrors/StackCapture.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace corvella;

TEST(DiagnosticsE2E, ACrashLeavesAReportThatTheNextLaunchArchivesWithBuildIds) {
    QTemporaryDir dir;
    const QString reports = dir.filePath("Crash Reports");
    QProcess crasher;
    crasher.start(QStringLiteral(CORVELLA_CRASHER), {reports});
    ASSERT_TRUE(crasher.waitForFinished(30'000));
    EXPECT_EQ(crasher.exitStatus(), QProcess::CrashExit);
    const QByteArray buildID = QByteArray::fromHex(crasher.readAllStandardOutput().trimmed());
    ASSERT_FALSE(buildID.isEmpty()) << "the test program carries a build id";

    const QStringList pending = platform::diagnostics::CrashHandler::pendingReports(reports);
    ASSERT_EQ(pending.size(), 1);
    const auto report = platform::diagnostics::CrashHandler::read(pending.first());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->signal, SIGSEGV);
    EXPECT_EQ(report->buildVersion, "77");

    // The next launch: the report becomes a payload, goes to the archive and is removed, and its log says so.
    static QStringList logged;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
            logged << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
        });
    const auto payloads = CrashDiagnostics::collect(reports);
    qInstallMessageHandler(previous);
    ASSERT_EQ(payloads.size(), 1);
    EXPECT_GE(logged.indexOf(QRegularExpression(QStringLiteral(
                  "^com.corvella.CrashDiagnostics: an earlier run crashed with signal 11 \\(SIGSEGV\\) at "
                  "\\d{4}-\\d\\d-\\d\\dT.+; its report goes to the archive$"))),
              0)
        << logged.join(u'\n').toStdString();
    EXPECT_TRUE(platform::diagnostics::CrashHandler::pendingReports(reports).isEmpty());
    DiagnosticsArchive archive(dir.filePath("Diagnostics"));
    archive.didReceive(payloads);
    EXPECT_EQ(QDir(archive.folder()).entryList({"*.json"}, QDir::Files | QDir::CaseSensitive).size(), 1);

    const auto& crash = payloads.first().crashes.first();
    EXPECT_EQ(crash.terminationReason, QString("signal 11 (SIGSEGV)"));
    const auto path = tessaline::MetricKitStack::attributedPath(crash.callStackTree, 200);
    ASSERT_FALSE(path.isEmpty());
    const QString expected = tessaline::StackCapture::buildIDText(buildID);
    bool sawFault = false;
    for (const auto& frame : path)
        if (frame.binary == QString("diagnostics_crasher")) {
            EXPECT_EQ(frame.uuid, expected);
            sawFault = true;
        }
    EXPECT_TRUE(sawFault) << "the crashing program's own frames are named with its build id";
    EXPECT_EQ(path.last().binary, QString("diagnostics_crasher")) << "the crash is the leaf";

    QList<tessaline::ErrorReporter::EnvelopeRequest> sent;
    tessaline::ErrorReporter errors([&](auto r) { sent << r; }, QString("https://k@errors.example/1"), std::nullopt,
                                    tessaline::BundleInfo());
    tessaline::MetricKitReporter(errors, QString("diagnostics_crasher")).didReceive(payloads);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].body.contains(expected.toUtf8())) << "the envelope's images carry the build id";
}
