#pragma once

#include "TessalineTranscription/ASR/ModelDownloads.h"
#include "TessalineTranscription/ModelDownloads/DownloadAmount.h"
#include "TessalineTranscription/ModelDownloads/ModelDownloadConfiguration.h"
#include "TessalineTranscription/ModelDownloads/ModelInstaller.h"
#include "TessalineTranscription/ModelDownloads/ModelTransport.h"

#include "TessalineUtils/Cancellation.h"
#include "TessalineUtils/Clock.h"

#include <QObject>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace tessaline {

// Fetches the speech model from the model server and installs it; one run at a time, main thread.
class ModelDownloadManager final : public QObject, public ModelDownloads {
    Q_OBJECT
public:
    struct DownloadState {
        enum class Kind { idle, downloading, completed, failed, cancelled };
        Kind kind = Kind::idle;
        double progress = 0;  // downloading
        QString message;      // failed

        static DownloadState idle() { return {}; }
        static DownloadState downloading(double progress) { return {Kind::downloading, progress, {}}; }
        static DownloadState completed() { return {Kind::completed, 0, {}}; }
        static DownloadState failed(QString message) { return {Kind::failed, 0, std::move(message)}; }
        static DownloadState cancelled() { return {Kind::cancelled, 0, {}}; }
        bool operator==(const DownloadState&) const = default;
    };

    enum class NetworkPolicy { userRequested, background };

    struct MigrationOutcome {
        enum class Kind { keptV3, switched, inconclusive };
        Kind kind = Kind::inconclusive;
        QString reason;  // keptV3

        static MigrationOutcome keptV3(QString reason) { return {Kind::keptV3, std::move(reason)}; }
        static MigrationOutcome switched() { return {Kind::switched, {}}; }
        static MigrationOutcome inconclusive() { return {Kind::inconclusive, {}}; }
        bool operator==(const MigrationOutcome&) const = default;
    };

    static constexpr int maxRetries = 3;
    static inline const QString interruptedMessage = QStringLiteral("The download was interrupted");

    ModelDownloadManager(ModelDownloadConfiguration configuration, ModelInstaller installer,
                         Clock& clock = Clock::system(), std::shared_ptr<ModelTransport> transport = nullptr,
                         QObject* parent = nullptr);
    ~ModelDownloadManager() override;

    // The process's manager, made from the installed transcription environment on first use
    // (main thread). `setShared` lets the application or a test put its own in place.
    static ModelDownloadManager& shared();
    static void setShared(ModelDownloadManager* manager);

    const ModelDownloadConfiguration& configuration() const { return configuration_; }
    const ModelInstaller& installer() const { return installer_; }
    const SessionConfiguration& sessionConfiguration() const { return sessionConfiguration_; }
    void setSessionConfiguration(SessionConfiguration configuration) { sessionConfiguration_ = configuration; }
    ModelTransport& transport() const { return *transport_; }
    const DownloadState& state() const { return state_; }
    // The bytes of the running run accounted for, as they come (the state moves by whole percents only).
    const DownloadAmount& amount() const { return amount_; }

    // The one observer; called with each new state, dropped after a run's final one.
    std::function<void(const DownloadState&)> onStateChange;

    bool startDownload(NetworkPolicy policy);
    void cancelDownload();
    QCoro::Task<> cancelDownloadAndWait();
    void reset();
    bool isDownloading() const { return currentTask_ != nullptr; }
    bool isUserDownloading() const { return isDownloading() && currentPolicy_ == NetworkPolicy::userRequested; }
    void cleanupPartialDownloads();
    QCoro::Task<> redownloadFile(QString fileName, QString modelFolder) override;

    // Migration between model versions.
    InstallReconciliation reconcileInstallState();
    QCoro::Task<MigrationOutcome> concludeMigration(std::function<QCoro::Task<>()> proving);
    bool fallBackToV3(std::exception_ptr loadError) override;
    void clearInstallRecord();
    void deleteAllModelFiles();

    // One component of a run.
    bool isComponentInstalled(const ModelMetadata::LogicalFile& file, const QString& folder) const;
    QCoro::Task<> downloadComponent(const ModelMetadata::LogicalFile& file, const QString& version,
                                    const QString& folder, std::optional<QUuid> run, SessionConfiguration session,
                                    double baseProgress, double progressWeight, CancellationToken cancellation);

    // Progress and the end of a run (main thread).
    void reportProgress(std::optional<QUuid> run, double fraction);
    void finishRun(DownloadState state);
    SessionConfiguration sessionConfiguration(NetworkPolicy policy) const;

Q_SIGNALS:
    void stateChanged();

private:
    struct RunTask;
    QCoro::Task<> runBody(std::shared_ptr<RunTask> task, std::shared_ptr<RunTask> previous);
    QCoro::Task<> performDownload(std::shared_ptr<RunTask> task);
    // Fetches one file or part of the manifest into `folder`/`name`.downloading with the attempt loop.
    QCoro::Task<> fetchVerified(QString version, ModelMetadata::FileEntry entry, QString folder,
                                std::optional<QUuid> run, SessionConfiguration session, double base, double weight,
                                CancellationToken cancellation);
    QCoro::Task<QString> downloadWithProgress(QUrl url, ModelMetadata::FileEntry entry, double base, double weight,
                                              std::optional<QUuid> run, SessionConfiguration session,
                                              CancellationToken cancellation);
    QCoro::Task<> installArchive(QString archive, QString name, QString baseName, QString extractionFolder,
                                 QString destination);
    void cancelRunInFlight();
    // Removes from `folder` the file a load found damaged (see `fallBackToV3`).
    void removeDamagedFile(const QString& folder, std::exception_ptr loadError);
    void setState(DownloadState state, bool notify);
    QString transferFolder() const;
    void writeVerifiedDigests(const QString& folder, const ModelMetadata& manifest) const;

    ModelDownloadConfiguration configuration_;
    ModelInstaller installer_;
    Clock& clock_;
    std::shared_ptr<ModelTransport> transport_;
    SessionConfiguration sessionConfiguration_;
    DownloadState state_;
    std::shared_ptr<RunTask> currentTask_;
    std::optional<QUuid> currentRun_;
    NetworkPolicy currentPolicy_ = NetworkPolicy::userRequested;
    std::shared_ptr<RunTask> cancelledTask_;
    int lastReportedPercentage_ = 0;
    DownloadAmount amount_;
};

}  // namespace tessaline
