#pragma once

#include "TessalineTranscription/ASR/ASRConfig.h"
#include "TessalineTranscription/ASR/VocabularyValidator.h"

#include "TessalineUtils/Error.h"
#include "platform/ml/Model.h"
#include "platform/ml/Runtime.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tessaline {

namespace ml = platform::ml;

enum class AsrModelsErrorCode { modelNotFound, loadingFailed, vocabularyCorrupt };

class AsrModelsError : public ErrorOf<AsrModelsError, AsrModelsErrorCode> {
public:
    static AsrModelsError modelNotFound(const QString& name, const QString& path) {
        return AsrModelsError(Code::modelNotFound, QStringLiteral("ASR model '%1' not found at: %2").arg(name, path),
                              name);
    }
    static AsrModelsError loadingFailed(const QString& message) {
        return AsrModelsError(Code::loadingFailed, QStringLiteral("Failed to load ASR models: ") + message);
    }
    // A file whose bytes are not the ones its installation record vouches for.
    static AsrModelsError damagedFile(const QString& name) {
        return AsrModelsError(Code::loadingFailed, QStringLiteral("Failed to load ASR models: Checksum mismatch for ") + name,
                              name);
    }
    static AsrModelsError vocabularyCorrupt(const QString& fileName, VocabularyError reason) {
        AsrModelsError e(Code::vocabularyCorrupt,
                         QStringLiteral("ASR vocabulary '%1' is unusable: %2").arg(fileName, reason.description()),
                         fileName);
        e.reason_ = reason;
        return e;
    }
    bool isVocabularyCorrupt() const { return kind() == Code::vocabularyCorrupt; }
    bool isDamagedFile() const { return kind() == Code::loadingFailed && !fileName_.isEmpty(); }
    const QString& fileName() const { return fileName_; }
    VocabularyError reason() const { return reason_; }

private:
    AsrModelsError(Code code, QString message, QString fileName = {})
        : ErrorOf(QStringLiteral("AsrModelsError"), code, std::move(message)), fileName_(std::move(fileName)) {}
    QString fileName_;
    VocabularyError reason_;
};

// File names inside a release folder.
namespace ModelNames::ASR {
inline const QString preprocessor = QStringLiteral("Preprocessor");
inline const QString encoder = QStringLiteral("Encoder");
inline const QString decoder = QStringLiteral("Decoder");
inline const QString joint = QStringLiteral("JointDecisionv3");
inline const QString preprocessorFile = QStringLiteral("Preprocessor.mlmodelc");
inline const QString encoderFile = QStringLiteral("Encoder.mlmodelc");
inline const QString decoderFile = QStringLiteral("Decoder.mlmodelc");
inline const QString jointFile = QStringLiteral("JointDecisionv3.mlmodelc");
inline const QString vocabularyFile = QStringLiteral("parakeet_vocab.json");
}  // namespace ModelNames::ASR

// The loaded model set of one release folder.
struct AsrModels {
    ml::ModelPtr encoder;
    ml::ModelPtr preprocessor;
    ml::ModelPtr decoder;
    ml::ModelPtr joint;
    Vocabulary vocabulary;
    bool hasTopKOutputs = false;

    static inline const QString modelFolderName = QStringLiteral("parakeet-ultra-coreml");
    static inline const QString manifestFileName = QStringLiteral("manifest.json");
    static inline const QString failureRecordName = QStringLiteral("ultra-load-failure.json");
    // Digests of the unpacked model files, written by the installer once it has checked them.
    static inline const QString verifiedDigestsFileName = QStringLiteral("download.digests.json");
    // The recogniser's speed on this machine at each thread count, measured by the installer:
    // {"threads": <the fastest count>, "seconds": {"<count>": <seconds of a 15 s window>, ...}}.
    static inline const QString speedRecordName = QStringLiteral("speed.json");

    struct InstallationStatus {
        QString repositoryDirectory;
        QStringList missingDirectories;
        QStringList missingFiles;
        QStringList partialDownloadFiles;
        QStringList existingEntries;

        bool isComplete() const { return missingDirectories.isEmpty() && missingFiles.isEmpty(); }
        bool hasPartialArtifacts() const { return !partialDownloadFiles.isEmpty(); }
        bool hasAnyFiles() const { return !existingEntries.isEmpty(); }
        QString summary() const;
        bool operator==(const InstallationStatus&) const = default;
    };

    static QString modelsRootDirectory(const std::optional<QString>& bundleIdentifier);
    static QString directory(AsrModelVersion version, const std::optional<QString>& bundleIdentifier);
    static QString installDirectory(const std::optional<QString>& bundleIdentifier);
    static std::optional<AsrModelVersion> activeRelease(const QString& modelsRoot);
    static QString repositoryDirectory(const std::optional<QString>& bundleIdentifier);
    static InstallationStatus installationStatus(const QString& folder);

    // Loads the four networks and the vocabulary of a release folder. Every file is loaded only
    // after its SHA-256 matched the installation records.
    static AsrModels load(const QString& folder, std::optional<ml::ComputeUnits> computeUnits = std::nullopt,
                          std::optional<ml::ModelConfiguration> configuration = std::nullopt,
                          ml::Runtime& runtime = ml::Runtime::standard());
    static Vocabulary loadVocabulary(const QString& folder);
    // The thread count the speed record of a release folder found fastest; none without a readable record.
    static std::optional<int> measuredThreads(const QString& folder);

    static QString describeComputeUnits(ml::ComputeUnits units);
    static QString describeComputeUnits(int rawValue);
};

// Points descriptor 2 at /dev/null while alive; overlapping sections restore it once the last ends.
class StandardErrorSilencer {
public:
    StandardErrorSilencer();
    ~StandardErrorSilencer();
    StandardErrorSilencer(const StandardErrorSilencer&) = delete;
    StandardErrorSilencer& operator=(const StandardErrorSilencer&) = delete;
};

// The SHA-256 (lower-case hex) the installation records give for a model file of a release:
// the installer's digest record, else an unsplit manifest entry of that name.
std::optional<QString> vouchedDigest(const QString& releaseFolder, const QString& name);
// Throws AsrModelsError(loadingFailed) unless the records vouch for `name` and the file at `path` has
// that digest: a network archive is code for its interpreter and is never loaded unchecked.
void verifyVouchedFile(const QString& releaseFolder, const QString& name, const QString& path);

}  // namespace tessaline
