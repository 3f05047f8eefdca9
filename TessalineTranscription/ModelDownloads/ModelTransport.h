#pragma once

#include "TessalineUtils/Cancellation.h"
#include "TessalineUtils/Error.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace platform::network {
class NetworkMeter;
}

namespace tessaline {

// How a run may use the network.
struct SessionConfiguration {
    bool allowsExpensiveNetworkAccess = true;
    bool allowsConstrainedNetworkAccess = true;
    // A transfer that receives nothing for this long is abandoned (a stalled server).
    std::chrono::milliseconds stallTimeout = std::chrono::seconds(1800);
    // A transfer that keeps trickling is abandoned too: fewer than `minimumBytes` in any `rateWindow` (4 KiB/s,
    // at which a model would still take days).
    qint64 minimumBytes = 480 * 1024;
    std::chrono::milliseconds rateWindow = std::chrono::seconds(120);
    // A file of known size must also arrive as a whole within `deadlineGrace` plus its size at
    // `averageBytesPerSecond`: a server that keeps just above the rate floor would otherwise take days.
    qint64 averageBytesPerSecond = 32 * 1024;
    std::chrono::milliseconds deadlineGrace = std::chrono::minutes(5);
    // That deadline for `bytes` still to come.
    std::chrono::milliseconds deadlineFor(int64_t bytes) const;
    bool operator==(const SessionConfiguration&) const = default;
};

// A failure to reach or hear from the model server. `transient` failures earn another attempt:
// lost or refused connections, unknown hosts, stalls, a metered link a background run may not use,
// and the HTTP answers 5xx and 429.
class TransferError : public NetworkError {
public:
    TransferError(QString message, bool transient, int httpStatus = 0)
        : NetworkError(std::move(message), httpStatus), transient_(transient), httpStatus_(httpStatus) {}
    bool isTransient() const { return transient_; }
    int httpStatus() const { return httpStatus_; }

private:
    bool transient_;
    int httpStatus_;
};

// A body longer than its caller allows, refused as it arrived; another attempt would fare no better.
class BodyTooLargeError : public TransferError {
public:
    explicit BodyTooLargeError(int64_t limit)
        : TransferError(QStringLiteral("The model server sent more than the expected %1 bytes.").arg(limit), false),
          limit_(limit) {}
    int64_t limit() const { return limit_; }

private:
    int64_t limit_;
};

// HTTP for the model installation over Qt Network, on the thread that made it.
class ModelTransport : public QObject {
    Q_OBJECT
public:
    explicit ModelTransport(platform::network::NetworkMeter* meter = nullptr, QObject* parent = nullptr);
    ~ModelTransport() override;

    // A manifest lists a few dozen files in a few kilobytes; this leaves room for any real one.
    static constexpr int64_t maxManifestBytes = 4 * 1024 * 1024;

    struct Response {
        int status = -1;
        QByteArray body;
    };
    // A small body (a manifest), read up to `maxManifestBytes`: a longer one throws
    // BodyTooLargeError as soon as it passes that; transport failures throw TransferError, and so
    // does an answer not complete within `manifestDeadline`.
    QCoro::Task<Response> get(QUrl url, std::chrono::milliseconds timeout);
    void setManifestDeadline(std::chrono::milliseconds deadline) { manifestDeadline_ = deadline; }

    // Streams `url` into `path`. A file already there is continued with a Range request when the
    // server honours it, started over otherwise. Ends when the body is complete; throws
    // TransferError (with the status for HTTP errors) or CancellationError. With a `size` (the
    // manifest's), a body that would pass it is stopped there, its file removed, and
    // BodyTooLargeError thrown; the transfer then also has a deadline scaled to that size.
    using Progress = std::function<void(int64_t received, int64_t expected)>;
    QCoro::Task<> download(QUrl url, QString path, SessionConfiguration session, Progress progress,
                           CancellationToken cancellation, std::optional<int64_t> size = std::nullopt);

    // Requests made so far with their Range header ("" when none); tests read it.
    QStringList requestLog() const { return log_; }

private:
    QCoro::Task<> downloadOnce(const QUrl& url, const QString& path, const SessionConfiguration& session,
                               const Progress& progress, const CancellationToken& cancellation,
                               std::optional<int64_t> size, bool mayResume);
    QNetworkAccessManager* network_;
    platform::network::NetworkMeter* meter_;
    QStringList log_;
    std::chrono::milliseconds manifestDeadline_ = std::chrono::seconds(120);
};

}  // namespace tessaline
