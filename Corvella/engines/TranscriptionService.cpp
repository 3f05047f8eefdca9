#include "Corvella/engines/TranscriptionService.h"

#include "Corvella/engines/EnginesLog.h"
#include "Corvella/postprocess/NormalizationLanguage.h"

#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineTranscription/ASR/TranscriptionEnvironment.h"
#include "TessalineUtils/BundleInfo.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>

namespace corvella {

using tessaline::AsrEngineEvent;
using tessaline::DecodeBias;
using tessaline::Language;
using tessaline::Script;
using Kind = ModelState::Kind;
using DownloadKind = ServiceModelDownloads::DownloadState::Kind;

namespace {

// Knows of no installed model and downloads nothing: the service of a process that never installed one.
class NoModelDownloads final : public ServiceModelDownloads {
public:
    bool isDownloading() const override { return false; }
    void setOnStateChange(std::function<void(const DownloadState&)>) override {}
    void startDownload(Policy) override {}
    InstallReconciliation reconcileInstallState() override { return InstallReconciliation::notInstalled; }
    QCoro::Task<> concludeMigration(Proof) override { co_return; }
    QCoro::Task<std::optional<QString>> checkForUpdateIfNeeded(QString) override { co_return std::nullopt; }
};

std::unique_ptr<TranscriptionService>& sharedSlot() {
    // Never torn down: the recogniser's worker threads may still run while statics are destroyed.
    static auto* service = new std::unique_ptr<TranscriptionService>;
    return *service;
}

std::optional<QString> mainBundleIdentifier() {
    return tessaline::BundleInfo::main().identifier();
}

}  // namespace

TranscriptionService::TranscriptionService(std::shared_ptr<ServiceModelDownloads> downloads, Options options,
                                           QObject* parent)
    : QObject(parent),
      downloads_(downloads ? std::move(downloads) : std::make_shared<NoModelDownloads>()),
      checksForUpdates_(options.checksForUpdates),
      clock_(options.clock ? *options.clock : tessaline::Clock::system()),
      preferences_(options.preferences),
      applicationSupportFolder_(std::move(options.applicationSupportFolder)),
      systemLanguages_(options.systemLanguages ? std::move(options.systemLanguages) : std::function<QStringList()>([] {
          return QLocale::system().uiLanguages();
      })) {
    QPointer<TranscriptionService> self(this);
    tessaline::AsrEngineConfiguration configuration;
    configuration.logCategory = QStringLiteral("TranscriptionService");
    configuration.idleUnloadDelay = std::chrono::seconds(28800);
    configuration.decodeBias = [self] { return self ? self->decodeBias() : DecodeBias{}; };
    configuration.downloads = downloads_->recogniserDownloads();
    configuration.onEvent = [self](const AsrEngineEvent& event) {
        if (self) self->handleEvent(event);
    };
    // An offered update leaves the installed model usable: it loads from disk as a downloaded one does.
    configuration.canLoadFromDisk = [self] { return self && self->modelState_.canLoadFromDisk(); };
    configuration.isDictationOpen = [self] { return self && self->isDictationOpen && self->isDictationOpen(); };
    auto backend =
        options.backend ? std::move(options.backend) : tessaline::AsrEngineBackend::standard(mainBundleIdentifier());
    engine_ = std::make_unique<tessaline::AsrEngine>(std::move(configuration), std::move(backend), clock_,
                                                     options.memoryPressure, this);
}

TranscriptionService::~TranscriptionService() = default;

TranscriptionService& TranscriptionService::shared() {
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_unique<TranscriptionService>(nullptr, Options{});
    return *slot;
}

void TranscriptionService::installShared(std::unique_ptr<TranscriptionService> service) {
    sharedSlot() = std::move(service);
}

void TranscriptionService::setModelState(const ModelState& state) {
    if (modelState_ == state) return;
    modelState_ = state;
    Q_EMIT modelStateChanged();
}

// Install state.

void TranscriptionService::refreshInstallState() {
    switch (modelState_.kind) {
        case Kind::downloading:
        case Kind::updateAvailable:
        case Kind::downloaded:
        case Kind::loading:
        case Kind::ready:
            return;
        case Kind::notDownloaded:
        case Kind::cancelled:
        case Kind::error:
            break;
    }
    moveLegacyModelFolder();
    using R = ServiceModelDownloads::InstallReconciliation;
    switch (downloads_->reconcileInstallState()) {
        case R::installed: {
            setModelState(ModelState::downloaded());
            runUpdateCheck();
            break;
        }
        case R::migrationNeeded:
            setModelState(ModelState::downloaded());
            startMigrationDownload();
            break;
        case R::ultraUnproven:
            setModelState(ModelState::downloaded());
            startUltraProof();
            break;
        case R::resumeInterruptedDownload:
            startDownload();
            break;
        case R::notInstalled:
            setModelState(ModelState::notDownloaded());
            break;
    }
}

bool TranscriptionService::activeReleaseComplete() const {
    const auto root = tessaline::AsrModels::modelsRootDirectory(mainBundleIdentifier());
    const auto release = tessaline::AsrModels::activeRelease(root);
    return release &&
           tessaline::AsrModels::installationStatus(QDir(root).filePath(tessaline::AsrModelVersions::folderName(*release)))
               .isComplete();
}

bool TranscriptionService::adoptInstalledModel() {
    if (!modelState_.is(Kind::error) && !modelState_.is(Kind::notDownloaded) && !modelState_.is(Kind::cancelled))
        return false;
    if (downloads_->isDownloading() || !activeReleaseComplete()) return false;
    setModelState(ModelState::downloaded());
    loadIfNeeded();
    return true;
}

void TranscriptionService::startDownload() {
    if (downloads_->isDownloading()) return;
    setModelState(ModelState::downloading(0));
    isMigratingToUltra_ = false;
    QPointer<TranscriptionService> self(this);
    downloads_->setOnStateChange([self](const ServiceModelDownloads::DownloadState& state) {
        if (!self) return;
        switch (state.kind) {
            case DownloadKind::downloading:
                self->setModelState(ModelState::downloading(state.progress));
                break;
            case DownloadKind::failed:
                self->setModelState(ModelState::error(state.message));
                break;
            case DownloadKind::completed:
                self->runLoad();
                break;
            case DownloadKind::cancelled:
                self->setModelState(ModelState::cancelled());
                self->resetAfterCancel();
                break;
            case DownloadKind::idle:
                break;
        }
    });
    downloads_->startDownload(ServiceModelDownloads::Policy::userRequested);
}

QCoro::Task<> TranscriptionService::resetAfterCancel() {
    QPointer<TranscriptionService> self(this);
    try {
        auto sleeping = clock_.sleep(std::chrono::milliseconds(500));
        co_await std::move(sleeping);
    } catch (...) {
    }
    if (self) self->setModelState(ModelState::notDownloaded());
}

void TranscriptionService::loadIfNeeded() {
    if (!engine_->isLoaded() && modelState_.canLoadFromDisk()) runLoad();
}

QCoro::Task<> TranscriptionService::runLoad() {
    auto loading = engine_->load();
    co_await std::move(loading);
}

void TranscriptionService::handleEvent(const AsrEngineEvent& event) {
    switch (event.kind) {
        case AsrEngineEvent::Kind::loadingStarted:
            setModelState(ModelState::loading());
            break;
        case AsrEngineEvent::Kind::loaded:
            setModelState(ModelState::ready());
            if (onModelReady) onModelReady();
            break;
        case AsrEngineEvent::Kind::loadFailed:
            setModelState(activeReleaseComplete() ? ModelState::downloaded() : ModelState::notDownloaded());
            break;
        case AsrEngineEvent::Kind::unloaded:
            setModelState(ModelState::downloaded());
            if (onModelsUnloaded) onModelsUnloaded();
            break;
    }
}

QCoro::Task<> TranscriptionService::runUpdateCheck() {
    if (!checksForUpdates_ || isMigratingToUltra_) co_return;
    const auto root = tessaline::AsrModels::modelsRootDirectory(mainBundleIdentifier());
    if (tessaline::AsrModels::activeRelease(root) == tessaline::AsrModelVersion::v3) co_return;
    tessaline::Preferences& prefs = preferences_ ? *preferences_ : tessaline::Preferences::standard();
    const QString installed =
        prefs.string(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::voiceModelInstalledVersion))
            .value_or(QStringLiteral("v4"));
    QPointer<TranscriptionService> self(this);
    auto checking = downloads_->checkForUpdateIfNeeded(installed);
    const auto newer = co_await std::move(checking);
    if (!self || !newer) co_return;
    if (self->modelState_.is(Kind::ready) || self->modelState_.is(Kind::downloaded))
        self->setModelState(ModelState::updateAvailable(installed, *newer));
}

// The move to the newer release.

void TranscriptionService::startMigrationDownload() {
    if (downloads_->isDownloading() || isMigratingToUltra_) return;
    isMigratingToUltra_ = true;
    QPointer<TranscriptionService> self(this);
    downloads_->setOnStateChange([self](const ServiceModelDownloads::DownloadState& state) {
        if (!self) return;
        switch (state.kind) {
            case DownloadKind::downloading:
            case DownloadKind::idle:
                break;
            case DownloadKind::failed:
            case DownloadKind::cancelled:
                self->isMigratingToUltra_ = false;
                break;
            case DownloadKind::completed:
                self->isMigratingToUltra_ = true;
                self->migrationTask_.emplace(self->runUltraProof());
                break;
        }
    });
    downloads_->startDownload(ServiceModelDownloads::Policy::background);
}

void TranscriptionService::startUltraProof() {
    if (isMigratingToUltra_) return;
    isMigratingToUltra_ = true;
    migrationTask_.emplace(runUltraProof());
}

QCoro::Task<> TranscriptionService::runUltraProof() {
    QPointer<TranscriptionService> self(this);
    ServiceModelDownloads::Proof proof = [self]() -> QCoro::Task<> {
        if (!self) co_return;
        if (self->ultraProofOverride) {
            auto proving = self->ultraProofOverride();
            co_await std::move(proving);
        } else {
            auto proving = self->engine_->proveUltraAlongside();
            co_await std::move(proving);
        }
    };
    auto concluding = downloads_->concludeMigration(proof);
    co_await std::move(concluding);
    if (self) self->isMigratingToUltra_ = false;
}

void TranscriptionService::moveLegacyModelFolder() {
    const QString support = applicationSupportFolder_
                                ? *applicationSupportFolder_
                                : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (support.isEmpty()) return;
    const auto environment = tessaline::TranscriptionRuntime::environment();
    const QString current = environment ? environment->storageFolderName : QStringLiteral("CorvellaTranscribe");
    const QDir folder(support);
    const QString legacy = folder.filePath(legacyModelFolderName);
    const QString target = folder.filePath(current);
    // An existing folder is never overwritten; a failed rename is tried again at the next refresh.
    if (QFileInfo(legacy).isDir() && !QFileInfo::exists(target)) QDir().rename(legacy, target);
}

// Decode bias.

DecodeBias TranscriptionService::decodeBias() const {
    tessaline::Preferences& prefs = preferences_ ? *preferences_ : tessaline::Preferences::standard();
    std::optional<QStringList> picked;
    if (const auto stored = NormalizationLanguageSet::stored(prefs)) {
        picked.emplace();
        for (const auto language : *stored) picked->append(NormalizationLanguageSet::rawValue(language));
    }
    return decodeBias(picked, systemLanguages_());
}

DecodeBias TranscriptionService::decodeBias(const std::optional<QStringList>& pickedCodes,
                                            const QStringList& systemLanguages) {
    std::set<Language> picked;
    if (pickedCodes) {
        for (const auto& code : *pickedCodes) {
            const auto language = tessaline::Languages::fromRawValue(code);
            if (!language) {
                picked.clear();
                break;
            }
            picked.insert(*language);
        }
    }
    std::set<Script> systemScripts;
    for (const auto& identifier : systemLanguages) {
        const auto pieces = identifier.toLower().split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
        const auto language = pieces.isEmpty() ? std::nullopt : tessaline::Languages::fromRawValue(pieces.first());
        if (!language) {
            systemScripts.clear();
            break;
        }
        systemScripts.insert(tessaline::Languages::script(*language));
    }
    DecodeBias bias;
    bias.languages = picked;
    if (picked.empty()) {
        bias.scripts = systemScripts;
        bias.biasMargin = tessaline::TokenLanguageFilter::defaultBiasMargin;
        return bias;
    }
    for (const auto language : picked) bias.scripts.insert(tessaline::Languages::script(language));
    if (systemScripts.empty()) {
        bias.biasMargin = tessaline::TokenLanguageFilter::defaultBiasMargin;
        return bias;
    }
    bias.scripts.insert(systemScripts.begin(), systemScripts.end());
    bias.biasMargin = bias.scripts.size() == 1 ? tessaline::TokenLanguageFilter::corroboratedBiasMargin
                                               : tessaline::TokenLanguageFilter::defaultBiasMargin;
    return bias;
}

}  // namespace corvella

#include "moc_TranscriptionService.cpp"
