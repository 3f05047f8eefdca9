#pragma once

#include "Corvella/engines/ParakeetJapaneseEngine.h"
#include "Corvella/engines/TranscriptionService.h"

namespace tessaline {
class JapaneseModelDownloader;
class ModelDownloadManager;
class ModelUpdateChecker;
}  // namespace tessaline

namespace corvella {

// The transcription service's downloads, migration and update checks through the model download
// manager and the update checker. Main thread.
class ManagerModelDownloads final : public ServiceModelDownloads {
public:
    ManagerModelDownloads(tessaline::ModelDownloadManager& manager, tessaline::ModelUpdateChecker& checker);

    bool isDownloading() const override;
    void setOnStateChange(std::function<void(const DownloadState&)> observer) override;
    void startDownload(Policy policy) override;
    tessaline::DownloadAmount amount() const override;
    InstallReconciliation reconcileInstallState() override;
    QCoro::Task<> concludeMigration(Proof proving) override;
    QCoro::Task<std::optional<QString>> checkForUpdateIfNeeded(QString currentVersion) override;
    tessaline::ModelDownloads* recogniserDownloads() override;

private:
    tessaline::ModelDownloadManager& manager_;
    tessaline::ModelUpdateChecker& checker_;
};

// The Japanese engine's installation through the pinned Japanese model downloader. Main thread.
class DownloaderJapaneseInstallation final : public JapaneseModelInstallation {
public:
    explicit DownloaderJapaneseInstallation(tessaline::JapaneseModelDownloader& downloader);

    bool isInstalled() override;
    QCoro::Task<> ensureInstalled() override;
    QCoro::Task<> repairFile(QString fileName, QString folder) override;
    std::optional<double> progress() override;
    std::optional<tessaline::DownloadAmount> amount() override;
    bool canInstall() override;
    bool isInstalling() override;

private:
    tessaline::JapaneseModelDownloader& downloader_;
};

// Makes the process's transcription service and Japanese installation work through the shared
// download manager, update checker and Japanese downloader. The transcription environment must be
// installed first: the manager takes its configuration from it.
void installSharedModelServices();

}  // namespace corvella
