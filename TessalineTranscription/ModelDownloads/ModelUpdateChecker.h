#pragma once

#include "TessalineTranscription/ModelDownloads/ModelDownloadConfiguration.h"
#include "TessalineTranscription/ModelDownloads/ModelMetadata.h"

#include "TessalineUtils/Clock.h"

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace tessaline {

class ModelTransport;

// Is there a model release newer than the installed one? Asks the server at most once a day
// and never twice at once. Main thread; re-entrant while a fetch is awaited.
class ModelUpdateChecker {
public:
    using ConfigurationProvider = std::function<ModelDownloadConfiguration()>;

    // No provider: the models configuration of the installed transcription environment.
    explicit ModelUpdateChecker(ConfigurationProvider configuration = nullptr,
                                std::shared_ptr<ModelTransport> transport = nullptr, Clock& clock = Clock::system());
    ~ModelUpdateChecker();

    static ModelUpdateChecker& shared();

    static constexpr double checkInterval = 86400;

    QCoro::Task<std::optional<ModelMetadata>> checkForUpdateIfNeeded(QString currentVersion);
    bool shouldCheck(const ModelDownloadConfiguration& configuration) const;
    QCoro::Task<std::optional<ModelMetadata>> fetchLatest(ModelDownloadConfiguration configuration,
                                                          QString currentVersion);

    const std::optional<ModelMetadata>& cachedLatestMetadata() const { return cachedLatestMetadata_; }
    bool isFetching() const { return isFetching_; }

private:
    ConfigurationProvider configurationProvider_;
    std::shared_ptr<ModelTransport> transport_;
    Clock& clock_;
    std::optional<ModelMetadata> cachedLatestMetadata_;
    bool isFetching_ = false;
};

}  // namespace tessaline
