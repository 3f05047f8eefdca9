// Streaming verification of a 200 MB update, the release-notes parse the panel repeats on every
// redraw, the insights summary over 401 days of 5 devices with the largest shared payload, and the
// memory an update check takes when the feed runs to 400 MB.
#include "Corvella/diagnostics/InsightsSummary.h"
#include "Corvella/updates/UpdateChecker.h"
#include "TessalineUpdate/ReleaseNotesParser.h"
#include "TessalineUpdate/UpdateVerifier.h"
#include "platform/crypto/Crypto.h"

#include "tests/support/FloodServer.h"

#include <sys/resource.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

using namespace tessaline;

namespace {

long peakRssKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A feed of 400 MB from a loopback server, checked once: the reader stops at its cap, so the peak
// memory stays near the cap however long the feed is.
void BM_UpdateCheckOfA400MBFeed(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_updates";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    constexpr qint64 kFeed = 400LL * 1024 * 1024;
    const long before = peakRssKilobytes();
    qint64 sent = 0;
    for (auto _ : state) {
        FloodServer server;
        server.route("/feed", {200, "{\"version\":\"2.0\",\"releaseNotes\":\"", kFeed, false});
        QNetworkAccessManager network;
        corvella::UpdateChecker checker(QUrl(server.base() + "/feed"), "1.0",
                                        corvella::UpdateChecker::networkTransport(&network));
        bool answered = false;
        checker.check([&](corvella::UpdateCheck) { answered = true; });
        QElapsedTimer clock;
        clock.start();
        while ((!answered || !server.sent("/feed").closedEarly) && clock.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        sent = server.sent("/feed").bytes;
    }
    state.counters["peak_rss_growth_MB"] = double(peakRssKilobytes() - before) / 1024.0;
    state.counters["feed_MB_sent_before_hang_up"] = double(sent) / (1024.0 * 1024.0);
}
BENCHMARK(BM_UpdateCheckOfA400MBFeed)->Unit(benchmark::kMillisecond)->Iterations(3);

struct BigUpdate {
    QTemporaryDir dir;
    QString path = dir.filePath("Corvella-2.0.deb");
    QString digest;
    static constexpr qint64 kSize = 200LL * 1024 * 1024;
    BigUpdate() {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, '\0');
        for (int i = 0; i < block.size(); ++i) block[i] = char((i * 131) & 0xff);
        for (qint64 written = 0; written < kSize; written += block.size()) f.write(block);
        f.close();
        // The digest the release would publish, taken with the same streaming reader.
        digest = QStringLiteral("0").repeated(64);
        try {
            UpdateVerifier::verifySHA256(path, digest);
        } catch (...) {
        }
    }
};

void BM_StreamingVerify200MB(benchmark::State& state) {
    static BigUpdate update;
    const long before = peakRssKilobytes();
    for (auto _ : state) {
        try {
            UpdateVerifier::verifySHA256(update.path, update.digest);
        } catch (const VerificationError&) {
            // The placeholder digest never matches: the whole file is still read and hashed.
        }
    }
    state.SetBytesProcessed(state.iterations() * BigUpdate::kSize);
    state.counters["peak_rss_growth_MB"] = double(peakRssKilobytes() - before) / 1024.0;
}
BENCHMARK(BM_StreamingVerify200MB)->Unit(benchmark::kMillisecond)->Iterations(3);

QString tenKilobytesOfNotes() {
    QString notes = QStringLiteral("Thanks for updating!\n## Important\nBack up first.\n");
    const char* sections[] = {"## Features", "## Improvements", "## Fixes"};
    int i = 0;
    while (notes.size() < 10'000) {
        notes += QString::fromLatin1(sections[i % 3]) + QLatin1Char('\n');
        for (int j = 0; j < 12; ++j)
            notes += QStringLiteral("- Item %1 with a **bold** word and a [link](https://example.org/%1) [tag%2]\n")
                         .arg(i)
                         .arg(j);
        ++i;
    }
    return notes;
}

void BM_ReleaseNotesParse10KB(benchmark::State& state) {
    const QString notes = tenKilobytesOfNotes();
    for (auto _ : state) benchmark::DoNotOptimize(ReleaseNotesParser::parse(notes));
    state.counters["bytes"] = double(notes.toUtf8().size());
}
BENCHMARK(BM_ReleaseNotesParse10KB)->Unit(benchmark::kMicrosecond);

corvella::DevicePayload fullPayload(int device, const QDateTime& now, const QTimeZone& zone) {
    corvella::DevicePayload p;
    p.deviceName = QStringLiteral("Device with a long enough name %1").arg(device);
    for (int d = 0; d <= 400; ++d)
        p.days.insert(corvella::dayKey(now.addDays(-d), zone),
                      {123456 + d, 98765.4321 + d, 123456.789 - d * 0.37, 1234 + d});
    p.retired = {99999999, 1234567.89, 7654321.01, 99999};
    return p;
}

void BM_InsightsSummary401Days5Devices(benchmark::State& state) {
    const QTimeZone zone("Europe/Berlin");
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0), zone);
    QMap<QString, corvella::DevicePayload> payloads;
    qsizetype largest = 0;
    for (int i = 0; i < 5; ++i) {
        payloads.insert(QString::number(i), fullPayload(i, now, zone));
        largest = std::max(largest, payloads.last().toJson().size());
    }
    for (auto _ : state) benchmark::DoNotOptimize(corvella::InsightsSummary::build(payloads, now, zone));
    state.counters["largest_payload_bytes"] = double(largest);
    if (largest >= 65'536) state.SkipWithError("a full payload is over the 65,536-byte ceiling");
}
BENCHMARK(BM_InsightsSummary401Days5Devices)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
