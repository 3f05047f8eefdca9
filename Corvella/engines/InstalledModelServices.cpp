#include "Corvella/engines/InstalledModelServices.h"

#include "TessalineTranscription/ModelDownloads/JapaneseModelDownloader.h"
#include "TessalineTranscription/ModelDownloads/ModelDownloadManager.h"
#include "TessalineTranscription/ModelDownloads/ModelUpdateChecker.h"

namespace corvella {

using Manager = tessaline::ModelDownloadManager;

namespace {

ServiceModelDownloads::DownloadState serviceState(const Manager::DownloadState& state) {
    using Kind = ServiceModelDownloads::DownloadState::Kind;
    switch (state.kind) {
        case Manager::DownloadState::Kind::idle:
            return {Kind::idle, 0, {}};
        case Manager::DownloadState::Kind::downloading:
            return {Kind::downloading, state.progress, {}};
        case Manager::DownloadState::Kind::completed:
            return {Kind::completed, 0, {}};
        case Manager::DownloadState::Kind::failed:
            return {Kind::failed, 0, state.message};
        case Manager::DownloadState::Kind::cancelled:
            return {Kind::cancelled, 0, {}};
    }
    return {};
}

ServiceModelDownloads::InstallReconciliation serviceReconciliation(tessaline::InstallReconciliation value) {
    using R = ServiceModelDownloads::InstallReconciliation;
    switch (value) {
        case tessaline::InstallReconciliation::installed:
            return R::installed;
        case tessaline::InstallReconciliation::migrationNeeded:
            return R::migrationNeeded;
        case tessaline::InstallReconciliation::ultraUnproven:
            return R::ultraUnproven;
        case tessaline::InstallReconciliation::resumeInterruptedDownload:
            return R::resumeInterruptedDownload;
        case tessaline::InstallReconciliation::notInstalled:
            return R::notInstalled;
    }
    return R::notInstalled;
}

}  // namespace

ManagerModelDownloads::ManagerModelDownloads(Manager& manager, tessaline::ModelUpdateChecker& checker)
    : manager_(manager), checker_(checker) {}

bool ManagerModelDownloads::isDownloading() const {
    return manager_.isDownloading();
}

void ManagerModelDownloads::setOnStateChange(std::function<void(const DownloadState&)> observer) {
    if (!observer) {
        manager_.onStateChange = nullptr;
        return;
    }
    manager_.onStateChange = [observer = std::move(observer)](const Manager::DownloadState& state) {
        observer(serviceState(state));
    };
}

void ManagerModelDownloads::startDownload(Policy policy) {
    manager_.startDownload(policy == Policy::background ? Manager::NetworkPolicy::background
                                                        : Manager::NetworkPolicy::userRequested);
}

tessaline::DownloadAmount ManagerModelDownloads::amount() const {
    return manager_.amount();
}

ServiceModelDownloads::InstallReconciliation ManagerModelDownloads::reconcileInstallState() {
    return serviceReconciliation(manager_.reconcileInstallState());
}

QCoro::Task<> ManagerModelDownloads::concludeMigration(Proof proving) {
    auto concluding = manager_.concludeMigration(std::move(proving));
    co_await std::move(concluding);
}

QCoro::Task<std::optional<QString>> ManagerModelDownloads::checkForUpdateIfNeeded(QString currentVersion) {
    auto checking = checker_.checkForUpdateIfNeeded(std::move(currentVersion));
    const auto newer = co_await std::move(checking);
    if (!newer) co_return std::nullopt;
    co_return newer->version;
}

tessaline::ModelDownloads* ManagerModelDownloads::recogniserDownloads() {
    return &manager_;
}

DownloaderJapaneseInstallation::DownloaderJapaneseInstallation(tessaline::JapaneseModelDownloader& downloader)
    : downloader_(downloader) {}

bool DownloaderJapaneseInstallation::isInstalled() {
    return downloader_.isInstalled();
}

QCoro::Task<> DownloaderJapaneseInstallation::ensureInstalled() {
    auto installing = downloader_.ensureInstalled();
    co_await std::move(installing);
}

QCoro::Task<> DownloaderJapaneseInstallation::repairFile(QString fileName, QString folder) {
    auto repairing = downloader_.repairFile(std::move(fileName), std::move(folder));
    co_await std::move(repairing);
}

std::optional<double> DownloaderJapaneseInstallation::progress() {
    return downloader_.progress();
}

std::optional<tessaline::DownloadAmount> DownloaderJapaneseInstallation::amount() {
    if (!downloader_.amount().isKnown()) return std::nullopt;
    return downloader_.amount();
}

bool DownloaderJapaneseInstallation::canInstall() {
    return downloader_.canInstall();
}

bool DownloaderJapaneseInstallation::isInstalling() {
    return downloader_.isInstalling();
}

void installSharedModelServices() {
    auto downloads =
        std::make_shared<ManagerModelDownloads>(Manager::shared(), tessaline::ModelUpdateChecker::shared());
    TranscriptionService::installShared(
        std::make_unique<TranscriptionService>(downloads, TranscriptionService::Options{}));
    JapaneseModelInstallation::setShared(
        std::make_shared<DownloaderJapaneseInstallation>(tessaline::JapaneseModelDownloader::shared()));
}

}  // namespace corvella
