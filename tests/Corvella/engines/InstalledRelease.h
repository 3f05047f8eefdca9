#pragma once

#include "Corvella/engines/TranscriptionService.h"

namespace enginetest {

// The downloads of a release installed by hand: always installed, nothing to fetch or check.
class InstalledRelease final : public corvella::ServiceModelDownloads {
public:
    bool isDownloading() const override { return false; }
    void setOnStateChange(std::function<void(const DownloadState&)>) override {}
    void startDownload(Policy) override {}
    InstallReconciliation reconcileInstallState() override { return InstallReconciliation::installed; }
    QCoro::Task<> concludeMigration(Proof) override { co_return; }
    QCoro::Task<std::optional<QString>> checkForUpdateIfNeeded(QString) override { co_return std::nullopt; }
};

}  // namespace enginetest
