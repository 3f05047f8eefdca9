#include "TessalineErrors/MetricKitReporter.h"
#include "TessalineErrors/MetricKitStack.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QTimeZone>
#include <QJsonDocument>
#include <QJsonObject>

using namespace tessaline;
namespace MKS = tessaline::MetricKitStack;

namespace {

QJsonObject frame(const char* binary, qint64 offset, qint64 samples = 0, QJsonArray sub = {}, const char* uuid = "U") {
    QJsonObject f{{"binaryName", binary},
                  {"binaryUUID", uuid},
                  {"address", 0x10000 + offset},
                  {"offsetIntoBinaryTextSegment", offset},
                  {"sampleCount", samples}};
    if (!sub.isEmpty()) f.insert("subFrames", sub);
    return f;
}

QByteArray tree(QJsonArray threads) {
    return QJsonDocument(QJsonObject{{"callStacks", threads}}).toJson(QJsonDocument::Compact);
}

QJsonObject thread(QJsonArray roots, std::optional<bool> attributed = std::nullopt) {
    QJsonObject t{{"callStackRootFrames", roots}};
    if (attributed) t.insert("threadAttributed", *attributed);
    return t;
}

// A chain of `n` frames of "App" with offsets 1..n, the first the root.
QJsonObject chain(int n, int from = 1) {
    QJsonObject f = frame(from == n ? "App" : (from % 2 ? "App" : "Lib"), from, 1);
    if (from < n) f.insert("subFrames", QJsonArray{chain(n, from + 1)});
    return f;
}

}  // namespace

TEST(MetricKitStackTest, PathsThroughTheTree) {
    // The only thread, not attributed: its first-child chain.
    const auto single = tree({thread({frame("A", 1, 0, {frame("B", 2), frame("C", 3)})})});
    const MKS::Path path = MKS::attributedPath(single, 200);
    ASSERT_EQ(path.size(), 2);
    EXPECT_EQ(path[1].binary, QString("B"));
    EXPECT_TRUE(MKS::attributedPath(single, 0).isEmpty());
    EXPECT_TRUE(MKS::attributedPath("not json", 10).isEmpty());

    // Heaviest sibling wins, the first among equals; a nameless pick ends the path.
    const QJsonArray heavier{frame("five", 1, 5), frame("nine", 2, 9, {frame("x", 3, 1)})};
    EXPECT_EQ(MKS::hotPath(heavier).first().binary, QString("nine"));
    const QJsonArray equal{frame("first", 1, 9), frame("second", 2, 9)};
    EXPECT_EQ(MKS::hotPath(equal).first().binary, QString("first"));
    QJsonObject nameless = frame("x", 1, 9);
    nameless.remove("binaryName");
    EXPECT_EQ(MKS::hotPath({frame("root", 0, 1, {nameless})}).size(), 1);

    const auto odd = MKS::Frame::fromJson(QJsonObject{{"address", -4}});
    EXPECT_EQ(odd.address, 0u);
    EXPECT_EQ(odd.samples, 0);
}

TEST(MetricKitStackTest, HangAnalysisChoosesTheMainThread) {
    const QJsonObject worker = thread({frame("libsystem_pthread.dylib", 1, 1, {frame("Work", 2, 1)})}, true);
    const QJsonObject main = thread({frame("App", 1, 1, {frame("Main", 2, 1)})});
    auto byRoot = MKS::hangPath(tree({worker, main}));
    EXPECT_EQ(byRoot.source, MKS::HangSource::mainByRoot);
    EXPECT_EQ(byRoot.frames.last().binary, QString("Main"));
    ASSERT_TRUE(byRoot.blamedWorker);
    EXPECT_EQ(byRoot.blamedWorker->last().binary, QString("Work"));

    const QJsonObject otherWorker = thread({frame("libsystem_pthread.dylib", 1, 1)});
    auto blamed = MKS::hangPath(tree({otherWorker, worker}));
    EXPECT_EQ(blamed.source, MKS::HangSource::blamedWorker);
    EXPECT_FALSE(blamed.blamedWorker);
    EXPECT_EQ(MKS::hangPath(tree({otherWorker, otherWorker})).source, MKS::HangSource::allThreads);
    EXPECT_EQ(MKS::hangPath(tree({thread({frame("App", 1, 1)}, true)})).source, MKS::HangSource::attributed);

    QJsonObject nameless = frame("App", 1, 1);
    nameless.insert("binaryName", 7);
    EXPECT_EQ(MKS::hangPath(tree({thread({nameless})})).source, MKS::HangSource::allThreads);
    EXPECT_EQ(MKS::hangSourceText(MKS::HangSource::mainByRoot), "main by root");
}

TEST(MetricKitStackTest, DescribeAndStackCapture) {
    MKS::Path path;
    for (int i = 0; i < 45; ++i)
        path << MKS::Frame{i < 2 ? QString("App") : QString("Lib"), "U", 0x1000u + i, 7982u + i, 12};
    const QStringList lines = MKS::describe(path, QString("App"), 40).split('\n');
    ASSERT_EQ(lines.size(), 43);
    EXPECT_EQ(lines[0], "Lib+0x1f5a (12)");
    EXPECT_EQ(lines[40], "... app frames below the cut:");
    EXPECT_EQ(lines[41], "App+0x1f2f (12)");
    EXPECT_EQ(MKS::describe(path, QString("Nobody"), 40).split('\n').size(), 40);
    EXPECT_EQ(MKS::describe({}, std::nullopt, 40), "");

    MKS::Path longPath;
    for (int i = 0; i < 250; ++i) longPath << MKS::Frame{QString("App"), "ID", 5000u + i, 100u + i, 1};
    longPath << MKS::Frame{QString("App"), "ID", 10000, 4000, 1} << MKS::Frame{QString("Low"), "L", 3, 9, 1};
    const StackCapture capture = MKS::stackCapture(longPath, QString("App"));
    ASSERT_EQ(capture.frames.size(), 200u);
    EXPECT_TRUE(capture.frames.front().inApp);
    EXPECT_EQ(capture.frames.back().address, 3u) << "a frame below its offset still counts";
    ASSERT_EQ(capture.images.size(), 1u) << "an address below its offset adds no image";
    EXPECT_EQ(capture.images[0].size, 4001u);
    EXPECT_EQ(capture.images[0].loadAddress, 6000u);
}

TEST(MetricKitReporterTest, ReportsFromCrashesAndHangs) {
    QList<ErrorReporter::EnvelopeRequest> sent;
    ErrorReporter errors([&](ErrorReporter::EnvelopeRequest r) { sent << r; }, QString("https://k@errors.example/1"),
                         std::nullopt, BundleInfo());
    MetricKitReporter reporter(errors, QString("App"));

    DiagnosticPayload payload;
    payload.timeStampBegin = QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc());
    payload.timeStampEnd = QDateTime(QDate(2026, 3, 2), QTime(8, 0), QTimeZone::utc());
    QJsonObject nameless = frame("x", 0x1a2f0);
    nameless.remove("binaryName");
    QJsonObject root = chain(250);
    payload.crashes << DiagnosticPayload::Crash{tree({thread({root}, true)}),
                                                "42",
                                                std::nullopt,
                                                std::nullopt,
                                                11,
                                                QString("signal 11 at /home/me/secret.txt")};
    payload.crashes << DiagnosticPayload::Crash{tree({thread({nameless})}), "43", {}, {}, {}, {}};
    payload.hangs << DiagnosticPayload::Hang{tree({thread({frame("App", 5, 3)}, true)}), "44", 3.44};

    const auto reports = reporter.reports(payload);
    ASSERT_EQ(reports.size(), 3);
    const auto& crash = reports[0];
    EXPECT_EQ(crash.surface, "metrickit.crash");
    EXPECT_EQ(crash.data["build"], "42") << "the first crash labels every report";
    EXPECT_EQ(reports[2].data["build"], "42");
    EXPECT_EQ(crash.data["window"], "2026-03-01T08:00:00Z/2026-03-02T08:00:00Z");
    EXPECT_EQ(crash.data["signal"], "11");
    EXPECT_EQ(crash.data["terminationReason"], "signal 11 at <path>");
    // A stack deeper than what is kept loses its outermost callers, never the crashing frame.
    const QStringList crashedThread = crash.data["crashedThread"].split('\n');
    EXPECT_EQ(crashedThread.size(), 40);
    EXPECT_EQ(crashedThread.first(), "App+0xfa") << "the crashing frame first";
    EXPECT_EQ(crashedThread.last(), "App+0xd3");
    EXPECT_EQ(crash.stack.frames.size(), 200u);
    EXPECT_EQ(crash.stack.frames.front().address, 0x10000u + 250) << "reversed: the crashing frame first";
    EXPECT_EQ(crash.stack.frames.back().address, 0x10000u + 51);
    EXPECT_EQ(crash.tree.filename, "callStackTree.json");

    EXPECT_EQ(reports[1].error.what(), std::string("MetricKitCrash: no termination reason"));
    EXPECT_FALSE(reports[1].data.contains("terminationReason"));
    EXPECT_EQ(reports[1].data["crashedThread"], "?+0x1a2f0");

    EXPECT_EQ(reports[2].data["hangSeconds"], "3.4");
    EXPECT_EQ(reports[2].data["thread"], "attributed");
    EXPECT_EQ(reports[2].error.what(), std::string("MetricKitHang: main thread hung 3.4s"));
    EXPECT_EQ(MetricKitReporter::secondsText(1234.56), "1234.6");
    EXPECT_EQ(MetricKitReporter::secondsText(2), "2.0");

    // Three payloads of five crashes: ten reports, the third payload's dropped.
    DiagnosticPayload five;
    for (int i = 0; i < 5; ++i)
        five.crashes << DiagnosticPayload::Crash{tree({thread({frame("App", i)})}), "1", {}, {}, {}, {}};
    reporter.didReceive({five, five, five});
    EXPECT_EQ(sent.size(), 10);
    EXPECT_TRUE(sent[0].body.contains("callStackTree.json"));

    ErrorReporter off([&](ErrorReporter::EnvelopeRequest r) { sent << r; }, QString(), std::nullopt, BundleInfo());
    MetricKitReporter quiet(off);
    quiet.didReceive({five});
    EXPECT_EQ(sent.size(), 10) << "no destination, nothing filed";
}
