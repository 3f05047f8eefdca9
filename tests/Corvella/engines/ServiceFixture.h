#pragma once

#include "Corvella/engines/ParakeetEngine.h"
#include "Corvella/engines/TranscriptionService.h"

#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineTranscription/ASR/TranscriptionEnvironment.h"
#include "TessalineUtils/Preferences.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace enginetest {

// Decodes answer a fixed text with three timed pieces; failures are scripted by the backend, so that
// they survive the engine's reload after a failed decode.
class FakeManager final : public tessaline::AsrManaging {
public:
    FakeManager(std::atomic<int>& failDecodes, std::atomic<bool>& holdDecodes)
        : failDecodes(failDecodes), holdDecodes(holdDecodes) {}
    WarmupResult warmup(const tessaline::CancellationToken&) override { return {}; }
    tessaline::ASRResult transcribe(std::span<const float> samples, const tessaline::DecodeBias&,
                                    const tessaline::CancellationToken&) override {
        while (holdDecodes) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (failDecodes > 0) {
            --failDecodes;
            throw tessaline::Error(QStringLiteral("Fake"), 1, QStringLiteral("decode failed"));
        }
        tessaline::ASRResult r;
        r.text = QStringLiteral("hello there. bye");
        r.tokenTimings = std::vector<tessaline::TokenTiming>{{QStringLiteral(" hello"), 1, 0.0, 0.4, 1},
                                                             {QStringLiteral(" there."), 2, 0.4, 0.8, 1},
                                                             {QStringLiteral(" bye"), 3, 2.0, 2.3, 1}};
        r.duration = static_cast<double>(samples.size()) / 16000.0;
        return r;
    }
    std::atomic<int>& failDecodes;
    std::atomic<bool>& holdDecodes;
};

class FakeBackend final : public tessaline::AsrEngineBackend {
public:
    QString modelsRoot() const override { return QStringLiteral("/nowhere"); }
    QString repositoryDirectory() const override { return QStringLiteral("/nowhere/parakeet-ultra-coreml"); }
    bool isInstalled(const QString&) const override { return true; }
    std::shared_ptr<tessaline::AsrManaging> load(const QString&, tessaline::ComputeUnits) override {
        ++loads;
        while (holdLoads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (failLoads) throw tessaline::Error(QStringLiteral("Fake"), 2, QStringLiteral("load failed"));
        manager = std::make_shared<FakeManager>(failDecodes, holdDecodes);
        return manager;
    }
    std::atomic<int> loads{0};
    std::atomic<bool> failLoads{false};
    // Loads wait while set, so a test sees the model still loading.
    std::atomic<bool> holdLoads{false};
    std::atomic<int> failDecodes{0};
    // Decodes wait while set, so a test sees the recogniser in use.
    std::atomic<bool> holdDecodes{false};
    std::shared_ptr<FakeManager> manager;
};

class FakeServiceDownloads final : public corvella::ServiceModelDownloads {
public:
    bool isDownloading() const override { return downloading; }
    void setOnStateChange(std::function<void(const DownloadState&)> o) override { observer = std::move(o); }
    void startDownload(Policy policy) override {
        policies.push_back(policy);
        downloading = true;
    }
    InstallReconciliation reconcileInstallState() override {
        ++reconciles;
        return reconciliation;
    }
    QCoro::Task<> concludeMigration(Proof proving) override {
        ++proofs;
        try {
            auto proof = proving();
            co_await std::move(proof);
        } catch (...) {
        }
    }
    QCoro::Task<std::optional<QString>> checkForUpdateIfNeeded(QString currentVersion) override {
        askedVersions.append(currentVersion);
        if (holdUpdateAnswer) {
            auto waiting = holdUpdateAnswer();
            co_await std::move(waiting);
        }
        co_return updateAnswer;
    }
    void report(DownloadState::Kind kind, double progress = 0, QString message = {}) {
        if (kind != DownloadState::Kind::downloading) downloading = false;
        if (observer) observer({kind, progress, std::move(message)});
    }

    bool downloading = false;
    InstallReconciliation reconciliation = InstallReconciliation::notInstalled;
    std::function<void(const DownloadState&)> observer;
    std::vector<Policy> policies;
    int reconciles = 0;
    int proofs = 0;
    QStringList askedVersions;
    std::optional<QString> updateAnswer;
    std::function<QCoro::Task<>()> holdUpdateAnswer;
};

struct ServiceFixture {
    testsupport::IsolatedHome home;
    tessaline::ManualClock clock;
    tessaline::Preferences prefs{home.path() + QStringLiteral("/prefs.conf")};
    std::shared_ptr<FakeServiceDownloads> downloads = std::make_shared<FakeServiceDownloads>();
    FakeBackend* backend = new FakeBackend;
    std::unique_ptr<corvella::TranscriptionService> service;
    corvella::AsrGate gate{clock};
    std::unique_ptr<corvella::ParakeetEngine> engine;

    ServiceFixture() {
        tessaline::TranscriptionRuntime::use(
            {QStringLiteral("CorvellaTranscribe"), QStringLiteral("com.corvella.app"), std::nullopt});
        corvella::TranscriptionService::Options options;
        options.backend.reset(backend);
        options.clock = &clock;
        options.preferences = &prefs;
        options.applicationSupportFolder = supportFolder();
        options.systemLanguages = [] { return QStringList{QStringLiteral("en-GB")}; };
        service = std::make_unique<corvella::TranscriptionService>(downloads, std::move(options));
        engine = std::make_unique<corvella::ParakeetEngine>(service.get(), &gate, clock);
    }
    ~ServiceFixture() { tessaline::TranscriptionRuntime::setEnvironment(std::nullopt); }

    QString supportFolder() const { return home.path() + QStringLiteral("/data"); }
    QString modelsRoot() const { return supportFolder() + QStringLiteral("/CorvellaTranscribe/Models"); }
    // A release folder whose manifest's one file exists (complete) or not.
    void makeRelease(tessaline::AsrModelVersion version, bool complete) const {
        const QString folder = modelsRoot() + u'/' + tessaline::AsrModelVersions::folderName(version);
        QDir().mkpath(folder);
        QFile manifest(folder + QStringLiteral("/manifest.json"));
        manifest.open(QIODevice::WriteOnly);
        manifest.write(R"({"version":"v4","totalSize":1,"files":[{"name":"vocab.json","size":1,"sha256":")" +
                       QByteArray(64, '0') + R"("}]})");
        if (complete) {
            QFile file(folder + QStringLiteral("/vocab.json"));
            file.open(QIODevice::WriteOnly);
        }
    }
    bool waitForState(corvella::ModelState::Kind kind) {
        return testsupport::spinUntil([&] { return service->modelState().is(kind); });
    }
};

}  // namespace enginetest
