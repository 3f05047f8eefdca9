#include "TessalineTranscription/ModelDownloads/ModelTransport.h"

#include "platform/network/BoundedReplyBody.h"
#include "platform/network/NetworkMeter.h"
#include "platform/network/TransferDeadline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <cerrno>

#include <qcoro/qcorosignal.h>

namespace tessaline {
namespace {

bool isTransientNetworkError(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyTimeoutError:
            return true;
        default:
            return false;
    }
}

constexpr qint64 kDownloadReadBuffer = 4 * 1024 * 1024;

bool isTransientStatus(int status) {
    return status == 429 || (status >= 500 && status <= 599);
}

// A reply that failed below HTTP: either nothing came back, or the server answered and the
// transfer broke off before the body was complete.
TransferError transportFailure(const QNetworkReply& reply, bool answered) {
    const QString what = answered ? QStringLiteral("The transfer from the model server was cut off: ")
                                  : QStringLiteral("Could not reach the model server: ");
    return TransferError(what + reply.errorString(), isTransientNetworkError(reply.error()));
}

// One reply's end, announced once, from the event loop: the waiting coroutine never resumes (and
// frees the reply's helpers) inside a signal those helpers are still emitting.
class ReplyEnd : public QObject {
    Q_OBJECT
public:
    bool ended = false;
    void end() {
        if (ended) return;
        ended = true;
        Q_EMIT done();
    }
Q_SIGNALS:
    void done();
};

}  // namespace

std::chrono::milliseconds SessionConfiguration::deadlineFor(int64_t bytes) const {
    if (averageBytesPerSecond <= 0) return std::chrono::milliseconds(0);
    return deadlineGrace + std::chrono::milliseconds(std::max<int64_t>(bytes, 0) * 1000 / averageBytesPerSecond);
}

ModelTransport::ModelTransport(platform::network::NetworkMeter* meter, QObject* parent)
    : QObject(parent),
      network_(new QNetworkAccessManager(this)),
      meter_(meter ? meter : &platform::network::NetworkMeter::standard()) {}

ModelTransport::~ModelTransport() = default;

QCoro::Task<ModelTransport::Response> ModelTransport::get(QUrl url, std::chrono::milliseconds timeout) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(int(timeout.count()));
    log_ << QStringLiteral("GET %1").arg(url.path());
    QNetworkReply* reply = network_->get(request);
    auto* body = new platform::network::BoundedReplyBody(reply, maxManifestBytes);
    auto* deadline = new platform::network::TransferDeadline(reply, {.overall = manifestDeadline_});
    ReplyEnd end;
    connect(reply, &QNetworkReply::finished, &end, &ReplyEnd::end, Qt::QueuedConnection);
    if (!reply->isFinished()) {
        auto wait = qCoro(&end, &ReplyEnd::done);
        co_await std::move(wait);
    }
    reply->deleteLater();
    QByteArray data = body->take();
    if (body->exceeded()) throw BodyTooLargeError(maxManifestBytes);
    if (deadline->expired())
        throw TransferError(QStringLiteral("The model server was too slow: %1.").arg(deadline->reason()), true);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) throw transportFailure(*reply, false);
    // An error page's own failure is the caller's to judge by its status; a cut 2xx body is not an answer.
    if (reply->error() != QNetworkReply::NoError && status.toInt() >= 200 && status.toInt() <= 299)
        throw transportFailure(*reply, true);
    co_return Response{status.toInt(), std::move(data)};
}

QCoro::Task<> ModelTransport::download(QUrl url, QString path, SessionConfiguration session, Progress progress,
                                       CancellationToken cancellation, std::optional<int64_t> size) {
    cancellation.throwIfCancelled();
    if (!session.allowsExpensiveNetworkAccess && meter_->isMetered().value_or(false))
        throw TransferError(QStringLiteral("The connection is metered; this download waits for another network."),
                            true);
    auto first = downloadOnce(url, path, session, progress, cancellation, size, true);
    co_await std::move(first);
}

QCoro::Task<> ModelTransport::downloadOnce(const QUrl& url, const QString& path, const SessionConfiguration& session,
                                           const Progress& progress, const CancellationToken& cancellation,
                                           std::optional<int64_t> size, bool mayResume) {
    const QByteArray nativePath = QFile::encodeName(path);
    struct stat info;
    int64_t offset = 0;
    if (::lstat(nativePath.constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode) || !mayResume || (size && info.st_size > *size)) {
            ::unlink(nativePath.constData());
        } else {
            offset = info.st_size;
        }
    }
    // A new file is created exclusively; an existing one (our own, in a private folder) is continued.
    int fd = offset > 0 ? ::open(nativePath.constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW)
                        : ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && offset == 0 && errno == EEXIST) {
        ::unlink(nativePath.constData());
        fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    if (fd < 0) throw TransferError(QStringLiteral("Could not write the download to %1").arg(path), false);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (offset > 0) request.setRawHeader("Range", "bytes=" + QByteArray::number(qlonglong(offset)) + '-');
    log_ << QStringLiteral("GET %1%2").arg(url.path(), offset > 0 ? QStringLiteral(" from %1").arg(offset) : QString());
    QPointer<QNetworkReply> reply = network_->get(request);
    // Qt holds no more than this unread: a busy main thread never lets a fast server fill memory.
    reply->setReadBufferSize(kDownloadReadBuffer);
    const std::chrono::milliseconds overall = size ? session.deadlineFor(*size - offset) : std::chrono::milliseconds(0);
    auto* pace = new platform::network::TransferDeadline(
        reply, {.overall = overall, .minimumBytes = session.minimumBytes, .window = session.rateWindow});
    ReplyEnd end;
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(session.stallTimeout);
    bool stalled = false;
    bool cancelled = false;
    bool headersChecked = false;
    bool tooLarge = false;
    int status = 0;
    int writeError = 0;
    int64_t received = offset;
    int64_t expected = -1;

    auto checkHeaders = [&] {
        if (headersChecked) return;
        headersChecked = true;
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (status == 206 && offset > 0 &&
            reply->rawHeader("Content-Range").startsWith("bytes " + QByteArray::number(qlonglong(offset)) + '-')) {
            expected = length > 0 ? offset + length : -1;
        } else if (status >= 200 && status <= 299) {
            // The server sent the whole file: start the file over.
            if (::ftruncate(fd, 0) != 0) writeError = errno;
            received = 0;
            expected = length > 0 ? length : -1;
            status = 200;
        }
        if (size && expected > *size) {
            tooLarge = true;
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, &end, checkHeaders);
    connect(reply, &QNetworkReply::readyRead, &end, [&] {
        stall.start();
        checkHeaders();
        const QByteArray data = reply->readAll();
        if (status != 200 && status != 206) return;  // an error body is never kept
        if (writeError || tooLarge) return;
        if (size && int64_t(data.size()) > *size - received) {
            // Not one byte past the manifest's size reaches the disk.
            tooLarge = true;
            reply->abort();
            return;
        }
        const char* p = data.constData();
        qsizetype left = data.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, p, size_t(left));
            if (n < 0) {
                if (errno == EINTR) continue;
                writeError = errno;
                reply->abort();
                return;
            }
            p += n;
            left -= n;
        }
        received += data.size();
        if (progress && expected > 0) progress(received, expected);
    });
    connect(reply, &QNetworkReply::finished, &end, &ReplyEnd::end, Qt::QueuedConnection);
    connect(&stall, &QTimer::timeout, &end, [&] {
        stalled = true;
        if (reply) reply->abort();
    });
    QPointer<ReplyEnd> guard(&end);
    cancellation.onCancel([guard, reply, &cancelled] {
        QMetaObject::invokeMethod(
            guard.data() ? static_cast<QObject*>(guard.data()) : qApp,
            [guard, reply, &cancelled] {
                if (!guard) return;
                cancelled = true;
                if (reply) reply->abort();
            },
            Qt::QueuedConnection);
    });
    stall.start();
    if (!reply->isFinished()) {
        auto wait = qCoro(&end, &ReplyEnd::done);
        co_await std::move(wait);
    }
    stall.stop();
    reply->deleteLater();
    checkHeaders();

    if (cancelled || cancellation.isCancelled()) throw CancellationError();
    if (tooLarge) {
        ::unlink(nativePath.constData());
        throw BodyTooLargeError(*size);
    }
    if (stalled) throw TransferError(QStringLiteral("The model server stopped sending data."), true);
    if (pace->expired())
        throw TransferError(QStringLiteral("The model server was too slow: %1.").arg(pace->reason()), true);
    if (writeError) throw TransferError(QStringLiteral("Could not write the download to %1").arg(path), false);
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (httpStatus == 416 && offset > 0) {
        // The piece we hold does not fit the file the server has now: fetch it whole.
        auto again = downloadOnce(url, path, session, progress, cancellation, size, false);
        co_await std::move(again);
        co_return;
    }
    if (httpStatus != 0 && (httpStatus < 200 || httpStatus > 299)) {
        throw TransferError(QStringLiteral("The model server answered HTTP %1").arg(httpStatus),
                            isTransientStatus(httpStatus), httpStatus);
    }
    if (reply->error() != QNetworkReply::NoError) throw transportFailure(*reply, httpStatus != 0);
    if (expected > 0 && received != expected)
        throw TransferError(QStringLiteral("The model server closed the connection early."), true);
}

}  // namespace tessaline

#include "ModelTransport.moc"

#include "moc_ModelTransport.cpp"
