#pragma once

#include "TessalineTranscription/ModelDownloads/ModelMetadata.h"

#include "TessalineUtils/Error.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace tessaline {

// The subsystem's error; its message is the one users see.
enum class ModelDownloadErrorCode {
    invalidURL,
    invalidManifest,
    downloadFailed,
    checksumMismatch,
    extractionFailed,
    metadataFetchFailed,
    unsupportedArchitecture,
};

class ModelDownloadError : public ErrorOf<ModelDownloadError, ModelDownloadErrorCode> {
public:
    static ModelDownloadError invalidURL(const QString& text) {
        return {Code::invalidURL, QStringLiteral("Invalid URL construction: "), text};
    }
    static ModelDownloadError invalidManifest(const QString& what) {
        return {Code::invalidManifest, QStringLiteral("The model manifest is not usable: "), what};
    }
    static ModelDownloadError downloadFailed(const QString& file) {
        return {Code::downloadFailed, QStringLiteral("Failed to download "), file};
    }
    static ModelDownloadError checksumMismatch(const QString& file) {
        return {Code::checksumMismatch, QStringLiteral("Checksum verification failed for "), file};
    }
    static ModelDownloadError extractionFailed(const QString& what) {
        return {Code::extractionFailed, QStringLiteral("Failed to extract: "), what};
    }
    static ModelDownloadError metadataFetchFailed() {
        return {Code::metadataFetchFailed, QStringLiteral("Failed to fetch model metadata"), {}};
    }
    static ModelDownloadError unsupportedArchitecture() {
        return {Code::unsupportedArchitecture, QStringLiteral("Requires a supported processor"), {}};
    }

    const QString& payload() const { return payload_; }
    QString errorDescription() const { return message(); }
    bool operator==(const ModelDownloadError& other) const {
        return kind() == other.kind() && payload_ == other.payload_;
    }

private:
    ModelDownloadError(Code code, const QString& text, QString payload)
        : ErrorOf(QStringLiteral("ModelDownloadError"), code, text + payload), payload_(std::move(payload)) {}
    QString payload_;
};

// Where the install record lives; the application keeps it in its preferences.
class ModelInstallStore {
public:
    virtual ~ModelInstallStore() = default;
    virtual std::optional<QString> installedVersion() const = 0;
    virtual void setInstalledVersion(const std::optional<QString>& version) = 0;
    virtual bool downloadInProgress() const = 0;
    virtual void setDownloadInProgress(bool inProgress) = 0;
    virtual std::optional<QDateTime> lastUpdateCheck() const = 0;
    virtual void setLastUpdateCheck(const std::optional<QDateTime>& date) = 0;
};

// A store that lives in memory only (tests, and builds that keep no record).
class InMemoryModelInstallStore final : public ModelInstallStore {
public:
    std::optional<QString> installedVersion() const override { return installedVersion_; }
    void setInstalledVersion(const std::optional<QString>& version) override { installedVersion_ = version; }
    bool downloadInProgress() const override { return downloadInProgress_; }
    void setDownloadInProgress(bool inProgress) override { downloadInProgress_ = inProgress; }
    std::optional<QDateTime> lastUpdateCheck() const override { return lastUpdateCheck_; }
    void setLastUpdateCheck(const std::optional<QDateTime>& date) override { lastUpdateCheck_ = date; }

private:
    std::optional<QString> installedVersion_;
    bool downloadInProgress_ = false;
    std::optional<QDateTime> lastUpdateCheck_;
};

class ModelTransport;

// Where models come from, where install records live and where failures are reported.
// Immutable once built; shared between threads.
struct ModelDownloadConfiguration {
    QString baseURL;
    QString pinnedVersion;
    std::function<void(std::exception_ptr, const QString&)> reportError;
    std::shared_ptr<ModelInstallStore> store;

    ModelDownloadConfiguration() = default;
    ModelDownloadConfiguration(QString baseURL, QString pinnedVersion, std::shared_ptr<ModelInstallStore> store,
                               std::function<void(std::exception_ptr, const QString&)> reportError)
        : baseURL(std::move(baseURL)),
          pinnedVersion(std::move(pinnedVersion)),
          reportError(std::move(reportError)),
          store(std::move(store)) {}

    // base + "/" + version + "/" + fileName; throws invalidURL when that is no usable address
    // (none configured, no absolute address, or plain HTTP to a host other than this machine).
    QUrl url(const QString& version, const QString& fileName) const;
    QUrl metadataURL() const;

    struct FetchedMetadata {
        ModelMetadata metadata;
        QByteArray data;
    };
    // The pinned version's manifest and its bytes as received (network work off the caller's thread).
    QCoro::Task<FetchedMetadata> fetchMetadata(ModelTransport& transport) const;

    void report(std::exception_ptr error, const QString& surface) const {
        if (reportError) reportError(error, surface);
    }
};

// True for https, and for http to a loopback address.
bool isAcceptableModelAddress(const QUrl& url);

}  // namespace tessaline
