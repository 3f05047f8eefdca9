#include "FileInstallStore.h"
#include "ModelServer.h"

#include "TessalineTranscription/ASR/AsrManager.h"
#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineTranscription/ModelDownloads/JapaneseModelDownloader.h"
#include "TessalineTranscription/ModelDownloads/ModelDownloadManager.h"
#include "TessalineTranscription/ModelDownloads/ModelFiles.h"
#include "TessalineTranscription/ModelDownloads/ModelTransport.h"
#include "TessalineTranscription/ModelDownloads/ModelUpdateChecker.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>
#include <csignal>

using namespace tessaline;
using namespace modelserver;
using State = ModelDownloadManager::DownloadState;
namespace ml = platform::ml;

namespace {

const QString kModels = QStringLiteral(CORVELLA_ML_TEST_MODELS);

// Silence with a one-second tone per word (the tiny networks read a tone's band as a word).
std::vector<float> tones(double seconds, const std::vector<std::pair<QString, double>>& words) {
    const QJsonObject table = QJsonDocument::fromJson(readAll(kModels + "/tiny_tones.json")).object();
    std::vector<float> samples(size_t(seconds * 16000), 0.0f);
    for (const auto& [word, start] : words) {
        const double f = table.value(word).toDouble();
        for (size_t i = 0; i < 16000; ++i)
            samples[size_t(start * 16000) + i] = 0.3f * float(std::sin(2 * M_PI * f * double(i) / 16000.0));
    }
    return samples;
}

QString transcribe(const QString& folder) {
    AsrManager manager;
    manager.initialize(AsrModels::load(folder, ml::ComputeUnits::cpuOnly));
    return manager.transcribe(tones(6, {{"bravo", 0.5}, {"charlie", 3.0}}), {}, {}).text;
}

class ModelDownloadsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running());
        publishRelease(server, kModels);
        store = std::make_shared<FileInstallStore>(dir.filePath("store.ini"));
        manager = makeManager();
    }
    std::unique_ptr<ModelDownloadManager> makeManager() {
        ModelDownloadConfiguration configuration(server.base(), QStringLiteral("v4"), store,
                                                 [this](std::exception_ptr e, const QString& surface) {
                                                     reports << surface;
                                                     lastReported = e;
                                                 });
        auto made = std::make_unique<ModelDownloadManager>(
            configuration, ModelInstaller(modelsRoot(), store, QStringLiteral("v4"), QStringLiteral("1 (1)")), clock);
        SessionConfiguration session;
        session.stallTimeout = std::chrono::milliseconds(400);
        made->setSessionConfiguration(session);
        return made;
    }
    QString modelsRoot() const { return dir.filePath("Models"); }
    QString ultra() const { return QDir(modelsRoot()).filePath("parakeet-ultra-coreml"); }
    QString v3() const { return QDir(modelsRoot()).filePath("parakeet-tdt-0.6b-v3-coreml"); }

    // Runs one download to its end, moving the manual clock over every retry wait.
    State download(ModelDownloadManager::NetworkPolicy policy = ModelDownloadManager::NetworkPolicy::userRequested) {
        std::vector<State> seen;
        manager->onStateChange = [&](const State& s) { seen.push_back(s); };
        EXPECT_TRUE(manager->startDownload(policy));
        EXPECT_TRUE(testsupport::spinUntil([&] {
            if (clock.pendingTimers() > 0) clock.advance(std::chrono::seconds(4));
            return !manager->isDownloading();
        }));
        progress.clear();
        for (const auto& s : seen)
            if (s.kind == State::Kind::downloading) progress.push_back(s.progress);
        return manager->state();
    }

    ModelServer server;
    QTemporaryDir dir;
    ManualClock clock;
    std::shared_ptr<FileInstallStore> store;
    std::unique_ptr<ModelDownloadManager> manager;
    QStringList reports;
    std::exception_ptr lastReported;
    std::vector<double> progress;
};

}  // namespace

TEST_F(ModelDownloadsEndToEnd, CleanInstallLoadsInTheRecogniser) {
    EXPECT_EQ(manager->reconcileInstallState(), InstallReconciliation::notInstalled);
    EXPECT_EQ(download(), State::completed());
    EXPECT_EQ(store->installedVersion(), QString("4.0"));
    EXPECT_FALSE(store->downloadInProgress());
    EXPECT_TRUE(AsrModels::installationStatus(ultra()).isComplete());
    EXPECT_EQ(readAll(ultra() + "/manifest.json"), readAll(server.root() + "/v4/metadata.json"));
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // No leftovers of the transfer: no partial files, no unpacking folders, no transfer pieces.
    QDirIterator it(modelsRoot(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        EXPECT_FALSE(path.endsWith(".downloading") || path.endsWith(".extracting") || path.endsWith(".part"))
            << path.toStdString();
    }
    EXPECT_EQ(QFileInfo(modelsRoot() + "/.transfers").exists(), false);
    // The recogniser loads what was installed, vouched for by the installer's digest record, and hears the tones.
    EXPECT_EQ(transcribe(ultra()), "bravo charlie");
    EXPECT_EQ(manager->reconcileInstallState(), InstallReconciliation::installed);

    // A second run finds every component in place and fetches none of them.
    server.clearLog();
    EXPECT_EQ(download(), State::completed());
    EXPECT_EQ(server.requests(), QStringList{"/v4/metadata.json "});
}

TEST_F(ModelDownloadsEndToEnd, AKilledProcessResumesWithTheRecordedComponents) {
    // The last archive's transfer hangs half-way; the process is killed there.
    server.behave({{"/4.0/Preprocessor.mlmodelc.tar.gz", QJsonArray{"hang"}}});
    QProcess runner;
    runner.start(QStringLiteral(CORVELLA_MODEL_DOWNLOAD_RUNNER),
                 {modelsRoot(), server.base(), dir.filePath("store.ini")});
    const QString transfers = modelsRoot() + "/.transfers";
    ASSERT_TRUE(testsupport::spinUntil([&] {
        const auto pieces = QDir(transfers).entryInfoList({"*.part"}, QDir::Files);
        return server.count("Preprocessor.mlmodelc.tar.gz") == 1 && !pieces.isEmpty() && pieces.front().size() > 0;
    }));
    ::kill(pid_t(runner.processId()), SIGKILL);
    runner.waitForFinished();
    EXPECT_TRUE(store->downloadInProgress());

    server.clearLog();
    manager = makeManager();
    EXPECT_EQ(manager->reconcileInstallState(), InstallReconciliation::resumeInterruptedDownload);
    EXPECT_EQ(download(), State::completed());
    // Only the manifest and the rest of the interrupted archive travel again.
    const QStringList requests = server.requests();
    ASSERT_EQ(requests.size(), 2) << requests.join(" | ").toStdString();
    EXPECT_TRUE(requests[1].startsWith("/4.0/Preprocessor.mlmodelc.tar.gz bytes=")) << requests[1].toStdString();
    EXPECT_EQ(transcribe(ultra()), "bravo charlie");
}

TEST_F(ModelDownloadsEndToEnd, ACorruptPartFailsTheRunAndIsFetchedAgainByTheNext) {
    server.behave({{"/4.0/Encoder.mlmodelc.tar.gz.part1", QJsonArray{"corrupt"}}});
    EXPECT_EQ(download(), State::failed("Checksum verification failed for Encoder.mlmodelc.tar.gz.part1"));
    EXPECT_EQ(server.count("Encoder.mlmodelc.tar.gz.part1"), 1);  // a bad digest is not retried
    EXPECT_EQ(reports, QStringList{"voice.modelDownload"});
    // The failed run is over: nothing says a download is still under way.
    EXPECT_FALSE(store->downloadInProgress());
    EXPECT_EQ(download(), State::completed());
    EXPECT_EQ(server.count("Encoder.mlmodelc.tar.gz.part1"), 2);
    EXPECT_EQ(server.count(ModelNames::ASR::vocabularyFile), 1);  // finished before the failure, kept
}

TEST_F(ModelDownloadsEndToEnd, AModelFileThatFailsItsChecksumIsFetchedAgainWhenThereIsNoOlderModel) {
    ASSERT_EQ(download(), State::completed());
    // The encoder's bytes change on disk: every load refuses it.
    ASSERT_TRUE(QFile::resize(ultra() + "/Encoder.mlmodelc/coremldata.bin", 1000));
    std::exception_ptr failure;
    try {
        AsrModels::load(ultra(), ml::ComputeUnits::cpuOnly);
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    // No older model to fall back to: the damaged file goes, and the release counts as not downloaded.
    EXPECT_FALSE(manager->fallBackToV3(failure));
    EXPECT_FALSE(AsrModels::installationStatus(ultra()).isComplete());
    EXPECT_FALSE(AsrModels::activeRelease(modelsRoot()).has_value());
    EXPECT_EQ(manager->reconcileInstallState(), InstallReconciliation::notInstalled);

    // The offered download fetches the damaged component alone, and the recogniser loads again.
    server.clearLog();
    EXPECT_EQ(download(), State::completed());
    const QStringList requests = server.requests();
    // The manifest and the encoder's three parts.
    EXPECT_EQ(requests.size(), 4) << requests.join(" | ").toStdString();
    EXPECT_EQ(requests.filter("/4.0/Encoder.mlmodelc.tar.gz.part").size(), 3) << requests.join(" | ").toStdString();
    EXPECT_EQ(transcribe(ultra()), "bravo charlie");

    // Any other failure leaves the files alone.
    EXPECT_FALSE(manager->fallBackToV3(std::make_exception_ptr(AsrModelsError::loadingFailed("out of memory"))));
    EXPECT_TRUE(AsrModels::installationStatus(ultra()).isComplete());
}

TEST_F(ModelDownloadsEndToEnd, HttpErrorsAndStallsFollowTheRetryRules) {
    const QString vocabulary = "/4.0/" + ModelNames::ASR::vocabularyFile;
    // A 404 is a download failure with its status: not retried, not saved, not called a checksum failure.
    server.behave({{vocabulary, QJsonArray{"404"}}});
    EXPECT_EQ(download(), State::failed("Failed to download parakeet_vocab.json (HTTP 404)"));
    EXPECT_EQ(server.count(ModelNames::ASR::vocabularyFile), 1);
    EXPECT_FALSE(QFile::exists(ultra() + '/' + ModelNames::ASR::vocabularyFile));
    EXPECT_FALSE(QFile::exists(ultra() + '/' + ModelNames::ASR::vocabularyFile + ".downloading"));

    // 503 and 429 are transient: retried after the waits on the injected clock, then installed.
    server.clearLog();
    server.behave({{vocabulary, QJsonArray{"503", "429"}}, {"/4.0/Decoder.mlmodelc.tar.gz", QJsonArray{"hang"}}});
    EXPECT_EQ(download(), State::completed());
    EXPECT_EQ(server.count(ModelNames::ASR::vocabularyFile), 3);
    // The stalled reply is abandoned and the next attempt continues where the bytes stopped.
    const QStringList decoder = server.requests().filter("Decoder.mlmodelc.tar.gz");
    ASSERT_EQ(decoder.size(), 2);
    EXPECT_TRUE(decoder[1].contains("bytes=")) << decoder[1].toStdString();
    EXPECT_EQ(transcribe(ultra()), "bravo charlie");

    // Three transient failures in a row end the run with the last one, unreported.
    QDir(ultra()).removeRecursively();
    reports.clear();
    server.behave({{vocabulary, QJsonArray{"503", "503", "503"}}});
    const State state = download();
    EXPECT_EQ(state.kind, State::Kind::failed);
    EXPECT_EQ(state.message, "The model server answered HTTP 503");
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(ModelDownloadsEndToEnd, MigrationProofSwitchesAndAFailedProofKeepsV3) {
    EXPECT_EQ(download(), State::completed());
    // An earlier release beside it: the same networks as the v3 folder.
    QProcess::execute("/bin/cp", {"-r", ultra(), v3()});
    store->setInstalledVersion(std::nullopt);
    EXPECT_EQ(manager->reconcileInstallState(), InstallReconciliation::ultraUnproven);

    // A proof that fails keeps v3 in use, records and reports once.
    auto failingProof = []() -> QCoro::Task<> {
        AsrModels::load(QStringLiteral("/nonexistent"), ml::ComputeUnits::cpuOnly);
        co_return;
    };
    const auto kept = testsupport::await(manager->concludeMigration(failingProof));
    EXPECT_EQ(kept.kind, ModelDownloadManager::MigrationOutcome::Kind::keptV3);
    EXPECT_TRUE(kept.reason.startsWith("AsrModelsError(")) << kept.reason.toStdString();
    EXPECT_EQ(reports, QStringList{"voice.ultraMigration"});
    EXPECT_EQ(AsrModels::activeRelease(modelsRoot()), AsrModelVersion::v3);
    EXPECT_EQ(manager->reconcileInstallState(), InstallReconciliation::installed);
    EXPECT_FALSE(QFile::exists(modelsRoot() + "/ultra-attempt.marker"));
    EXPECT_EQ(transcribe(v3()), "bravo charlie");
    // The fallback answers false while v3 is already the active release.
    EXPECT_FALSE(manager->fallBackToV3(std::make_exception_ptr(std::runtime_error("load"))));

    // Once the record is gone, a proof that loads and decodes the Ultra release switches over.
    manager->clearInstallRecord();
    EXPECT_EQ(AsrModels::activeRelease(modelsRoot()), AsrModelVersion::ultra);
    // A failed load of the active Ultra release falls back to the complete v3 release.
    EXPECT_TRUE(manager->fallBackToV3(std::make_exception_ptr(std::runtime_error("load"))));
    EXPECT_EQ(AsrModels::activeRelease(modelsRoot()), AsrModelVersion::v3);
    manager->clearInstallRecord();

    QString heard;
    auto proof = [&]() -> QCoro::Task<> {
        heard = transcribe(ultra());
        co_return;
    };
    const auto switched = testsupport::await(manager->concludeMigration(proof));
    EXPECT_EQ(switched, ModelDownloadManager::MigrationOutcome::switched());
    EXPECT_EQ(heard, "bravo charlie");
    EXPECT_FALSE(QFile::exists(v3()));
    EXPECT_EQ(store->installedVersion(), QString("4.0"));
    EXPECT_EQ(manager->reconcileInstallState(), InstallReconciliation::installed);
}

TEST_F(ModelDownloadsEndToEnd, ANewVersionIsStagedBesideTheWorkingOne) {
    EXPECT_EQ(download(), State::completed());
    publishRelease(server, kModels, QStringLiteral("4.1"));
    // The new version's encoder never arrives: the working 4.0 release must stay whole.
    server.behave({{"/4.1/Encoder.mlmodelc.tar.gz.part2", QJsonArray{"404"}}});
    EXPECT_EQ(download().kind, State::Kind::failed);
    EXPECT_TRUE(AsrModels::installationStatus(ultra()).isComplete());
    EXPECT_EQ(ModelMetadata::decode(readAll(ultra() + "/manifest.json")).version, "4.0");
    EXPECT_EQ(transcribe(ultra()), "bravo charlie");

    EXPECT_EQ(download(), State::completed());
    EXPECT_EQ(ModelMetadata::decode(readAll(ultra() + "/manifest.json")).version, "4.1");
    EXPECT_EQ(store->installedVersion(), QString("4.1"));
    EXPECT_FALSE(QFile::exists(ultra() + ".incoming"));
    EXPECT_EQ(transcribe(ultra()), "bravo charlie");
}

TEST_F(ModelDownloadsEndToEnd, UpdateCheckerComparesWithTheInstalledVersion) {
    auto checkStore = std::make_shared<InMemoryModelInstallStore>();
    ModelUpdateChecker checker(
        [&] { return ModelDownloadConfiguration(server.base(), QStringLiteral("v4"), checkStore, nullptr); }, nullptr,
        clock);
    auto newer = testsupport::await(checker.checkForUpdateIfNeeded("3.9"));
    ASSERT_TRUE(newer.has_value());
    EXPECT_EQ(newer->version, "4.0");
    // Within the day the cached answer stands, but not once that version is the installed one.
    clock.advance(std::chrono::seconds(86399));
    EXPECT_TRUE(testsupport::await(checker.checkForUpdateIfNeeded("3.9")).has_value());
    EXPECT_FALSE(testsupport::await(checker.checkForUpdateIfNeeded("4.0")).has_value());
    EXPECT_EQ(server.count("metadata.json"), 1);
    clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(testsupport::await(checker.checkForUpdateIfNeeded("v4")).has_value());
    EXPECT_EQ(server.count("metadata.json"), 2);
    EXPECT_FALSE(checker.cachedLatestMetadata().has_value());
}

TEST_F(ModelDownloadsEndToEnd, NoServerConfiguredFailsAtOnce) {
    ModelDownloadConfiguration none(QString(), QStringLiteral("v4"), store, nullptr);
    manager = std::make_unique<ModelDownloadManager>(
        none, ModelInstaller(modelsRoot(), store, QStringLiteral("v4"), QStringLiteral("1 (1)")), clock);
    const State state = download();
    EXPECT_EQ(state.kind, State::Kind::failed);
    EXPECT_TRUE(state.message.startsWith("Failed to download metadata.json: no model server is configured"))
        << state.message.toStdString();
}

TEST_F(ModelDownloadsEndToEnd, JapaneseModelInstallsOnlyFromThePinnedManifest) {
    const QByteArray manifest = publishJapanese(server, kModels);
    const ModelRegistry registry{server.base() + "/parakeet-0.6b-ja-coreml/"};
    JapaneseModelDownloader downloader(sha(manifest).toUpper(), registry, modelsRoot());
    EXPECT_FALSE(downloader.isInstalled());
    testsupport::await(downloader.ensureInstalled());
    EXPECT_TRUE(downloader.isInstalled());
    EXPECT_EQ(readAll(downloader.defaultFolder() + "/vocab.json"),
              readAll(kModels + "/parakeet-0.6b-ja-coreml/vocab.json"));
    // The digest record vouches for every network and the joined vocabulary, as the loader requires.
    const QJsonObject digests =
        QJsonDocument::fromJson(readAll(downloader.defaultFolder() + '/' + AsrModels::verifiedDigestsFileName))
            .object();
    EXPECT_EQ(digests.keys(),
              (QStringList{"CtcDecoder.mlmodelc", "Encoder.mlmodelc", "Preprocessor.mlmodelc", "vocab.json"}));
    EXPECT_EQ(digests.value("vocab.json").toString(), sha(readAll(downloader.defaultFolder() + "/vocab.json")));
    EXPECT_EQ(digests.value("Encoder.mlmodelc").toString(),
              sha(readAll(downloader.defaultFolder() + "/Encoder.mlmodelc/coremldata.bin")));
    EXPECT_FALSE(QFile::exists(downloader.defaultFolder() + ".partial"));
    EXPECT_FALSE(downloader.progress().has_value());

    // One byte changed, still valid JSON: refused before anything is decoded or fetched.
    QByteArray changed = manifest;
    changed.replace("\"1.0\"", "\"1.1\"");
    server.put("parakeet-0.6b-ja-coreml/metadata.json", changed);
    QDir(downloader.defaultFolder()).removeRecursively();
    server.clearLog();
    try {
        testsupport::await(downloader.ensureInstalled());
        FAIL();
    } catch (const JapaneseModelDownloader::DownloadError& e) {
        EXPECT_EQ(e.kind(), JapaneseModelDownloader::DownloadErrorCode::manifestNotPinned);
    }
    EXPECT_EQ(server.requests(), QStringList{"/parakeet-0.6b-ja-coreml/metadata.json "});
    EXPECT_FALSE(downloader.isInstalled());
}

TEST_F(ModelDownloadsEndToEnd, CancellingAndResettingEndARunAtOnce) {
    const QString decoder = "/4.0/Decoder.mlmodelc.tar.gz";
    server.behave({{decoder, QJsonArray{"hang", "hang"}}});
    std::vector<State> seen;
    manager->onStateChange = [&](const State& s) { seen.push_back(s); };
    SessionConfiguration patient;  // no stall detection: only the cancellation ends the hanging transfer
    manager->setSessionConfiguration(patient);
    ASSERT_TRUE(manager->startDownload(ModelDownloadManager::NetworkPolicy::userRequested));
    EXPECT_TRUE(manager->isUserDownloading());
    EXPECT_FALSE(manager->startDownload(ModelDownloadManager::NetworkPolicy::background));
    ASSERT_TRUE(testsupport::spinUntil([&] { return server.count("Decoder.mlmodelc.tar.gz") == 1; }));
    manager->cancelDownload();
    EXPECT_EQ(manager->state(), State::cancelled());
    EXPECT_EQ(seen.back(), State::cancelled());
    EXPECT_FALSE(manager->onStateChange);
    EXPECT_FALSE(store->downloadInProgress());
    testsupport::await(manager->cancelDownloadAndWait());
    EXPECT_EQ(manager->state(), State::cancelled());  // the cancelled run's own ending changes nothing
    EXPECT_FALSE(QFile::exists(ultra() + "/Decoder.mlmodelc.tar.gz.downloading"));

    // A reset tells nobody and leaves the state idle.
    bool told = false;
    manager->onStateChange = [&](const State&) { told = true; };
    ASSERT_TRUE(manager->startDownload(ModelDownloadManager::NetworkPolicy::background));
    ASSERT_TRUE(testsupport::spinUntil([&] { return server.count("Decoder.mlmodelc.tar.gz") == 2; }));
    told = false;
    manager->reset();
    EXPECT_EQ(manager->state(), State::idle());
    EXPECT_FALSE(told);
    testsupport::await(manager->cancelDownloadAndWait());
    EXPECT_FALSE(told);
}
