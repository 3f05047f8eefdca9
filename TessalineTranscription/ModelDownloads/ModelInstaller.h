#pragma once

#include "TessalineTranscription/ASR/ASRConfig.h"
#include "TessalineTranscription/ModelDownloads/ModelDownloadConfiguration.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

namespace tessaline {

// What start-up finds on disk, for the transcription service to act on.
enum class InstallReconciliation { installed, migrationNeeded, ultraUnproven, resumeInterruptedDownload, notInstalled };
QString toString(InstallReconciliation value);

// Everything on disk that says which release is usable and how far an installation got.
// Holds no mutable state; every operation is a plain file-system call on the caller's thread.
class ModelInstaller {
public:
    struct UltraFailure {
        QString ultraVersion;
        QString appVersion;
        QDateTime date;
        QString reason;
        bool operator==(const UltraFailure&) const = default;
        static UltraFailure fromJson(const QJsonObject& object);  // throws on a missing member
    };

    static constexpr double ultraRetryInterval = 604800;
    static inline const QString attemptMarkerName = QStringLiteral("ultra-attempt.marker");
    static inline const QString failureRecordName = QStringLiteral("ultra-load-failure.json");
    static inline const QString versionFileName = QStringLiteral("download.version");
    static inline const QString componentsFileName = QStringLiteral("download.components.json");
    static inline const QString failureReasonAppEnded = QStringLiteral("The app ended while Ultra was loading");

    // "<short version> (<build>)", a missing value giving 0.
    static QString currentAppVersion();

    ModelInstaller(QString modelsRoot, std::shared_ptr<ModelInstallStore> store, QString pinnedVersion,
                   QString appVersion);

    const QString& modelsRoot() const { return modelsRoot_; }
    const std::shared_ptr<ModelInstallStore>& store() const { return store_; }
    const QString& pinnedVersion() const { return pinnedVersion_; }
    const QString& appVersion() const { return appVersion_; }

    QString installDirectory() const;
    QString v3Directory() const;
    QString directory(AsrModelVersion version) const;
    // Where a new version is filled while a working Ultra release of another version keeps serving.
    QString incomingDirectory() const;

    InstallReconciliation reconcile(const QDateTime& now) const;
    void cleanupPartialDownloads() const;
    // True: `folder` already belongs to this version and is kept; false: emptied and made afresh.
    bool prepareInstallDirectory(const QString& version) const;
    bool prepareDirectory(const QString& folder, const QString& version) const;
    bool componentIsCurrent(const QString& name, const QString& contentID) const;
    bool componentIsCurrent(const QString& folder, const QString& name, const QString& contentID) const;
    void recordComponent(const QString& name, const QString& contentID) const;
    void recordComponent(const QString& folder, const QString& name, const QString& contentID) const;
    void beginUltraAttempt() const;
    void endUltraAttempt() const;
    std::optional<UltraFailure> ultraFailure() const;
    void recordUltraFailure(const QString& reason, const QDateTime& now) const;
    void clearUltraFailure() const;
    bool finishMigration() const;

    // The Ultra folder manifest's version, else the pinned version.
    QString ultraManifestVersion() const;

private:
    QString modelsRoot_;
    std::shared_ptr<ModelInstallStore> store_;
    QString pinnedVersion_;
    QString appVersion_;
};

QJsonObject toJson(const ModelInstaller::UltraFailure& failure);

}  // namespace tessaline
