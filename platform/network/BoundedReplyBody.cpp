#include "platform/network/BoundedReplyBody.h"

#include <QNetworkReply>

namespace platform::network {

BoundedReplyBody::BoundedReplyBody(QNetworkReply* reply, qint64 limit) : QObject(reply), reply_(reply), limit_(limit) {
    reply->setReadBufferSize(readChunk);
    // Qt's network thread only hears of a size set once the request has started, and a request with a body
    // starts on a queued call. Without the size that thread reads all it can, and a sender faster than it keeps
    // it from ever taking the abort. Queued here, this runs right after the start, before any answer can come.
    QMetaObject::invokeMethod(
        this, [this] { reply_->setReadBufferSize(readChunk); }, Qt::QueuedConnection);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant announced = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (!exceeded_ && announced.isValid() && announced.toLongLong() > limit_) {
            exceeded_ = true;
            reply_->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, &BoundedReplyBody::collect);
}

void BoundedReplyBody::collect() {
    while (!exceeded_ && reply_->bytesAvailable() > 0) {
        const QByteArray chunk = reply_->read(readChunk);
        if (chunk.isEmpty()) return;
        if (chunk.size() > limit_ - body_.size()) {
            exceeded_ = true;
            body_.clear();
            body_.squeeze();
            reply_->abort();
            return;
        }
        body_ += chunk;
    }
}

QByteArray BoundedReplyBody::take() {
    collect();
    if (exceeded_) return {};
    return std::exchange(body_, {});
}

}  // namespace platform::network
