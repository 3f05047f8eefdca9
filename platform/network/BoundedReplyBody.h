#pragma once

#include <QByteArray>
#include <QObject>

class QNetworkReply;

namespace platform::network {

// Collects a reply's body as it arrives and aborts the reply once the body would pass `limit`
// bytes; an announced length above the limit aborts it before any body is read. Qt's own buffer
// is kept to one read, so memory stays within the limit plus one read whatever the server sends.
// A child of the reply: made right after the request, before the event loop runs.
class BoundedReplyBody : public QObject {
public:
    static constexpr qint64 readChunk = 64 * 1024;

    BoundedReplyBody(QNetworkReply* reply, qint64 limit);

    qint64 limit() const { return limit_; }
    // The body passed the limit and the reply was aborted; what was collected is dropped.
    bool exceeded() const { return exceeded_; }
    // The body once the reply has finished: what it collected and what is still waiting (empty
    // when that passes the limit, so ask `exceeded` after this).
    QByteArray take();

private:
    void collect();

    QNetworkReply* reply_;
    qint64 limit_;
    QByteArray body_;
    bool exceeded_ = false;
};

}  // namespace platform::network
