// A model server that sends more than it should, or stops half-way: the run ends at the bound with
// the right message, and nothing of the transfer stays behind.
#include "TessalineTranscription/ModelDownloads/JapaneseModelDownloader.h"
#include "TessalineTranscription/ModelDownloads/ModelDownloadManager.h"
#include "TessalineTranscription/ModelDownloads/ModelTransport.h"

#include "TarBuilder.h"
#include "support/FloodServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace tessaline;
using State = ModelDownloadManager::DownloadState;

namespace {

constexpr qint64 kFlood = qint64(2) << 30;  // far more than any test may hold or write

QString sha(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QByteArray manifestOf(const QString& name, const QByteArray& data) {
    const QJsonArray files{QJsonObject{{"name", name}, {"size", data.size()}, {"sha256", sha(data)}}};
    return QJsonDocument(QJsonObject{{"version", "4.0"}, {"totalSize", data.size()}, {"files", files}})
        .toJson(QJsonDocument::Compact);
}

class HostileModelServer : public ::testing::Test {
protected:
    std::unique_ptr<ModelDownloadManager> makeManager() {
        ModelDownloadConfiguration configuration(server.base(), QStringLiteral("v4"), store, nullptr);
        return std::make_unique<ModelDownloadManager>(
            configuration, ModelInstaller(root(), store, QStringLiteral("v4"), QStringLiteral("1 (1)")), clock);
    }
    QString root() const { return dir.filePath("Models"); }

    // One run to its end, moving the manual clock over every retry wait.
    State download() {
        auto manager = makeManager();
        EXPECT_TRUE(manager->startDownload(ModelDownloadManager::NetworkPolicy::userRequested));
        EXPECT_TRUE(testsupport::spinUntil([&] {
            if (clock.pendingTimers() > 0) clock.advance(std::chrono::seconds(8));
            return !manager->isDownloading();
        }));
        return manager->state();
    }
    // What the run left under the models folder: files and their bytes.
    std::pair<QStringList, qint64> leftovers() const {
        QStringList names;
        qint64 bytes = 0;
        QDirIterator it(root(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (it.fileName() == "download.version") continue;
            names << QDir(root()).relativeFilePath(it.filePath());
            bytes += it.fileInfo().size();
        }
        return {names, bytes};
    }

    FloodServer server;
    QTemporaryDir dir;
    ManualClock clock;
    std::shared_ptr<InMemoryModelInstallStore> store = std::make_shared<InMemoryModelInstallStore>();
};

}  // namespace

TEST_F(HostileModelServer, ARefusedRunStopsAtItsBoundAndLeavesNothing) {
    const QByteArray vocabulary(143, 'v');
    const QByteArray linked = TarBuilder().folder("Net.mlmodelc/").entry("Net.mlmodelc/model", '2').end().gz();
    struct Case {
        const char* what;
        QByteArray manifest;
        FloodServer::Route manifestRoute;
        QByteArray filePath;
        FloodServer::Route fileRoute;
        QString message;
        bool flooded;
        QStringList kept = {};  // a piece a later run continues, never longer than the file
    };
    const Case cases[] = {
        {"a file longer than its manifest, length announced",
         manifestOf("vocab.bin", vocabulary),
         {},
         "/4.0/vocab.bin",
         {200, vocabulary, kFlood},
         "Checksum verification failed for vocab.bin",
         true},
        {"a file longer than its manifest, no length",
         manifestOf("vocab.bin", vocabulary),
         {},
         "/4.0/vocab.bin",
         {200, vocabulary, kFlood, false},
         "Checksum verification failed for vocab.bin",
         true},
        {"a manifest past its cap, length announced",
         {},
         {200, "{", kFlood},
         {},
         {},
         "The model manifest is not usable: it is larger than 4 MB",
         true},
        {"a manifest past its cap, no length",
         {},
         {200, "{", kFlood, false},
         {},
         {},
         "The model manifest is not usable: it is larger than 4 MB",
         true},
        {"an archive holding a link",
         manifestOf("Net.mlmodelc.tar.gz", linked),
         {},
         "/4.0/Net.mlmodelc.tar.gz",
         {200, linked},
         "Failed to extract: The archive contains an entry type this reader does not unpack (symbolic link).",
         false},
        {"a file cut off half-way",
         manifestOf("vocab.bin", vocabulary),
         {},
         "/4.0/vocab.bin",
         {200, vocabulary, 0, true, 70},
         "The transfer from the model server was cut off: ",
         false,
         {".transfers/" + sha(vocabulary) + ".part"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FloodServer::Route manifest = c.manifestRoute;
        if (!c.manifest.isEmpty()) manifest.body = c.manifest;
        server.route("/v4/metadata.json", manifest);
        if (!c.filePath.isEmpty()) server.route(c.filePath, c.fileRoute);
        const State state = download();
        EXPECT_EQ(state.kind, State::Kind::failed);
        EXPECT_TRUE(state.message.startsWith(c.message)) << state.message.toStdString();
        const QByteArray flooded = c.filePath.isEmpty() ? QByteArray("/v4/metadata.json") : c.filePath;
        if (c.flooded) {
            // The client hung up long before the server was done: the rest never travelled.
            EXPECT_TRUE(testsupport::spinUntil([&] { return server.sent(flooded).closedEarly; }));
            EXPECT_LT(server.sent(flooded).bytes, kFlood / 16);
        }
        // Not a byte past what the manifest allows reached the disk, and no piece of the transfer stayed.
        const auto [names, bytes] = leftovers();
        EXPECT_EQ(names, c.kept);
        EXPECT_LE(bytes, c.kept.isEmpty() ? 0 : vocabulary.size());
        QDir(root()).removeRecursively();
    }
}

TEST_F(HostileModelServer, TheTransportNeverWritesPastTheGivenSize) {
    // With the manifest's size the body stops at the bound; a resumed piece already past it starts over.
    const QByteArray body(1000, 'b');
    server.route("/file", {200, body, kFlood, false});
    ModelTransport transport;
    const QString path = dir.filePath("piece");
    for (const qint64 present : {qint64(0), qint64(1500)}) {
        QFile piece(path);
        piece.open(QIODevice::WriteOnly | QIODevice::Truncate);
        piece.write(QByteArray(present, 'o'));
        piece.close();
        try {
            testsupport::await(transport.download(QUrl(server.base() + "/file"), path, {}, nullptr, {}, 1000));
            ADD_FAILURE() << "no error";
        } catch (const BodyTooLargeError& error) {
            EXPECT_EQ(error.limit(), 1000);
            EXPECT_FALSE(error.isTransient());
        }
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(transport.requestLog().last(), "GET /file") << "never continued from a piece past the size";
    }
    // Exactly the size is a whole file.
    server.route("/exact", {200, body});
    testsupport::await(transport.download(QUrl(server.base() + "/exact"), path, {}, nullptr, {}, 1000));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), body);
}

TEST_F(HostileModelServer, AServerThatTricklesIsGivenUpAtTheDeadline) {
    // One byte every 20 ms never trips the quiet-spell timeout; the rate and the manifest's deadline end it.
    server.route("/manifest",
                 {.status = 200, .body = "{", .floodBytes = 1 << 20, .trickle = std::chrono::milliseconds(20)});
    server.route("/file", {.status = 200, .floodBytes = kFlood, .trickle = std::chrono::milliseconds(20)});
    ModelTransport transport;
    transport.setManifestDeadline(std::chrono::milliseconds(400));
    SessionConfiguration session;
    session.minimumBytes = 1024;
    session.rateWindow = std::chrono::milliseconds(400);
    const QString path = dir.filePath("piece");
    struct Case {
        const char* what;
        std::function<QCoro::Task<>()> run;
        QByteArray route;
        QString message;
    };
    const Case cases[] = {
        {"the manifest",
         [&]() -> QCoro::Task<> {
             auto got = transport.get(QUrl(server.base() + "/manifest"), std::chrono::seconds(60));
             co_await std::move(got);
         },
         "/manifest", "The model server was too slow: no complete answer within 0.4 s."},
        {"a model file",
         [&]() -> QCoro::Task<> {
             auto got = transport.download(QUrl(server.base() + "/file"), path, session, nullptr, {});
             co_await std::move(got);
         },
         "/file", "The model server was too slow: less than 1024 bytes in 0.4 s."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer took;
        took.start();
        try {
            testsupport::await(c.run());
            ADD_FAILURE() << "no error";
        } catch (const TransferError& error) {
            EXPECT_EQ(error.message(), c.message);
            EXPECT_TRUE(error.isTransient());
        }
        EXPECT_LT(took.elapsed(), 5000);
        EXPECT_TRUE(testsupport::spinUntil([&] { return server.sent(c.route).closedEarly; }));
    }
}

TEST_F(HostileModelServer, ASlowButSteadyServerIsGivenUpAtADeadlineScaledToTheFile) {
    // 50 bytes a second keeps above the rate floor for ever; a 2,000-byte file may take 0.3 s + 2 s.
    server.route("/file", {.status = 200, .floodBytes = 2000, .trickle = std::chrono::milliseconds(20)});
    ModelTransport transport;
    SessionConfiguration session;
    session.minimumBytes = 4;
    session.rateWindow = std::chrono::milliseconds(400);
    session.averageBytesPerSecond = 1000;
    session.deadlineGrace = std::chrono::milliseconds(300);
    std::vector<int64_t> progress;
    QElapsedTimer took;
    took.start();
    try {
        testsupport::await(transport.download(
            QUrl(server.base() + "/file"), dir.filePath("piece"), session,
            [&](int64_t received, int64_t) { progress.push_back(received); }, {}, int64_t(2000)));
        ADD_FAILURE() << "no error";
    } catch (const TransferError& error) {
        EXPECT_EQ(error.message(), "The model server was too slow: no complete answer within 2.3 s.");
        EXPECT_TRUE(error.isTransient());
    }
    EXPECT_GE(took.elapsed(), 2000);
    EXPECT_LT(took.elapsed(), 8000);
    // What came before the deadline was reported as it came.
    ASSERT_FALSE(progress.empty());
    EXPECT_GT(progress.back(), 20);
    EXPECT_TRUE(testsupport::spinUntil([&] { return server.sent("/file").closedEarly; }));
}

TEST_F(HostileModelServer, TheJapaneseModelStopsAtTheSameBounds) {
    using Code = JapaneseModelDownloader::DownloadErrorCode;
    const QByteArray vocabulary(143, 'v');
    const QByteArray manifest = manifestOf("vocab.json", vocabulary);
    struct Case {
        const char* what;
        FloodServer::Route manifestRoute;
        FloodServer::Route fileRoute;
        QByteArray flooded;
        Code code;
    };
    const Case cases[] = {
        {"a file longer than its manifest",
         {200, manifest},
         {200, vocabulary, kFlood, false},
         "/ja/vocab.json",
         Code::checksumMismatch},
        {"a manifest past its cap", {200, manifest, kFlood, false}, {}, "/ja/metadata.json", Code::manifestNotPinned},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.route("/ja/metadata.json", c.manifestRoute);
        server.route("/ja/vocab.json", c.fileRoute);
        JapaneseModelDownloader downloader(sha(manifest), ModelRegistry{server.base() + "/ja/"}, root());
        try {
            testsupport::await(downloader.ensureInstalled());
            ADD_FAILURE() << "no error";
        } catch (const JapaneseModelDownloader::DownloadError& e) {
            EXPECT_EQ(e.kind(), c.code);
        }
        EXPECT_TRUE(testsupport::spinUntil([&] { return server.sent(c.flooded).closedEarly; }));
        EXPECT_LT(server.sent(c.flooded).bytes, kFlood / 16);
        const auto [names, bytes] = leftovers();
        EXPECT_TRUE(names.isEmpty()) << names.join(", ").toStdString();
        QDir(root()).removeRecursively();
    }
}

TEST_F(HostileModelServer, ASlowDownloadCountsItsBytesLongBeforeAWholePercent) {
    // A megabyte at a few hundred bytes a second: the first percent is a minute away, the bytes move at once.
    const qint64 size = 1'000'000;
    // One file of `size` bytes whose digest nothing will match: the run never gets that far.
    const auto declaring = [&](const char* version, const char* name) {
        const QJsonArray files{QJsonObject{{"name", name}, {"size", size}, {"sha256", QString(64, 'a')}}};
        return QJsonDocument(QJsonObject{{"version", version}, {"totalSize", size}, {"files", files}})
            .toJson(QJsonDocument::Compact);
    };
    const QByteArray declared = declaring("4.0", "vocab.bin");
    server.route("/v4/metadata.json", {200, declared});
    server.route("/4.0/vocab.bin", {.status = 200, .floodBytes = size, .trickle = std::chrono::milliseconds(3)});
    auto manager = makeManager();
    std::vector<State> heard;
    manager->onStateChange = [&](const State& state) { heard.push_back(state); };
    ASSERT_TRUE(manager->startDownload(ModelDownloadManager::NetworkPolicy::userRequested));
    EXPECT_TRUE(testsupport::spinUntil([&] { return manager->amount().received >= 100; }));
    EXPECT_EQ(manager->amount().total, size);
    EXPECT_LT(manager->amount().received, size / 100);
    EXPECT_EQ(manager->state(), State::downloading(0));
    EXPECT_EQ(heard, std::vector<State>{State::downloading(0)});
    const int64_t earlier = manager->amount().received;
    EXPECT_TRUE(testsupport::spinUntil([&] { return manager->amount().received > earlier; }));
    manager->cancelDownload();
    EXPECT_EQ(manager->amount(), DownloadAmount{});

    // The Japanese model counts its bytes the same way while it installs.
    const QByteArray japaneseManifest = declaring("1", "vocab.json");
    server.route("/ja/metadata.json", {200, japaneseManifest});
    // (The server hangs up after 600 bytes, which ends the installation.)
    server.route("/ja/vocab.json",
                 {.status = 200, .floodBytes = size, .closeAfter = 600, .trickle = std::chrono::milliseconds(3)});
    JapaneseModelDownloader downloader(sha(japaneseManifest), ModelRegistry{server.base() + "/ja/"}, root());
    auto installing = downloader.ensureInstalled();
    EXPECT_TRUE(testsupport::spinUntil([&] { return downloader.amount().received >= 100; }));
    EXPECT_EQ(downloader.amount().total, size);
    EXPECT_FALSE(downloader.progress().has_value());
    EXPECT_ANY_THROW(testsupport::await(std::move(installing)));
    EXPECT_EQ(downloader.amount(), DownloadAmount{});
}

// A server that keeps trickling a model at a few hundred bytes a second (it would take days) is given up
// within a few minutes by the default bounds, whatever size the manifest declares: the rate floor's window
// passes well before the deadline scaled to the size.
TEST(ModelTransportBounds, ATrickleIsBelowTheDefaultRateFloor) {
    const SessionConfiguration session;
    for (const qint64 bytesPerSecond : {300, 1000, 2000}) {
        const qint64 inAWindow =
            bytesPerSecond * std::chrono::duration_cast<std::chrono::seconds>(session.rateWindow).count();
        EXPECT_LT(inAWindow, session.minimumBytes) << bytesPerSecond << " B/s";
    }
    EXPECT_LE(session.rateWindow, std::chrono::minutes(2));
}
