#include "Corvella/gateway/RemoteGatewayClient.h"

#include "Corvella/gateway/RelayIdentifier.h"

#include <QUrl>
#include <chrono>

namespace corvella::gateway {

namespace {

const QString kGatewaysSegments[] = {QStringLiteral("api"), QStringLiteral("v1"), QStringLiteral("gateways")};

QStringList gatewayPath(std::initializer_list<QString> more) {
    QStringList segments(std::begin(kGatewaysSegments), std::end(kGatewaysSegments));
    for (const auto& s : more) segments << s;
    return segments;
}

std::optional<JSONValue> parsedRelayAnswer(const QByteArray& body) {
    try {
        return JSONValue::parse(
            body, {.maxBytes = RemoteGatewayClient::maxAnswerBytes, .maxDepth = RemoteGatewayClient::maxAnswerDepth});
    } catch (const JSONError&) {
        return std::nullopt;
    }
}

// An identifier the relay issued, refused unless it is a plain token.
QString plainRelayID(const QString& id, int status) {
    if (!isPlainRelayToken(id))
        throw RemoteGatewayClient::ClientError(RemoteGatewayClient::ErrorKind::rejected, status);
    return id;
}

}  // namespace

QString RemoteGatewayClient::ClientError::describe(ErrorKind kind, int status) {
    switch (kind) {
        case ErrorKind::rejected:
            return QStringLiteral("rejected(%1)").arg(status);
        case ErrorKind::unreachable:
            return QStringLiteral("unreachable");
        case ErrorKind::unauthorized:
            return QStringLiteral("unauthorized");
        case ErrorKind::insecureURL:
            return QStringLiteral("insecureURL");
    }
    return {};
}

RemoteGatewayClient::RemoteGatewayClient(const QString& base, std::shared_ptr<tessaline::HttpSession> session,
                                         bool allowLoopbackHttp)
    : session_(std::move(session)) {
    QString text = base;
    if (text.endsWith(u'/')) text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    const bool https = url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty();
    const bool loopbackHttp = allowLoopbackHttp && url.isValid() && url.scheme() == QStringLiteral("http") &&
                              (url.host() == QStringLiteral("localhost") || url.host() == QStringLiteral("127.0.0.1"));
    if (!https && !loopbackHttp) throw ClientError(ErrorKind::insecureURL);
    base_ = text;
}

QCoro::Task<RemoteGatewayClient::Answer> RemoteGatewayClient::makeRequest(QByteArray method, QStringList segments,
                                                                          QByteArray header, QByteArray value,
                                                                          std::optional<QByteArray> body,
                                                                          tessaline::CancellationToken token) const {
    token.throwIfCancelled();
    QByteArray encoded = base_.toUtf8();
    for (const auto& segment : segments) encoded += '/' + relayPathSegment(segment);
    tessaline::HttpRequest request;
    request.url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    request.method = method;
    request.timeout = std::chrono::seconds(30);
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    request.headers.append(qMakePair(header, value));
    if (body) request.body = *body;
    // A longer answer stops arriving at the cap and comes back without a body, which no reader accepts.
    request.maxResponseBytes = maxAnswerBytes;
    tessaline::HttpResponse response;
    try {
        auto sent = session_->post(std::move(request), token);
        response = co_await std::move(sent);
    } catch (const tessaline::HttpTransportError& e) {
        if (e.kind() == tessaline::HttpTransportError::cancelled || token.isCancelled())
            throw tessaline::CancellationError();
        throw ClientError(ErrorKind::unreachable);
    }
    token.throwIfCancelled();
    co_return Answer{response.body, response.status};
}

QCoro::Task<std::pair<QString, QString>> RemoteGatewayClient::registerGateway(
    QString name, QString sessionToken, tessaline::CancellationToken token) const {
    auto sent = makeRequest("POST", gatewayPath({}), "X-Corvella-Session", sessionToken.toUtf8(),
                            JSONValue::object({{QStringLiteral("name"), name}}).compact(), token);
    const Answer answer = co_await std::move(sent);
    if (answer.status == 401) throw ClientError(ErrorKind::unauthorized);
    if (answer.status != 201) throw ClientError(ErrorKind::rejected, answer.status);
    const auto json = parsedRelayAnswer(answer.body);
    const JSONValue* gateway = json ? json->find(QStringLiteral("gateway")) : nullptr;
    const JSONValue* id = gateway ? gateway->find(QStringLiteral("id")) : nullptr;
    const JSONValue* secret = json ? json->find(QStringLiteral("secret")) : nullptr;
    if (!id || !id->isString() || !secret || !secret->isString()) throw ClientError(ErrorKind::rejected, 201);
    co_return std::pair{plainRelayID(*id->stringIf(), 201), *secret->stringIf()};
}

QCoro::Task<> RemoteGatewayClient::unregister(QString gatewayID, QString sessionToken,
                                              tessaline::CancellationToken token) const {
    plainRelayID(gatewayID, 0);
    auto sent = makeRequest("DELETE", gatewayPath({gatewayID}), "X-Corvella-Session", sessionToken.toUtf8(),
                            std::nullopt, token);
    const Answer answer = co_await std::move(sent);
    if (answer.status == 200 || answer.status == 404) co_return;
    if (answer.status == 401) throw ClientError(ErrorKind::unauthorized);
    throw ClientError(ErrorKind::rejected, answer.status);
}

QCoro::Task<std::optional<RemoteGatewayClient::Queued>> RemoteGatewayClient::poll(
    QString gatewayID, QString secret, tessaline::CancellationToken token) const {
    plainRelayID(gatewayID, 0);
    auto sent = makeRequest("POST", gatewayPath({gatewayID, QStringLiteral("poll")}), "Authorization",
                            "Bearer " + secret.toUtf8(), QByteArray("{}"), token);
    const Answer answer = co_await std::move(sent);
    if (answer.status == 204) co_return std::nullopt;
    if (answer.status == 401) throw ClientError(ErrorKind::unauthorized);
    if (answer.status != 200) throw ClientError(ErrorKind::rejected, answer.status);
    const auto json = parsedRelayAnswer(answer.body);
    const JSONValue* operation = json ? json->find(QStringLiteral("operation")) : nullptr;
    const JSONValue* id = operation ? operation->find(QStringLiteral("id")) : nullptr;
    const JSONValue* name = operation ? operation->find(QStringLiteral("name")) : nullptr;
    if (!operation || !operation->isObject() || !id || !id->isString() || !name || !name->isString())
        throw ClientError(ErrorKind::rejected, 200);
    Queued queued;
    queued.id = plainRelayID(*id->stringIf(), 200);
    queued.name = *name->stringIf();
    const JSONValue* arguments = operation->find(QStringLiteral("arguments"));
    queued.arguments = arguments ? *arguments : JSONValue(JSONValue::Object{});
    if (const JSONValue* scopes = operation->find(QStringLiteral("scopes")); scopes && scopes->isArray()) {
        for (const auto& scope : *scopes->arrayIf())
            if (const auto* s = scope.stringIf()) queued.scopes << *s;
    }
    co_return queued;
}

QByteArray RemoteGatewayClient::completionBody(const Outcome& outcome) {
    if (!outcome.result) return JSONValue::object({{QStringLiteral("error"), outcome.error}}).compact();
    QByteArray body = JSONValue::object({{QStringLiteral("result"), *outcome.result}}).compact();
    if (body.size() > maxResultBytes)
        body = JSONValue::object({{QStringLiteral("error"), QStringLiteral("result_too_large")}}).compact();
    return body;
}

QCoro::Task<> RemoteGatewayClient::complete(QString gatewayID, QString secret, QString operationID, Outcome outcome,
                                            tessaline::CancellationToken token) const {
    plainRelayID(gatewayID, 0);
    plainRelayID(operationID, 0);
    const QByteArray body = completionBody(outcome);
    auto sent = makeRequest(
        "POST", gatewayPath({gatewayID, QStringLiteral("operations"), operationID, QStringLiteral("complete")}),
        "Authorization", "Bearer " + secret.toUtf8(), body, token);
    const Answer answer = co_await std::move(sent);
    if (answer.status >= 200 && answer.status <= 299) co_return;
    if (answer.status == 401) throw ClientError(ErrorKind::unauthorized);
    throw ClientError(ErrorKind::rejected, answer.status);
}

}  // namespace corvella::gateway
