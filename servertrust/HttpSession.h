#pragma once

#include "TessalineUtils/Cancellation.h"
#include "TessalineUtils/Error.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QUrl>
#include <chrono>

#include <qcoro/qcorotask.h>

namespace tessaline {

struct HttpRequest {
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Longest quiet spell between bytes before the transfer counts as timed out.
    std::chrono::milliseconds timeout{60'000};
    QByteArray method = "POST";
    // When above 0, a body longer than this is given up as it arrives (see HttpResponse::bodyTooLarge).
    qint64 maxResponseBytes = 0;
};

struct HttpResponse {
    int status = 0;
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    // The body passed the request's `maxResponseBytes`: the transfer stopped there and `body` is empty.
    bool bodyTooLarge = false;
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

// A transfer that produced no HTTP answer.
class HttpTransportError : public ErrorOf<HttpTransportError, int> {
public:
    enum Kind { timedOut = 1, failed = 2, cancelled = 3 };
    HttpTransportError(Kind kind, QString description)
        : ErrorOf(QStringLiteral("HttpTransport"), kind, std::move(description)) {}
};

// Where requests to the vendor's server are sent: the pinned session, or a test's fake.
class HttpSession {
public:
    virtual ~HttpSession() = default;
    // Sends the request with its method (POST unless it says otherwise); throws HttpTransportError
    // when no answer arrived. Cancelling the token aborts the transfer, which then ends with `cancelled`.
    virtual QCoro::Task<HttpResponse> post(HttpRequest request, CancellationToken token) = 0;
};

}  // namespace tessaline
