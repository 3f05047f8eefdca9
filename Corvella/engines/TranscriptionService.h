#pragma once

#include "Corvella/engines/ModelState.h"

#include "TessalineTranscription/ASR/AsrEngine.h"
#include "TessalineTranscription/ASR/DecodeBias.h"
#include "TessalineTranscription/ModelDownloads/DownloadAmount.h"
#include "TessalineUtils/Clock.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace tessaline {
class Preferences;
}

namespace corvella {

// What the service uses of the model download manager, its migration operations and the update
// checker: a narrow seam that the installation code fills (and tests fake).
class ServiceModelDownloads {
public:
    struct DownloadState {
        enum class Kind { idle, downloading, completed, failed, cancelled };
        Kind kind = Kind::idle;
        double progress = 0;
        QString message;
    };
    enum class Policy { userRequested, background };
    enum class InstallReconciliation {
        installed,
        migrationNeeded,
        ultraUnproven,
        resumeInterruptedDownload,
        notInstalled
    };
    using Proof = std::function<QCoro::Task<>()>;

    virtual ~ServiceModelDownloads() = default;
    virtual bool isDownloading() const = 0;
    // The manager's one observer; dropped by the manager after a final state.
    virtual void setOnStateChange(std::function<void(const DownloadState&)> observer) = 0;
    virtual void startDownload(Policy policy) = 0;
    // The bytes of the running download as they come; unknown when none runs.
    virtual tessaline::DownloadAmount amount() const { return {}; }
    virtual InstallReconciliation reconcileInstallState() = 0;
    // Runs the proof of the newer release and records its outcome; never fails.
    virtual QCoro::Task<> concludeMigration(Proof proving) = 0;
    // A newer release's version, when the server offers one (at most one question a day).
    virtual QCoro::Task<std::optional<QString>> checkForUpdateIfNeeded(QString currentVersion) = 0;
    // The recogniser's side of the same manager (fallback and repair), when there is one.
    virtual tessaline::ModelDownloads* recogniserDownloads() { return nullptr; }
};

// Owns the on-device recogniser and publishes the state of its speech model. Main thread.
class TranscriptionService final : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool checksForUpdates = true;
        // Where the recogniser's model files come from; none: the application's models root.
        std::unique_ptr<tessaline::AsrEngineBackend> backend;
        tessaline::Clock* clock = nullptr;
        tessaline::Preferences* preferences = nullptr;  // none: the standard preferences
        tessaline::MemoryPressureSource* memoryPressure = nullptr;
        // Application-support folder holding the model folders; none: the platform's.
        std::optional<QString> applicationSupportFolder;
        // The user's preferred languages, most preferred first; none: the system locale's.
        std::function<QStringList()> systemLanguages;
    };

    TranscriptionService(std::shared_ptr<ServiceModelDownloads> downloads, Options options, QObject* parent = nullptr);
    ~TranscriptionService() override;

    // The one service of the process. `installShared` runs once at start-up before first use; without
    // it the first use makes a service whose download manager finds nothing installed and downloads nothing.
    static TranscriptionService& shared();
    static void installShared(std::unique_ptr<TranscriptionService> service);

    const ModelState& modelState() const { return modelState_; }
    // Also used by onboarding when it starts a download itself.
    void setModelState(const ModelState& state);

    tessaline::AsrEngine& engine() { return *engine_; }
    ServiceModelDownloads& downloadManager() { return *downloads_; }
    bool checksForUpdates() const { return checksForUpdates_; }
    bool isMigratingToUltra() const { return isMigratingToUltra_; }

    void refreshInstallState();
    // Without a usable model and no download running: takes up a complete model found on disk (one
    // installed by hand after a failed download) and loads it. Whether it did; reads the disk only.
    bool adoptInstalledModel();
    void startDownload();
    void loadIfNeeded();

    // Set by the dictation controller.
    std::function<bool()> isDictationOpen = [] { return false; };
    std::function<void()> onModelsUnloaded;
    std::function<void()> onModelReady;
    // Runs instead of the recogniser's own proof of the newer release (tests).
    std::function<QCoro::Task<>()> ultraProofOverride;

    // The bias of the user's languages, read afresh from the preferences.
    tessaline::DecodeBias decodeBias() const;
    // Picked normalisation language codes (none: nothing stored) and the system's preferred languages.
    static tessaline::DecodeBias decodeBias(const std::optional<QStringList>& pickedCodes,
                                            const QStringList& systemLanguages);
    // Where an earlier release kept the speech models, inside the application-support folder.
    static inline const QString legacyModelFolderName = QStringLiteral("CorvellaSpeech");

Q_SIGNALS:
    void modelStateChanged();

private:
    bool activeReleaseComplete() const;
    void handleEvent(const tessaline::AsrEngineEvent& event);
    void moveLegacyModelFolder();
    void startMigrationDownload();
    void startUltraProof();
    QCoro::Task<> runUpdateCheck();
    QCoro::Task<> runUltraProof();
    QCoro::Task<> runLoad();
    QCoro::Task<> resetAfterCancel();

    std::shared_ptr<ServiceModelDownloads> downloads_;
    bool checksForUpdates_;
    tessaline::Clock& clock_;
    tessaline::Preferences* preferences_;
    std::optional<QString> applicationSupportFolder_;
    std::function<QStringList()> systemLanguages_;
    std::unique_ptr<tessaline::AsrEngine> engine_;
    ModelState modelState_;
    bool isMigratingToUltra_ = false;
    std::optional<QCoro::Task<>> migrationTask_;
};

}  // namespace corvella
