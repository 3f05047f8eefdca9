#include "TessalineTranscription/ASR/AsrModels.h"

#include "TessalineTranscription/ASR/TranscriptionEnvironment.h"
#include "TessalineTranscription/ModelDownloads/ModelDigest.h"
#include "TessalineTranscription/ModelDownloads/ModelMetadata.h"

#include "TessalineUtils/Paths.h"

#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cmath>
#include <future>
#include <mutex>

namespace tessaline {
namespace {

// The release manifest; none when it is missing, malformed or names a file that is not a
// single plain path component.
std::optional<ModelMetadata> readManifest(const QString& folder) {
    const auto data = ModelFiles::readRecord(QDir(folder).filePath(AsrModels::manifestFileName));
    if (!data) return std::nullopt;
    try {
        ModelMetadata manifest = ModelMetadata::decode(*data);
        if (manifest.firstUnsafeName()) return std::nullopt;
        return manifest;
    } catch (const ModelMetadataDecodingError&) {
        return std::nullopt;
    }
}

ml::ModelPtr loadModel(const QString& name, const QString& folder, ml::ComputeUnits units, ml::Runtime& runtime) {
    const auto modelPath = Paths::joinInside(folder, name);
    if (!modelPath) throw AsrModelsError::modelNotFound(name, QDir(folder).filePath(name));
    const QFileInfo info(*modelPath);
    if (!info.exists()) throw AsrModelsError::modelNotFound(name, *modelPath);
    if (!info.isDir()) throw AsrModelsError::loadingFailed(QStringLiteral("Model path is not a directory: ") + name);
    const QString data = QDir(*modelPath).filePath(QLatin1String(ml::kCompiledModelDataFile));
    if (!QFileInfo(data).isFile())
        throw AsrModelsError::loadingFailed(QStringLiteral("Missing coremldata.bin in model: ") + name);
    verifyVouchedFile(folder, name, data);
    ml::ModelConfiguration configuration;
    configuration.computeUnits = units;
    configuration.allowLowPrecisionAccumulationOnGPU = true;
    StandardErrorSilencer silence;
    return runtime.loadModel(*modelPath, configuration);
}

std::mutex silencerMutex;
int silencerDepth = 0;
int savedStandardError = -1;

}  // namespace

StandardErrorSilencer::StandardErrorSilencer() {
    std::lock_guard lock(silencerMutex);
    if (silencerDepth++ > 0) return;
    savedStandardError = ::dup(2);
    if (savedStandardError < 0) return;
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull >= 0) {
        ::dup2(devNull, 2);
        ::close(devNull);
    }
}

StandardErrorSilencer::~StandardErrorSilencer() {
    std::lock_guard lock(silencerMutex);
    if (--silencerDepth > 0) return;
    if (savedStandardError < 0) return;
    std::fflush(stderr);
    ::dup2(savedStandardError, 2);
    ::close(savedStandardError);
    savedStandardError = -1;
}

void verifyVouchedFile(const QString& releaseFolder, const QString& name, const QString& path) {
    const auto expected = vouchedDigest(releaseFolder, name);
    if (!expected) throw AsrModelsError::loadingFailed(QStringLiteral("No installation record vouches for ") + name);
    // The large encoder is hashed on every load: the hash uses the processor's SHA instructions.
    QString actual;
    try {
        actual = ModelFiles::sha256(path);
    } catch (const ModelFileError&) {
    }
    if (actual != *expected) throw AsrModelsError::damagedFile(name);
}

std::optional<QString> vouchedDigest(const QString& releaseFolder, const QString& name) {
    if (!Paths::isPlainComponent(name)) return std::nullopt;
    if (const auto record = ModelFiles::readRecord(QDir(releaseFolder).filePath(AsrModels::verifiedDigestsFileName))) {
        const QJsonValue value = QJsonDocument::fromJson(*record).object().value(name);
        static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
        const QString digest = value.toString().toLower();
        if (value.isString() && hex.match(digest).hasMatch()) return digest;
    }
    if (const auto manifest = readManifest(releaseFolder)) {
        for (const auto& file : manifest->logicalFiles()) {
            if (file.name != name) continue;
            if (file.joinedSHA256) return file.joinedSHA256->toLower();
            if (file.parts.size() == 1) return file.parts.front().sha256.toLower();
        }
    }
    return std::nullopt;
}

QString AsrModels::InstallationStatus::summary() const {
    auto list = [](const QStringList& l) { return l.isEmpty() ? QStringLiteral("none") : l.join(u','); };
    return QStringLiteral("repo=%1 complete=%2 entries=%3 missingDirs=%4 missingFiles=%5 partials=%6")
        .arg(repositoryDirectory, isComplete() ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(existingEntries.size())
        .arg(list(missingDirectories), list(missingFiles), list(partialDownloadFiles));
}

QString AsrModels::modelsRootDirectory(const std::optional<QString>& bundleIdentifier) {
    const auto environment = TranscriptionRuntime::environment();
    if (!environment) qFatal("The transcription environment is not installed");
    const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (support.isEmpty()) return QDir::tempPath();
    QString root = QDir(support).filePath(environment->storageFolderName);
    if (!bundleIdentifier || bundleIdentifier->isEmpty()) {
        root = QDir(root).filePath(QStringLiteral("unknown-bundle"));
    } else if (*bundleIdentifier != environment->productionBundleIdentifier) {
        // Another build keeps its models apart; an identifier that is not a plain name cannot be a folder.
        root = QDir(root).filePath(Paths::isPlainComponent(*bundleIdentifier) ? *bundleIdentifier
                                                                              : QStringLiteral("unknown-bundle"));
    }
    return QDir(root).filePath(QStringLiteral("Models"));
}

QString AsrModels::directory(AsrModelVersion version, const std::optional<QString>& bundleIdentifier) {
    return QDir(modelsRootDirectory(bundleIdentifier)).filePath(AsrModelVersions::folderName(version));
}

QString AsrModels::installDirectory(const std::optional<QString>& bundleIdentifier) {
    return QDir(modelsRootDirectory(bundleIdentifier)).filePath(modelFolderName);
}

std::optional<AsrModelVersion> AsrModels::activeRelease(const QString& modelsRoot) {
    const QDir root(modelsRoot);
    const bool ultraComplete =
        installationStatus(root.filePath(AsrModelVersions::folderName(AsrModelVersion::ultra))).isComplete();
    const bool v3Complete =
        installationStatus(root.filePath(AsrModelVersions::folderName(AsrModelVersion::v3))).isComplete();
    if (ultraComplete && (!QFileInfo::exists(root.filePath(failureRecordName)) || !v3Complete))
        return AsrModelVersion::ultra;
    if (v3Complete) return AsrModelVersion::v3;
    return std::nullopt;
}

QString AsrModels::repositoryDirectory(const std::optional<QString>& bundleIdentifier) {
    const QString root = modelsRootDirectory(bundleIdentifier);
    const auto active = activeRelease(root).value_or(AsrModelVersion::ultra);
    return QDir(root).filePath(AsrModelVersions::folderName(active));
}

AsrModels::InstallationStatus AsrModels::installationStatus(const QString& folder) {
    InstallationStatus status;
    status.repositoryDirectory = folder;
    const QDir dir(folder);
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const auto& entry : entries) {
        status.existingEntries << entry;
        if (QFileInfo(entry).suffix() == QLatin1String("downloading")) status.partialDownloadFiles << entry;
    }
    status.existingEntries.sort();
    status.partialDownloadFiles.sort();
    const auto manifest = readManifest(folder);
    if (!manifest) {
        status.missingFiles = {manifestFileName};
        return status;
    }
    for (const auto& file : manifest->logicalFiles()) {
        if (file.name.endsWith(QLatin1String(".tar.gz"))) {
            const QString stripped = file.name.chopped(7);
            if (!QFileInfo(dir.filePath(stripped)).isDir()) status.missingDirectories << stripped;
        } else if (!QFileInfo::exists(dir.filePath(file.name))) {
            status.missingFiles << file.name;
        }
    }
    status.missingDirectories.sort();
    status.missingFiles.sort();
    return status;
}

AsrModels AsrModels::load(const QString& folder, std::optional<ml::ComputeUnits> computeUnits,
                          std::optional<ml::ModelConfiguration> configuration, ml::Runtime& runtime) {
    const ml::ComputeUnits units =
        configuration ? configuration->computeUnits : computeUnits.value_or(ml::ComputeUnits::cpuAndNeuralEngine);
    auto start = [&](const QString& name, ml::ComputeUnits u) {
        return std::async(std::launch::async,
                          [&runtime, folder, name, u] { return loadModel(name, folder, u, runtime); });
    };
    auto preprocessor = start(ModelNames::ASR::preprocessorFile, ml::ComputeUnits::cpuOnly);
    auto encoder = start(ModelNames::ASR::encoderFile, units);
    auto decoder = start(ModelNames::ASR::decoderFile, units);
    auto joint = start(ModelNames::ASR::jointFile, units);

    AsrModels models;
    // The first failure in this order is the one reported; the other loads are awaited on the way out.
    models.joint = joint.get();
    const auto& outputs = models.joint->modelDescription();
    models.hasTopKOutputs = outputs.output("top_k_ids") && outputs.output("top_k_logits");
    models.encoder = encoder.get();
    models.preprocessor = preprocessor.get();
    models.decoder = decoder.get();
    models.vocabulary = loadVocabulary(folder);
    return models;
}

Vocabulary AsrModels::loadVocabulary(const QString& folder) {
    const QString path = QDir(folder).filePath(ModelNames::ASR::vocabularyFile);
    bool damaged = false;
    // A link to a device or an oversized file is refused before a byte of it is read.
    const auto read = ModelFiles::readRecord(path, &damaged);
    if (!read && !damaged) throw AsrModelsError::modelNotFound(ModelNames::ASR::vocabularyFile, path);
    if (!read) throw AsrModelsError::vocabularyCorrupt(ModelNames::ASR::vocabularyFile, VocabularyError::unparseable());
    const QByteArray& data = *read;
    // Only vouched bytes are parsed; the same bytes that were hashed are the ones used.
    const auto expected = vouchedDigest(folder, ModelNames::ASR::vocabularyFile);
    if (!expected)
        throw AsrModelsError::loadingFailed(QStringLiteral("No installation record vouches for ") +
                                            ModelNames::ASR::vocabularyFile);
    Sha256 digest;
    digest.update(data.constData(), size_t(data.size()));
    if (digest.finalHex() != *expected)
        throw AsrModelsError::vocabularyCorrupt(ModelNames::ASR::vocabularyFile, VocabularyError::unparseable());
    auto result = VocabularyValidator::validate(data, VocabularyValidator::defaultMinimumTokenCount);
    if (!result) throw AsrModelsError::vocabularyCorrupt(ModelNames::ASR::vocabularyFile, result.error());
    return std::move(*result);
}

std::optional<int> AsrModels::measuredThreads(const QString& folder) {
    const auto record = ModelFiles::readRecord(QDir(folder).filePath(speedRecordName), nullptr, 64 * 1024);
    if (!record) return std::nullopt;
    const QJsonValue threads = QJsonDocument::fromJson(*record).object().value(QStringLiteral("threads"));
    const double count = threads.toDouble(0);
    // A count no machine has is a damaged record.
    if (!threads.isDouble() || count != std::floor(count) || count < 1 || count > 1024) return std::nullopt;
    return static_cast<int>(count);
}

QString AsrModels::describeComputeUnits(ml::ComputeUnits units) {
    return describeComputeUnits(static_cast<int>(units));
}

QString AsrModels::describeComputeUnits(int rawValue) {
    switch (rawValue) {
        case static_cast<int>(ml::ComputeUnits::cpuOnly):
            return QStringLiteral("cpuOnly");
        case static_cast<int>(ml::ComputeUnits::cpuAndGPU):
            return QStringLiteral("cpuAndGPU");
        case static_cast<int>(ml::ComputeUnits::all):
            return QStringLiteral("all");
        case static_cast<int>(ml::ComputeUnits::cpuAndNeuralEngine):
            return QStringLiteral("cpuAndNeuralEngine");
        default:
            return QStringLiteral("unknown(%1)").arg(rawValue);
    }
}

}  // namespace tessaline
