#include "TessalineUpdate/UpdateDownloader.h"

#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTimer>

TESSALINE_LOG(lcUpdateDownloader, "UpdateDownloader")

namespace tessaline {

namespace {

QString downloadMessage(DownloadErrorCode code, int status) {
    switch (code) {
        case DownloadErrorCode::networkError:
            return QStringLiteral("Couldn't connect. Check your internet.");
        case DownloadErrorCode::httpError:
            return QStringLiteral("Download failed (HTTP %1)").arg(status);
        case DownloadErrorCode::fileWriteError:
            return QStringLiteral("Couldn't save update file");
        case DownloadErrorCode::invalidURL:
            return QStringLiteral("Invalid download URL");
        case DownloadErrorCode::cancelled:
            return QStringLiteral("Download cancelled");
    }
    return {};
}

}  // namespace

DownloadError::DownloadError(DownloadErrorCode code, QString detail, int status)
    : ErrorOf(QStringLiteral("UpdateDownloader"), code, downloadMessage(code, status)),
      detail_(std::move(detail)),
      status_(status) {}

UpdateDownloader::UpdateDownloader(const UpdateConfiguration& configuration, QString cacheDirectory,
                                   QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), configuration_(configuration), directory_(std::move(cacheDirectory)), network_(network) {
    if (!network_) {
        ownNetwork_ = std::make_unique<QNetworkAccessManager>();
        network_ = ownNetwork_.get();
    }
}

UpdateDownloader::~UpdateDownloader() {
    completion_ = nullptr;
    if (reply_) reply_->abort();
}

QString UpdateDownloader::cacheDirectory() {
    static const QString folder = [] {
        const QString cache = Paths::cacheFolder();
        if (!cache.isEmpty()) return cache + QStringLiteral("/Updates");
        qCDebug(lcUpdateDownloader) << "System caches directory unavailable, using temp directory";
        return Paths::privateTempFolder() + QStringLiteral("/Updates");
    }();
    return folder;
}

void UpdateDownloader::cleanupCache(const QString& directory) {
    QDir dir(directory);
    if (!dir.exists()) return;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const bool ok = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                            : QFile::remove(entry.filePath());
        if (!ok) {
            qCDebug(lcUpdateDownloader) << "Failed to clean update cache:" << entry.fileName();
            return;
        }
    }
    qCDebug(lcUpdateDownloader) << "Cleaned up update cache";
}

void UpdateDownloader::download(const QUrl& url, const QString& fileName, std::optional<qint64> expectedBytes,
                                Progress progress, Completion completion) {
    progress_ = std::move(progress);
    expectedBytes_ = expectedBytes;
    written_ = 0;
    cutOff_ = false;
    completion_ = std::move(completion);
    const auto target = Paths::isPlainComponent(fileName)
                            ? std::optional<QString>(directory_ + QLatin1Char('/') + fileName)
                            : std::nullopt;
    if (!Paths::makePrivateFolder(directory_) || !target) {
        qCDebug(lcUpdateDownloader) << "Failed to create cache directory";
        if (auto c = std::exchange(completion_, nullptr))
            c(std::unexpected(DownloadError(DownloadErrorCode::fileWriteError)));
        return;
    }
    status_ = 0;
    cancelled_ = timedOut_ = false;
    writeError_.reset();
    file_ = std::make_unique<QSaveFile>(*target);
    file_->setDirectWriteFallback(false);

    qCDebug(lcUpdateDownloader) << "Starting download from:" << url;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    reply_ = network_->get(request);
    QNetworkReply* reply = reply_;

    // Qt's own transfer time-out counts inactivity; the limit here is for the whole transfer.
    deadline_ = new QTimer(reply);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, reply, [this, reply] {
        timedOut_ = true;
        reply->abort();
    });
    deadline_->start(int(configuration_.downloadTimeout * 1000));

    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        status_ = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status_ != 0 && status_ != 200) {
            qCDebug(lcUpdateDownloader) << "HTTP error:" << status_;
            // Not from inside the reply's own signal.
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (status_ != 200 || writeError_ || cutOff_) return;
        if (!file_->isOpen() && !file_->open(QIODevice::WriteOnly)) {
            writeError_ = file_->errorString();
            reply->abort();
            return;
        }
        QByteArray chunk = reply->readAll();
        if (expectedBytes_ && written_ + chunk.size() > *expectedBytes_) {
            // One byte past the announced size is enough for the size check to refuse it.
            chunk.truncate(qMax<qint64>(0, *expectedBytes_ + 1 - written_));
            cutOff_ = true;
        }
        if (file_->write(chunk) != chunk.size()) {
            writeError_ = file_->errorString();
            reply->abort();
            return;
        }
        written_ += chunk.size();
        if (cutOff_) {
            qCDebug(lcUpdateDownloader) << "Download longer than announced, stopped at" << written_ << "bytes";
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        // Without an announced length the total is only what has arrived so far: no fraction.
        const bool announced = reply->header(QNetworkRequest::ContentLengthHeader).isValid();
        const double fraction = announced && total >= 1 ? double(received) / double(total) : 0.0;
        if (progress_) progress_(fraction);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply != reply_) return;
        if (status_ == 0) status_ = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (cancelled_) return finish(std::unexpected(DownloadError(DownloadErrorCode::cancelled)));
        if (status_ != 0 && status_ != 200)
            return finish(std::unexpected(DownloadError(DownloadErrorCode::httpError, {}, status_)));
        if (writeError_) return finish(std::unexpected(DownloadError(DownloadErrorCode::fileWriteError, *writeError_)));
        if (!cutOff_ && (reply->error() != QNetworkReply::NoError || timedOut_)) {
            qCDebug(lcUpdateDownloader) << "Download failed:" << reply->errorString();
            return finish(std::unexpected(DownloadError(DownloadErrorCode::networkError, reply->errorString())));
        }
        if (!file_->isOpen() && !file_->open(QIODevice::WriteOnly)) {
            return finish(std::unexpected(DownloadError(DownloadErrorCode::fileWriteError, file_->errorString())));
        }
        const QString path = file_->fileName();
        if (!file_->commit()) {
            qCDebug(lcUpdateDownloader) << "Failed to move downloaded file:" << file_->errorString();
            return finish(std::unexpected(DownloadError(DownloadErrorCode::fileWriteError, file_->errorString())));
        }
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qCDebug(lcUpdateDownloader) << "Download complete:" << path;
        finish(path);
    });
}

void UpdateDownloader::finish(DownloadResult result) {
    auto completion = std::exchange(completion_, nullptr);
    resetSession();
    // Never from inside `cancel()` or a caller's stack: the caller may still be changing its state.
    if (completion)
        QMetaObject::invokeMethod(
            this, [completion = std::move(completion), result = std::move(result)] { completion(result); },
            Qt::QueuedConnection);
}

void UpdateDownloader::resetSession() {
    if (reply_) reply_->deleteLater();
    reply_ = nullptr;
    if (file_ && file_->isOpen()) file_->cancelWriting();
    file_.reset();
    progress_ = nullptr;
}

void UpdateDownloader::cancel() {
    if (!reply_) return;
    cancelled_ = true;
    qCDebug(lcUpdateDownloader) << "Download cancelled";
    reply_->abort();
}

}  // namespace tessaline

#include "moc_UpdateDownloader.cpp"
