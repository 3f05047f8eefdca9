#include "TessalineTranscription/ModelDownloads/ModelInstaller.h"

#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineTranscription/ModelDownloads/ModelFiles.h"

#include "TessalineUtils/BundleInfo.h"
#include "TessalineUtils/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>

namespace tessaline {
namespace {

bool exists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QJsonObject readComponents(const QString& folder) {
    const auto data = ModelFiles::readRecord(QDir(folder).filePath(ModelInstaller::componentsFileName));
    if (!data) return {};
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    return document.isObject() ? document.object() : QJsonObject{};
}

// The first `limit` user-perceived characters.
QString prefixOfGraphemes(const QString& text, int limit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype position = 0;
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) return text;
        position = next;
        ++count;
    }
    return text.left(position);
}

}  // namespace

QString toString(InstallReconciliation value) {
    switch (value) {
        case InstallReconciliation::installed:
            return QStringLiteral("installed");
        case InstallReconciliation::migrationNeeded:
            return QStringLiteral("migrationNeeded");
        case InstallReconciliation::ultraUnproven:
            return QStringLiteral("ultraUnproven");
        case InstallReconciliation::resumeInterruptedDownload:
            return QStringLiteral("resumeInterruptedDownload");
        case InstallReconciliation::notInstalled:
            return QStringLiteral("notInstalled");
    }
    return {};
}

ModelInstaller::UltraFailure ModelInstaller::UltraFailure::fromJson(const QJsonObject& object) {
    const QJsonValue version = object.value(QLatin1String("ultraVersion"));
    const QJsonValue app = object.value(QLatin1String("appVersion"));
    const QJsonValue date = object.value(QLatin1String("date"));
    const QJsonValue reason = object.value(QLatin1String("reason"));
    if (!version.isString() || !app.isString() || !date.isString() || !reason.isString())
        throw ModelMetadataDecodingError(QStringLiteral("The failure record lacks a member."));
    const QDateTime when = QDateTime::fromString(date.toString(), Qt::ISODate);
    if (!when.isValid()) throw ModelMetadataDecodingError(QStringLiteral("The failure record's date is not ISO 8601."));
    return {version.toString(), app.toString(), when.toUTC(), reason.toString()};
}

QJsonObject toJson(const ModelInstaller::UltraFailure& failure) {
    return QJsonObject{{QStringLiteral("ultraVersion"), failure.ultraVersion},
                       {QStringLiteral("appVersion"), failure.appVersion},
                       {QStringLiteral("date"), failure.date.toUTC().toString(Qt::ISODate)},
                       {QStringLiteral("reason"), failure.reason}};
}

QString ModelInstaller::currentAppVersion() {
    const auto& bundle = BundleInfo::main();
    auto part = [&](const char* key) {
        const auto value = bundle.string(QLatin1String(key));
        return value && !value->isEmpty() ? *value : QStringLiteral("0");
    };
    return part("CFBundleShortVersionString") + QStringLiteral(" (") + part("CFBundleVersion") + u')';
}

ModelInstaller::ModelInstaller(QString modelsRoot, std::shared_ptr<ModelInstallStore> store, QString pinnedVersion,
                               QString appVersion)
    : modelsRoot_(std::move(modelsRoot)),
      store_(std::move(store)),
      pinnedVersion_(std::move(pinnedVersion)),
      appVersion_(std::move(appVersion)) {}

QString ModelInstaller::installDirectory() const {
    return directory(AsrModelVersion::ultra);
}
QString ModelInstaller::v3Directory() const {
    return directory(AsrModelVersion::v3);
}
QString ModelInstaller::incomingDirectory() const {
    return installDirectory() + QStringLiteral(".incoming");
}
QString ModelInstaller::directory(AsrModelVersion version) const {
    return QDir(modelsRoot_).filePath(AsrModelVersions::folderName(version));
}

QString ModelInstaller::ultraManifestVersion() const {
    if (const auto data = ModelFiles::readRecord(QDir(installDirectory()).filePath(AsrModels::manifestFileName))) {
        try {
            return ModelMetadata::decode(*data).version;
        } catch (const ModelMetadataDecodingError&) {
        }
    }
    return pinnedVersion_;
}

InstallReconciliation ModelInstaller::reconcile(const QDateTime& now) const {
    cleanupPartialDownloads();
    const auto ultra = AsrModels::installationStatus(installDirectory());
    const auto v3 = AsrModels::installationStatus(v3Directory());
    const bool v3Present = exists(v3Directory());
    const bool marker = exists(QDir(modelsRoot_).filePath(attemptMarkerName));

    if (marker) {
        endUltraAttempt();
        if (v3Present) recordUltraFailure(failureReasonAppEnded, now);
    }

    bool failureInForce = false;
    if (v3Present) {
        if (const auto data = ModelFiles::readRecord(QDir(modelsRoot_).filePath(failureRecordName))) {
            std::optional<UltraFailure> failure;
            try {
                const QJsonDocument document = QJsonDocument::fromJson(*data);
                if (document.isObject()) failure = UltraFailure::fromJson(document.object());
            } catch (const ModelMetadataDecodingError&) {
            }
            if (failure) {
                const double age = double(failure->date.msecsTo(now)) / 1000.0;
                failureInForce = failure->appVersion == appVersion_ && age < ultraRetryInterval;
                if (!failureInForce) clearUltraFailure();
            }
        }
    }

    if (!ultra.isComplete()) {
        if (!store_->installedVersion() && v3Present) store_->setInstalledVersion(QStringLiteral("v3"));
        if (!v3.isComplete()) {
            if (store_->downloadInProgress() && (ultra.hasPartialArtifacts() || ultra.hasAnyFiles()))
                return InstallReconciliation::resumeInterruptedDownload;
            return InstallReconciliation::notInstalled;
        }
        return failureInForce ? InstallReconciliation::installed : InstallReconciliation::migrationNeeded;
    }
    store_->setDownloadInProgress(false);
    if (v3Present) return failureInForce ? InstallReconciliation::installed : InstallReconciliation::ultraUnproven;
    store_->setInstalledVersion(ultraManifestVersion());
    return InstallReconciliation::installed;
}

void ModelInstaller::cleanupPartialDownloads() const {
    for (const QString& folder : {v3Directory(), installDirectory(), incomingDirectory()}) {
        const QDir dir(folder);
        for (const auto& entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            const QString suffix = QFileInfo(entry).suffix();
            if (suffix == u"downloading" || suffix == u"extracting") ModelFiles::removeItem(dir.filePath(entry));
        }
    }
}

bool ModelInstaller::prepareInstallDirectory(const QString& version) const {
    return prepareDirectory(installDirectory(), version);
}

bool ModelInstaller::prepareDirectory(const QString& folder, const QString& version) const {
    const QString versionFile = QDir(folder).filePath(versionFileName);
    if (const auto data = ModelFiles::readRecord(versionFile); data && QString::fromUtf8(*data).trimmed() == version)
        return true;
    if (exists(folder) && !ModelFiles::removeItem(folder))
        throw ModelFileError(QStringLiteral("remove"), folder, EACCES);
    if (!Paths::makePrivateFolder(folder)) throw ModelFileError(QStringLiteral("create"), folder, EACCES);
    if (const auto error = writeFileAtomically(versionFile, version.toUtf8()))
        throw ModelFileError(QStringLiteral("write"), versionFile, EIO);
    return false;
}

bool ModelInstaller::componentIsCurrent(const QString& name, const QString& contentID) const {
    return componentIsCurrent(installDirectory(), name, contentID);
}

bool ModelInstaller::componentIsCurrent(const QString& folder, const QString& name, const QString& contentID) const {
    const QJsonValue value = readComponents(folder).value(name);
    return value.isString() && value.toString() == contentID;
}

void ModelInstaller::recordComponent(const QString& name, const QString& contentID) const {
    recordComponent(installDirectory(), name, contentID);
}

void ModelInstaller::recordComponent(const QString& folder, const QString& name, const QString& contentID) const {
    QJsonObject components = readComponents(folder);
    components.insert(name, contentID);
    writeFileAtomically(QDir(folder).filePath(componentsFileName),
                        QJsonDocument(components).toJson(QJsonDocument::Compact));
}

void ModelInstaller::beginUltraAttempt() const {
    Paths::makePrivateFolder(modelsRoot_);
    QFile marker(QDir(modelsRoot_).filePath(attemptMarkerName));
    marker.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void ModelInstaller::endUltraAttempt() const {
    QFile::remove(QDir(modelsRoot_).filePath(attemptMarkerName));
}

std::optional<ModelInstaller::UltraFailure> ModelInstaller::ultraFailure() const {
    const auto data = ModelFiles::readRecord(QDir(modelsRoot_).filePath(failureRecordName));
    if (!data) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isObject()) return std::nullopt;
    try {
        return UltraFailure::fromJson(document.object());
    } catch (const ModelMetadataDecodingError&) {
        return std::nullopt;
    }
}

void ModelInstaller::recordUltraFailure(const QString& reason, const QDateTime& now) const {
    // Whole seconds: the record keeps no fractions, and what is read back must match what was meant.
    const QDateTime date = QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch(), Qt::UTC);
    const UltraFailure failure{ultraManifestVersion(), appVersion_, date, prefixOfGraphemes(reason, 500)};
    Paths::makePrivateFolder(modelsRoot_);
    writeFileAtomically(QDir(modelsRoot_).filePath(failureRecordName),
                        QJsonDocument(toJson(failure)).toJson(QJsonDocument::Compact));
}

void ModelInstaller::clearUltraFailure() const {
    QFile::remove(QDir(modelsRoot_).filePath(failureRecordName));
}

bool ModelInstaller::finishMigration() const {
    if (!AsrModels::installationStatus(installDirectory()).isComplete()) return false;
    if (!exists(v3Directory())) return false;
    return ModelFiles::removeItem(v3Directory());
}

}  // namespace tessaline
