#pragma once

#include "TessalineUpdate/UpdateConfiguration.h"
#include "TessalineUtils/Error.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;
class QTimer;

namespace tessaline {

enum class DownloadErrorCode { networkError, httpError, fileWriteError, invalidURL, cancelled };

class DownloadError : public ErrorOf<DownloadError, DownloadErrorCode> {
public:
    DownloadError(DownloadErrorCode code, QString detail = {}, int status = 0);
    int httpStatus() const { return status_; }
    const QString& detail() const { return detail_; }
    bool operator==(const DownloadError& other) const { return kind() == other.kind() && status_ == other.status_; }

private:
    QString detail_;
    int status_ = 0;
};

using DownloadResult = std::expected<QString, DownloadError>;

// One download attempt, as the install controller sees it.
class UpdateDownloading {
public:
    using Progress = std::function<void(double)>;
    using Completion = std::function<void(DownloadResult)>;
    virtual ~UpdateDownloading() = default;
    // `fileName` is ours; the finished file lands as <cache folder>/<fileName>. `expectedBytes` is the
    // size the release announces, or std::nullopt.
    virtual void download(const QUrl& url, const QString& fileName, std::optional<qint64> expectedBytes,
                          Progress progress, Completion completion) = 0;
    virtual void cancel() = 0;
};

// Streams one file into the update cache folder. The file appears only once it has arrived whole;
// the outcome is delivered once per started transfer, on the main thread, never from inside `download`
// except when the cache folder cannot be made. A body longer than `expectedBytes` is cut one byte past
// it and handed over as it is, so the caller's size check refuses it without the disk filling first.
class UpdateDownloader final : public QObject, public UpdateDownloading {
    Q_OBJECT
public:
    UpdateDownloader(const UpdateConfiguration& configuration, QString cacheDirectory,
                     QNetworkAccessManager* network = nullptr, QObject* parent = nullptr);
    ~UpdateDownloader() override;

    void download(const QUrl& url, const QString& fileName, std::optional<qint64> expectedBytes, Progress progress,
                  Completion completion) override;
    void cancel() override;

    // "<cache>/Updates"; a private temporary folder when there is no cache folder.
    static QString cacheDirectory();
    // Empties the folder, the staging folder included.
    static void cleanupCache(const QString& directory);

private:
    void finish(DownloadResult result);
    void resetSession();

    UpdateConfiguration configuration_;
    QString directory_;
    QNetworkAccessManager* network_;
    std::unique_ptr<QNetworkAccessManager> ownNetwork_;
    QPointer<QNetworkReply> reply_;
    std::unique_ptr<QSaveFile> file_;
    QTimer* deadline_ = nullptr;
    Progress progress_;
    Completion completion_;
    int status_ = 0;
    bool cancelled_ = false;
    bool timedOut_ = false;
    std::optional<qint64> expectedBytes_;
    qint64 written_ = 0;
    bool cutOff_ = false;
    std::optional<QString> writeError_;
};

}  // namespace tessaline
