#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineTranscription/ModelDownloads/ModelDownloadManager.h"
#include "TessalineTranscription/ModelDownloads/ModelFiles.h"

#include "TessalineUtils/Paths.h"

#include <cxxabi.h>
#include <QFileInfo>
#include <QLoggingCategory>
#include <typeinfo>

namespace tessaline {

Q_DECLARE_LOGGING_CATEGORY(lcModelDownloadManager)

namespace {

// The error's type and payload, as a developer reads it (not the user-facing message).
QString reflectedDescription(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return QStringLiteral("%1(code: %2, message: \"%3\")").arg(e.domain()).arg(e.code()).arg(e.message());
    } catch (const std::exception& e) {
        int status = 0;
        char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        const QString type = status == 0 && name ? QString::fromLatin1(name) : QString::fromLatin1(typeid(e).name());
        std::free(name);
        return QStringLiteral("%1(\"%2\")").arg(type, QString::fromLocal8Bit(e.what()));
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

bool exists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

}  // namespace

InstallReconciliation ModelDownloadManager::reconcileInstallState() {
    return installer_.reconcile(clock_.now());
}

QCoro::Task<ModelDownloadManager::MigrationOutcome> ModelDownloadManager::concludeMigration(
    std::function<QCoro::Task<>()> proving) {
    if (!AsrModels::installationStatus(installer_.installDirectory()).isComplete())
        co_return MigrationOutcome::inconclusive();
    installer_.beginUltraAttempt();
    std::exception_ptr failure;
    bool cancelled = false;
    try {
        auto proof = proving();
        co_await std::move(proof);
    } catch (const CancellationError&) {
        cancelled = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (cancelled) {
        installer_.endUltraAttempt();
        co_return MigrationOutcome::inconclusive();
    }
    if (!failure) {
        installer_.clearUltraFailure();
        configuration_.store->setInstalledVersion(installer_.ultraManifestVersion());
        configuration_.store->setDownloadInProgress(false);
        installer_.finishMigration();
        installer_.endUltraAttempt();
        co_return MigrationOutcome::switched();
    }
    const QString reason = reflectedDescription(failure);
    // Repeated failures while a record stands reach the error sink once.
    if (!installer_.ultraFailure()) {
        installer_.recordUltraFailure(reason, clock_.now());
        configuration_.report(failure, QStringLiteral("voice.ultraMigration"));
    }
    installer_.endUltraAttempt();
    co_return MigrationOutcome::keptV3(reason);
}

bool ModelDownloadManager::fallBackToV3(std::exception_ptr loadError) {
    const auto active = AsrModels::activeRelease(installer_.modelsRoot());
    if (active != AsrModelVersion::ultra || !AsrModels::installationStatus(installer_.v3Directory()).isComplete()) {
        if (active) removeDamagedFile(installer_.directory(*active), loadError);
        return false;
    }
    installer_.recordUltraFailure(reflectedDescription(loadError), clock_.now());
    configuration_.report(loadError, QStringLiteral("voice.ultraLoad"));
    return true;
}

void ModelDownloadManager::removeDamagedFile(const QString& folder, std::exception_ptr loadError) {
    QString name;
    try {
        std::rethrow_exception(loadError);
    } catch (const AsrModelsError& error) {
        if (error.isDamagedFile()) name = error.fileName();
    } catch (...) {
    }
    if (name.isEmpty()) return;
    // Checked the same every load: kept, it would fail every load. Gone, the component is fetched
    // again by the next run (its record no longer matches anything on disk).
    const auto path = Paths::joinInside(folder, name);
    if (!path || !exists(*path)) return;
    qCWarning(lcModelDownloadManager) << "removed a model file that failed its checksum:" << name;
    ModelFiles::removeItem(*path);
}

void ModelDownloadManager::clearInstallRecord() {
    configuration_.store->setInstalledVersion(std::nullopt);
    configuration_.store->setDownloadInProgress(false);
    installer_.clearUltraFailure();
}

void ModelDownloadManager::deleteAllModelFiles() {
    for (const auto version : {AsrModelVersion::v3, AsrModelVersion::ultra}) {
        const QString folder = installer_.directory(version);
        if (exists(folder) && !ModelFiles::removeItem(folder))
            throw ModelFileError(QStringLiteral("remove"), folder, EACCES);
    }
    ModelFiles::removeItem(installer_.incomingDirectory());
    installer_.clearUltraFailure();
}

}  // namespace tessaline
