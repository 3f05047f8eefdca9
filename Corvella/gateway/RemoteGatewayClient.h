#pragma once

#include "Corvella/gateway/JSONValue.h"
#include "TessalineUtils/Cancellation.h"
#include "TessalineUtils/Error.h"
#include "servertrust/HttpSession.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace corvella::gateway {

// The Mac's side of the relay: register, unregister, poll and complete. No state beyond the base
// address and the session; retries and messages belong to the gateway.
class RemoteGatewayClient {
public:
    struct Queued {
        QString id;
        QString name;
        JSONValue arguments;
        QStringList scopes;
        friend bool operator==(const Queued&, const Queued&) = default;
    };

    enum class ErrorKind { rejected, unreachable, unauthorized, insecureURL };
    class ClientError : public ErrorOf<ClientError, ErrorKind> {
    public:
        explicit ClientError(ErrorKind kind, int status = 0)
            : ErrorOf(QStringLiteral("RemoteGatewayClient"), kind, describe(kind, status)), status(status) {}
        int status;
        friend bool operator==(const ClientError& a, const ClientError& b) {
            return a.kind() == b.kind() && a.status == b.status;
        }

    private:
        static QString describe(ErrorKind kind, int status);
    };

    // Either a result or an error text for the relay.
    struct Outcome {
        std::optional<JSONValue> result;
        QString error;
        static Outcome success(JSONValue v) { return {std::move(v), {}}; }
        static Outcome failure(QString text) { return {std::nullopt, std::move(text)}; }
    };

    static constexpr qsizetype maxResultBytes = 512'000;
    // Answers are capped as they arrive and again when parsed, so a broken or hostile relay cannot
    // exhaust memory or stack.
    static constexpr qsizetype maxAnswerBytes = 8 * 1024 * 1024;
    static constexpr int maxAnswerDepth = 512;

    // Throws insecureURL unless `base` is https (http only for localhost/127.0.0.1, and only when
    // `allowLoopbackHttp`, which release builds never pass).
    RemoteGatewayClient(const QString& base, std::shared_ptr<tessaline::HttpSession> session, bool allowLoopbackHttp);

    const QString& base() const { return base_; }

    QCoro::Task<std::pair<QString, QString>> registerGateway(QString name, QString sessionToken,
                                                             tessaline::CancellationToken token = {}) const;
    QCoro::Task<> unregister(QString gatewayID, QString sessionToken, tessaline::CancellationToken token = {}) const;
    QCoro::Task<std::optional<Queued>> poll(QString gatewayID, QString secret,
                                            tessaline::CancellationToken token = {}) const;
    QCoro::Task<> complete(QString gatewayID, QString secret, QString operationID, Outcome outcome,
                           tessaline::CancellationToken token = {}) const;

    // The completion body that is sent for `outcome` (a result too large becomes "result_too_large").
    static QByteArray completionBody(const Outcome& outcome);

    struct Answer {
        QByteArray body;
        int status = 0;
    };
    // `segments` are joined as escaped path segments after the base.
    QCoro::Task<Answer> makeRequest(QByteArray method, QStringList segments, QByteArray header, QByteArray value,
                                    std::optional<QByteArray> body, tessaline::CancellationToken token) const;

private:
    QString base_;
    std::shared_ptr<tessaline::HttpSession> session_;
};

}  // namespace corvella::gateway
