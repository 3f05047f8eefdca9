#include "TessalineTranscription/ModelDownloads/ModelDownloadManager.h"

#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineTranscription/ASR/TranscriptionEnvironment.h"
#include "TessalineTranscription/ModelDownloads/ModelFiles.h"

#include "TessalineUtils/BundleInfo.h"
#include "TessalineUtils/Paths.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

namespace tessaline {

Q_LOGGING_CATEGORY(lcModelDownloadManager, "com.fernhall.tessaline.ModelDownloadManager")

namespace {

ModelDownloadManager* sharedManager = nullptr;

QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (const ModelMetadataDecodingError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

bool isNetworkFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError&) {
        return true;
    } catch (...) {
    }
    return false;
}

// Lets a caller's own step finish before a run's body starts.
QCoro::Task<> nextEventLoopTurn() {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

}  // namespace

// One run in flight: its identity, its cancellation and the news that it has ended.
class RunEndNotifier : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void ended();
};

struct ModelDownloadManager::RunTask {
    QUuid run;
    SessionConfiguration session;
    CancellationToken token = CancellationToken::make();
    bool ended = false;
    RunEndNotifier notifier;

    QCoro::Task<> waitUntilEnded() {
        if (ended) co_return;
        auto wait = qCoro(&notifier, &RunEndNotifier::ended);
        co_await std::move(wait);
    }
};

ModelDownloadManager::ModelDownloadManager(ModelDownloadConfiguration configuration, ModelInstaller installer,
                                           Clock& clock, std::shared_ptr<ModelTransport> transport, QObject* parent)
    : QObject(parent),
      configuration_(std::move(configuration)),
      installer_(std::move(installer)),
      clock_(clock),
      transport_(transport ? std::move(transport) : std::make_shared<ModelTransport>()) {
    installer_.cleanupPartialDownloads();
}

ModelDownloadManager::~ModelDownloadManager() {
    if (currentTask_) currentTask_->token.cancel();
    if (sharedManager == this) sharedManager = nullptr;
    if (ModelDownloads::shared() == this) ModelDownloads::setShared(nullptr);
}

ModelDownloadManager& ModelDownloadManager::shared() {
    if (!sharedManager) {
        const auto environment = TranscriptionRuntime::environment();
        ModelDownloadConfiguration configuration;
        if (environment && environment->models) configuration = *environment->models;
        if (!configuration.store) configuration.store = std::make_shared<InMemoryModelInstallStore>();
        const QString root = AsrModels::modelsRootDirectory(BundleInfo::main().identifier());
        ModelInstaller installer(root, configuration.store, configuration.pinnedVersion,
                                 ModelInstaller::currentAppVersion());
        static ModelDownloadManager* made = new ModelDownloadManager(std::move(configuration), std::move(installer));
        sharedManager = made;
        ModelDownloads::setShared(made);
    }
    return *sharedManager;
}

void ModelDownloadManager::setShared(ModelDownloadManager* manager) {
    sharedManager = manager;
    ModelDownloads::setShared(manager);
}

SessionConfiguration ModelDownloadManager::sessionConfiguration(NetworkPolicy policy) const {
    SessionConfiguration session = sessionConfiguration_;
    if (policy == NetworkPolicy::background) {
        session.allowsExpensiveNetworkAccess = false;
        session.allowsConstrainedNetworkAccess = false;
    }
    return session;
}

void ModelDownloadManager::setState(DownloadState state, bool notify) {
    state_ = std::move(state);
    Q_EMIT stateChanged();
    if (notify && onStateChange) onStateChange(state_);
}

void ModelDownloadManager::reportProgress(std::optional<QUuid> run, double fraction) {
    if (run != currentRun_) return;
    if (!currentTask_) return;
    if (amount_.isKnown())
        amount_.received = std::max<int64_t>(amount_.received, std::llround(std::clamp(fraction, 0.0, 1.0) * double(amount_.total)));
    const int percentage = static_cast<int>(std::trunc(fraction * 100));
    if (percentage < 1 || percentage <= lastReportedPercentage_) return;
    lastReportedPercentage_ = percentage;
    setState(DownloadState::downloading(fraction), true);
}

void ModelDownloadManager::finishRun(DownloadState state) {
    currentTask_.reset();
    currentRun_.reset();
    amount_ = {};
    state_ = std::move(state);
    Q_EMIT stateChanged();
    auto observer = std::move(onStateChange);
    onStateChange = nullptr;
    if (observer) observer(state_);
}

bool ModelDownloadManager::startDownload(NetworkPolicy policy) {
    if (currentTask_) return false;
    auto task = std::make_shared<RunTask>();
    task->run = QUuid::createUuid();
    currentRun_ = task->run;
    currentPolicy_ = policy;
    const auto previous = cancelledTask_;
    task->session = sessionConfiguration(policy);
    setState(DownloadState::downloading(0), true);
    lastReportedPercentage_ = -1;
    amount_ = {};
    configuration_.store->setDownloadInProgress(true);
    currentTask_ = task;
    runBody(task, previous);
    return true;
}

QCoro::Task<> ModelDownloadManager::runBody(std::shared_ptr<RunTask> task, std::shared_ptr<RunTask> previous) {
    auto turn = nextEventLoopTurn();
    co_await std::move(turn);
    if (previous) {
        auto wait = previous->waitUntilEnded();
        co_await std::move(wait);
    }
    std::exception_ptr failure;
    bool cancelled = false;
    try {
        task->token.throwIfCancelled();
        auto body = performDownload(task);
        co_await std::move(body);
    } catch (const CancellationError&) {
        cancelled = true;
    } catch (...) {
        failure = std::current_exception();
    }
    const bool current = currentRun_ == task->run;
    if (cancelled) {
        installer_.cleanupPartialDownloads();
        if (current) finishRun(DownloadState::failed(interruptedMessage));
    } else if (failure) {
        if (current) {
            // A failed run is over: only a run cut off by the end of the process is resumed at launch.
            configuration_.store->setDownloadInProgress(false);
            const QString text = describe(failure);
            qCWarning(lcModelDownloadManager) << "model download failed:" << text;
            finishRun(DownloadState::failed(text));
            if (!isNetworkFailure(failure)) configuration_.report(failure, QStringLiteral("voice.modelDownload"));
        }
    } else if (current) {
        configuration_.store->setDownloadInProgress(false);
        finishRun(DownloadState::completed());
    }
    task->ended = true;
    Q_EMIT task->notifier.ended();
}

QCoro::Task<> ModelDownloadManager::performDownload(std::shared_ptr<RunTask> task) {
    const CancellationToken token = task->token;
    token.throwIfCancelled();
    auto fetch = configuration_.fetchMetadata(*transport_);
    const auto fetched = co_await std::move(fetch);
    const ModelMetadata& manifest = fetched.metadata;
    const auto files = manifest.logicalFiles();
    for (const auto& file : files) {
        if (!file.isContiguous())
            throw ModelDownloadError::invalidManifest(QStringLiteral("parts of ") + file.name +
                                                      QStringLiteral(" are not numbered 0 to n-1"));
    }
    token.throwIfCancelled();

    // A working release of another version keeps serving while the new one fills a folder beside it.
    const QString ultra = installer_.installDirectory();
    const bool staged =
        AsrModels::installationStatus(ultra).isComplete() && installer_.ultraManifestVersion() != manifest.version;
    const QString folder = staged ? installer_.incomingDirectory() : ultra;
    const bool kept = installer_.prepareDirectory(folder, manifest.version);
    if (!kept) {
        if (!staged) installer_.clearUltraFailure();
        ModelFiles::removeItem(transferFolder());
    }

    int64_t totalBytes = 0;
    for (const auto& file : files) totalBytes += file.size();
    if (currentRun_ == task->run) amount_ = {0, totalBytes};
    const double total = double(std::max<int64_t>(totalBytes, 1));
    double base = 0;
    for (const auto& file : files) {
        token.throwIfCancelled();
        const double weight = double(file.size()) / total;
        if (isComponentInstalled(file, folder)) {
            reportProgress(task->run, base + weight);
        } else {
            auto component =
                downloadComponent(file, manifest.version, folder, task->run, task->session, base, weight, token);
            co_await std::move(component);
        }
        base += weight;
    }
    reportProgress(task->run, 1.0);
    token.throwIfCancelled();

    const QString manifestPath = QDir(folder).filePath(AsrModels::manifestFileName);
    if (const auto error = writeFileAtomically(manifestPath, fetched.data))
        throw ModelFileError(QStringLiteral("write"), manifestPath, EIO);
    const auto status = AsrModels::installationStatus(folder);
    if (!status.isComplete())
        throw ModelDownloadError::extractionFailed(QStringLiteral("Incomplete install after download: ") +
                                                   status.summary());
    if (staged) {
        // The new release is complete and verified: only now does the working one make way.
        const QString previous = ultra + QStringLiteral(".previous");
        ModelFiles::removeItem(previous);
        ModelFiles::moveItem(ultra, previous);
        try {
            ModelFiles::moveItem(folder, ultra);
        } catch (...) {
            ModelFiles::moveItem(previous, ultra);
            throw;
        }
        ModelFiles::removeItem(previous);
        installer_.clearUltraFailure();
    }
    ModelFiles::removeItem(transferFolder());
    if (!QFileInfo::exists(installer_.v3Directory())) configuration_.store->setInstalledVersion(manifest.version);
}

void ModelDownloadManager::cancelRunInFlight() {
    currentTask_->token.cancel();
    cancelledTask_ = currentTask_;
    configuration_.store->setDownloadInProgress(false);
    finishRun(DownloadState::cancelled());
}

void ModelDownloadManager::cancelDownload() {
    if (!currentTask_) return;
    cancelRunInFlight();
}

QCoro::Task<> ModelDownloadManager::cancelDownloadAndWait() {
    if (currentTask_) cancelRunInFlight();
    if (const auto task = cancelledTask_) {
        auto wait = task->waitUntilEnded();
        co_await std::move(wait);
    }
}

void ModelDownloadManager::reset() {
    onStateChange = nullptr;
    if (currentTask_) cancelRunInFlight();
    setState(DownloadState::idle(), false);
}

void ModelDownloadManager::cleanupPartialDownloads() {
    installer_.cleanupPartialDownloads();
}

QString ModelDownloadManager::transferFolder() const {
    return ModelFiles::transferFolder(installer_.modelsRoot());
}

}  // namespace tessaline

#include "ModelDownloadManager.moc"

#include "moc_ModelDownloadManager.cpp"
