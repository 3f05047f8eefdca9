#include "TessalineTranscription/ModelDownloads/ModelUpdateChecker.h"

#include "TessalineTranscription/ASR/TranscriptionEnvironment.h"
#include "TessalineTranscription/ModelDownloads/ModelTransport.h"

namespace tessaline {

ModelUpdateChecker::ModelUpdateChecker(ConfigurationProvider configuration, std::shared_ptr<ModelTransport> transport,
                                       Clock& clock)
    : configurationProvider_(std::move(configuration)), transport_(std::move(transport)), clock_(clock) {
    if (!configurationProvider_) {
        // Without an installed models configuration there is no server to ask: checks find nothing.
        configurationProvider_ = [] {
            const auto environment = TranscriptionRuntime::environment();
            if (environment && environment->models) return *environment->models;
            ModelDownloadConfiguration none;
            none.store = std::make_shared<InMemoryModelInstallStore>();
            return none;
        };
    }
    if (!transport_) transport_ = std::make_shared<ModelTransport>();
}

ModelUpdateChecker::~ModelUpdateChecker() = default;

ModelUpdateChecker& ModelUpdateChecker::shared() {
    static ModelUpdateChecker* checker = new ModelUpdateChecker();
    return *checker;
}

bool ModelUpdateChecker::shouldCheck(const ModelDownloadConfiguration& configuration) const {
    const auto last = configuration.store ? configuration.store->lastUpdateCheck() : std::nullopt;
    if (!last) return true;
    return double(last->msecsTo(clock_.now())) / 1000.0 >= checkInterval;
}

QCoro::Task<std::optional<ModelMetadata>> ModelUpdateChecker::checkForUpdateIfNeeded(QString currentVersion) {
    const ModelDownloadConfiguration configuration = configurationProvider_();
    if (shouldCheck(configuration)) {
        auto fetch = fetchLatest(configuration, currentVersion);
        co_return co_await std::move(fetch);
    }
    // A release installed since the cached answer is not offered again.
    if (cachedLatestMetadata_ && !isNewerVersion(cachedLatestMetadata_->version, currentVersion))
        co_return std::nullopt;
    co_return std::optional<ModelMetadata>(cachedLatestMetadata_);  // a copy: QCoro moves from what it returns
}

QCoro::Task<std::optional<ModelMetadata>> ModelUpdateChecker::fetchLatest(ModelDownloadConfiguration configuration,
                                                                          QString currentVersion) {
    if (isFetching_) co_return std::nullopt;
    isFetching_ = true;
    std::optional<ModelDownloadConfiguration::FetchedMetadata> fetched;
    try {
        auto fetch = configuration.fetchMetadata(*transport_);
        fetched = co_await std::move(fetch);
    } catch (...) {
    }
    if (!fetched) {
        isFetching_ = false;
        co_return std::nullopt;
    }
    if (configuration.store) configuration.store->setLastUpdateCheck(clock_.now());
    isFetching_ = false;
    if (isNewerVersion(fetched->metadata.version, currentVersion)) {
        cachedLatestMetadata_ = fetched->metadata;
        co_return std::optional<ModelMetadata>(cachedLatestMetadata_);
    }
    cachedLatestMetadata_.reset();
    co_return std::nullopt;
}

}  // namespace tessaline
