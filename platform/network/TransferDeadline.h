#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

class QNetworkReply;

namespace platform::network {

// Ends a reply that takes too long as a whole, however steadily its bytes trickle in: after an overall
// deadline, or when fewer than a minimum number of bytes moved in a window of time. A quiet-spell
// timeout alone never ends a server that sends one byte a second. A child of the reply: made right
// after the request.
class TransferDeadline : public QObject {
public:
    struct Limits {
        // The whole exchange, from the request to the last byte; 0: none.
        std::chrono::milliseconds overall{0};
        // At least `minimumBytes` (sent and received together) in every `window`; a zero window: no rate.
        qint64 minimumBytes = 0;
        std::chrono::milliseconds window{0};
    };

    TransferDeadline(QNetworkReply* reply, Limits limits);

    // The reply was aborted by a limit.
    bool expired() const { return !reason_.isEmpty(); }
    // Why, for the caller's error text: "no complete answer within 30 s", "less than 32768 bytes in 120 s".
    QString reason() const { return reason_; }

    static QString seconds(std::chrono::milliseconds span);

private:
    void expire(QString reason);

    QNetworkReply* reply_;
    Limits limits_;
    QTimer overall_;
    QTimer window_;
    qint64 moved_ = 0;
    qint64 movedAtWindowStart_ = 0;
    qint64 sent_ = 0;
    qint64 received_ = 0;
    QString reason_;
};

}  // namespace platform::network
