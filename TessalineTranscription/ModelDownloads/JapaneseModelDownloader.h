#pragma once

#include "TessalineTranscription/ModelDownloads/DownloadAmount.h"
#include "TessalineTranscription/ModelDownloads/ModelMetadata.h"

#include "TessalineUtils/Error.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace tessaline {

class ModelTransport;

// Addresses of the Japanese model's files on the vendor's model host.
struct ModelRegistry {
    enum class ErrorCode { invalidURL };
    class Error : public ErrorOf<Error, ErrorCode> {
    public:
        explicit Error(const QString& text)
            : ErrorOf(QStringLiteral("ModelRegistry.Error"), ErrorCode::invalidURL,
                      QStringLiteral("Invalid URL construction: ") + text) {}
    };

    // Ends with "/parakeet-0.6b-ja-coreml/"; empty when no model host is configured.
    QString baseAddress;

    // The host from the deployment configuration ("ModelHostURL").
    static ModelRegistry standard();
    // base + fileName; throws Error for no address, or plain HTTP to another machine.
    QUrl url(const QString& fileName) const;
};

// Installs the Japanese model from a manifest whose digest is pinned in the program, and repairs
// single files of it. Main thread; callers arriving while an installation runs join it.
class JapaneseModelDownloader : public QObject {
    Q_OBJECT
public:
    enum class DownloadErrorCode {
        manifestUnavailable,
        unsafeFileName,
        checksumMismatch,
        extractionFailed,
        notRepairable,
        manifestNotPinned,
    };
    class DownloadError : public ErrorOf<DownloadError, DownloadErrorCode> {
    public:
        DownloadError(DownloadErrorCode code, QString payload = {});
        const QString& payload() const { return payload_; }
        bool operator==(const DownloadError& other) const {
            return kind() == other.kind() && payload_ == other.payload_;
        }

    private:
        QString payload_;
    };

    static inline const QString folderName = QStringLiteral("parakeet-0.6b-ja-coreml");
    // The digest of the one manifest this build accepts; set at release time.
    static QString pinnedManifestSHA256();

    JapaneseModelDownloader(QString manifestSHA256, ModelRegistry registry, QString modelsRoot,
                            std::shared_ptr<ModelTransport> transport = nullptr, QObject* parent = nullptr);
    ~JapaneseModelDownloader() override;

    static JapaneseModelDownloader& shared();

    static bool isInstalled(const std::optional<QString>& folder, const QString& modelsRoot);
    bool isInstalled(const std::optional<QString>& folder = std::nullopt) const;
    QString defaultFolder() const;

    std::optional<double> progress() const { return progress_; }
    // The running installation's bytes as they arrive; unknown when none runs.
    const DownloadAmount& amount() const { return amount_; }
    bool isInstalling() const { return installation_ != nullptr; }
    // Without a model host, or without the digest of the manifest it accepts, every installation
    // fails before it starts.
    bool canInstall() const { return !registry_.baseAddress.isEmpty() && !manifestSHA256_.isEmpty(); }

    QCoro::Task<> ensureInstalled(std::optional<QString> folder = std::nullopt);
    QCoro::Task<> repairFile(QString name, std::optional<QString> folder = std::nullopt);
    QCoro::Task<> install(QString target);
    QCoro::Task<ModelMetadata> fetchManifest();
    // The verified file at a private temporary place the caller moves or deletes.
    QCoro::Task<QString> downloadFile(ModelMetadata::FileEntry entry);
    QCoro::Task<QString> assembleParts(ModelMetadata::LogicalFile file, QString staging);
    QString safeDestination(const QString& name, const QString& folder) const;

Q_SIGNALS:
    void progressChanged();

private:
    struct Installation;
    QCoro::Task<> runInstallation(std::shared_ptr<Installation> installation, QString target);
    QString transferFolder() const;

    QString manifestSHA256_;
    ModelRegistry registry_;
    QString modelsRoot_;
    std::shared_ptr<ModelTransport> transport_;
    std::optional<double> progress_;
    DownloadAmount amount_;
    std::shared_ptr<Installation> installation_;
};

}  // namespace tessaline
