#include "platform/network/TransferDeadline.h"

#include <QNetworkReply>

namespace platform::network {

QString TransferDeadline::seconds(std::chrono::milliseconds span) {
    const qint64 ms = span.count();
    if (ms % 1000 == 0) return QStringLiteral("%1 s").arg(ms / 1000);
    return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'g', 3);
}

TransferDeadline::TransferDeadline(QNetworkReply* reply, Limits limits)
    : QObject(reply), reply_(reply), limits_(limits) {
    auto moved = [this] { moved_ = sent_ + received_; };
    connect(reply, &QNetworkReply::uploadProgress, this, [this, moved](qint64 sent, qint64) {
        sent_ = std::max(sent_, sent);
        moved();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, moved](qint64 received, qint64) {
        received_ = std::max(received_, received);
        moved();
    });
    connect(reply, &QNetworkReply::finished, this, [this] {
        overall_.stop();
        window_.stop();
    });
    if (limits.overall.count() > 0) {
        overall_.setSingleShot(true);
        overall_.setTimerType(Qt::CoarseTimer);
        connect(&overall_, &QTimer::timeout, this,
                [this] { expire(QStringLiteral("no complete answer within %1").arg(seconds(limits_.overall))); });
        overall_.start(limits.overall);
    }
    if (limits.window.count() > 0 && limits.minimumBytes > 0) {
        connect(&window_, &QTimer::timeout, this, [this] {
            if (moved_ - movedAtWindowStart_ < limits_.minimumBytes) {
                expire(QStringLiteral("less than %1 bytes in %2").arg(limits_.minimumBytes).arg(seconds(limits_.window)));
                return;
            }
            movedAtWindowStart_ = moved_;
        });
        window_.start(limits.window);
    }
}

void TransferDeadline::expire(QString reason) {
    overall_.stop();
    window_.stop();
    if (reply_->isFinished() || expired()) return;
    reason_ = std::move(reason);
    reply_->abort();
}

}  // namespace platform::network
