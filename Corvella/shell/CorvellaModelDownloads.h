#pragma once

#include "TessalineTranscription/ModelDownloads/ModelDownloadConfiguration.h"

namespace corvella::CorvellaModelDownloads {

// The install record in the standard preferences; holds nothing itself.
class Store final : public tessaline::ModelInstallStore {
public:
    std::optional<QString> installedVersion() const override;
    void setInstalledVersion(const std::optional<QString>& version) override;
    bool downloadInProgress() const override;
    void setDownloadInProgress(bool inProgress) override;
    std::optional<QDateTime> lastUpdateCheck() const override;
    void setLastUpdateCheck(const std::optional<QDateTime>& date) override;
};

// Files a model-installation failure with the error reporter under `surface`.
void reportError(std::exception_ptr error, const QString& surface);

// The configuration the application installs at start-up: the model server from the deployment
// configuration ("ModelStorageURL"), the pinned version "v4", this store and the reporter.
tessaline::ModelDownloadConfiguration makeConfiguration();

// Installs the transcription environment ("CorvellaTranscribe", "com.corvella.app" and this
// configuration) and puts the speech services on the shared download manager. Once, at start-up.
void installTranscriptionEnvironment();

}  // namespace corvella::CorvellaModelDownloads
