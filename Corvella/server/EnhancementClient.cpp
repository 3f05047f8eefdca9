#include "Corvella/server/EnhancementClient.h"

#include "Corvella/notes/RecordCoders.h"
#include "Corvella/server/KeyringReads.h"
#include "Corvella/server/RequestSigning.h"
#include "Corvella/server/TextClipping.h"
#include "TessalineUtils/JsonText.h"
#include "TessalineUtils/Logging.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

CORVELLA_LOG(lcClient, "EnhancementClient")

namespace corvella {

using tessaline::HttpTransportError;

namespace {

// Only a short, plain error code from a failed answer reaches the log, never the body itself.
QString boundedErrorCode(const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) return QStringLiteral("-");
    const QString code = doc.object().value(QStringLiteral("error")).toString();
    QString safe;
    for (QChar c : code) {
        if (safe.size() >= 64) break;
        if (c.isLetterOrNumber() && c.unicode() < 128)
            safe.append(c);
        else if (c == u'_' || c == u'-' || c == u'.')
            safe.append(c);
    }
    return safe.isEmpty() ? QStringLiteral("-") : safe;
}

std::optional<QDateTime> parseReset(const QByteArray& value) {
    if (value.isEmpty()) return std::nullopt;
    bool ok = false;
    const QString text = QString::fromLatin1(value);
    // A blank around the number makes it unreadable.
    if (text.trimmed() != text) return std::nullopt;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds)) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

}  // namespace

QString EnhancementClient::rawValue(Purpose purpose) {
    switch (purpose) {
        case Purpose::rewrite:
            return QStringLiteral("rewrite");
        case Purpose::ask:
            return QStringLiteral("ask");
        case Purpose::summaries:
            return QStringLiteral("summaries");
        case Purpose::tasks:
            return QStringLiteral("tasks");
        case Purpose::organise:
            return QStringLiteral("organise");
    }
    return {};
}

std::optional<EnhancementClient::Purpose> EnhancementClient::purposeFrom(const QString& raw) {
    for (Purpose p : allPurposes)
        if (rawValue(p) == raw) return p;
    return std::nullopt;
}

EnhancementClient::ClientError::ClientError(ErrorKind kind, QString message, std::optional<QDateTime> resetsAt,
                                            Purpose purpose)
    : ErrorOf(QStringLiteral("EnhancementClient"), kind, QString()),
      text_(std::move(message)),
      resetsAt_(std::move(resetsAt)),
      purpose_(purpose) {}

bool EnhancementClient::ClientError::operator==(const ClientError& other) const {
    if (kind() != other.kind()) return false;
    switch (kind()) {
        case ErrorKind::quotaExhausted:
            return resetsAt_ == other.resetsAt_;
        case ErrorKind::server:
            return text_ == other.text_;
        case ErrorKind::consentRequired:
            return purpose_ == other.purpose_;
        default:
            return true;
    }
}

QString describeEnhancementError(const EnhancementClient::ClientError& error) {
    using K = EnhancementClient::ErrorKind;
    switch (error.kind()) {
        case K::quotaExhausted:
            return QStringLiteral("quotaExhausted(resetsAt: %1)")
                .arg(error.resetsAt() ? error.resetsAt()->toString(Qt::ISODate) : QStringLiteral("nil"));
        case K::server:
            return QStringLiteral("server(%1)").arg(error.text());
        case K::consentRequired:
            return QStringLiteral("consentRequired(%1)").arg(EnhancementClient::rawValue(error.purpose()));
        case K::offline:
            return QStringLiteral("offline");
        case K::timedOut:
            return QStringLiteral("timedOut");
        case K::unauthorized:
            return QStringLiteral("unauthorized");
        case K::sessionExpired:
            return QStringLiteral("sessionExpired");
        case K::notConfigured:
            return QStringLiteral("notConfigured");
    }
    return {};
}

QString EnhancementClient::notConfiguredMessage() {
    return QCoreApplication::translate("EnhancementClient", "This copy of Corvella has no server to send this to.");
}

QUrl EnhancementClient::enhanceURL() const {
    return baseURL ? baseURL->resolved(QUrl(QStringLiteral("/v1/enhance"))) : QUrl();
}

QUrl EnhancementClient::coachURL() const {
    return endpoint(QStringLiteral("/v1/coach"));
}

QUrl EnhancementClient::endpoint(const QString& path) const {
    return baseURL ? baseURL->resolved(QUrl(path)) : QUrl();
}

bool EnhancementClient::isSessionExpired(const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) return false;
    const QJsonValue error = doc.object().value(QStringLiteral("error"));
    return error.isString() && error.toString() == QLatin1String("session_expired");
}

QCoro::Task<tessaline::HttpResponse> EnhancementClient::send(QByteArray body, QUrl url,
                                                             tessaline::CancellationToken token,
                                                             qint64 maxAnswerBytes) const {
    if (!isConfigured()) {
        qCWarning(lcClient, "EnhancementClient not configured: no server address or signing key");
        throw ClientError(ErrorKind::notConfigured, QStringLiteral("not configured"));
    }
    tessaline::HttpRequest request;
    request.url = url;
    request.timeout = std::chrono::seconds(60);
    request.maxResponseBytes = maxAnswerBytes;
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    // What the request needs of this client is taken before the wait below: the client may be gone when it ends.
    const QString key = *secret;
    tessaline::Clock* const requestClock = clock;
    const std::shared_ptr<tessaline::HttpSession> requestSession = session;
    // Both come from the keyring, which may wait on an unlock prompt: asked on a worker, never on the caller's thread.
    auto reading = readFromKeyring([tokens = accountTokenProvider, devices = deviceIDProvider] {
        return std::make_pair(tokens ? tokens() : std::nullopt, devices ? devices() : QString());
    });
    const auto [token_, device] = co_await std::move(reading);
    token.throwIfCancelled();
    if (token_ && !token_->isEmpty())
        request.headers.append(qMakePair(QByteArray("X-Corvella-Account"), token_->toUtf8()));
    request.headers.append(qMakePair(QByteArray("X-Corvella-Device"), device.toUtf8()));
    const QString timestamp = QString::number(requestClock->now().toSecsSinceEpoch());
    request.headers.append(
        qMakePair(QByteArray("X-Corvella-Signature"), requestSignature(timestamp, body, key).toUtf8()));
    request.body = body;
    qCInfo(lcClient, "EnhancementClient request: path=%s, hasToken=%d, bytes=%lld", qUtf8Printable(url.path()),
           token_.has_value(), qint64(body.size()));

    tessaline::HttpResponse response;
    try {
        auto sent = requestSession->post(std::move(request), token);
        response = co_await std::move(sent);
    } catch (const HttpTransportError& e) {
        if (e.kind() == HttpTransportError::cancelled) throw tessaline::CancellationError();
        if (e.kind() == HttpTransportError::timedOut) {
            qCCritical(lcClient, "EnhancementClient timed out");
            throw ClientError(ErrorKind::timedOut);
        }
        qCCritical(lcClient, "EnhancementClient network error: %s", qUtf8Printable(e.message()));
        throw ClientError(ErrorKind::offline);
    }
    if (response.status <= 0) {
        qCCritical(lcClient, "EnhancementClient malformed non-HTTP response");
        throw ClientError::server(QStringLiteral("malformed response"));
    }
    qCInfo(lcClient, "EnhancementClient response: status=%d, bytes=%lld", response.status,
           qint64(response.body.size()));
    co_return response;
}

QCoro::Task<QByteArray> EnhancementClient::post(QByteArray body, QUrl url, bool deep, Purpose purpose,
                                                tessaline::CancellationToken token) const {
    // With no server at all, asking the user to switch sending on would promise what cannot work.
    if (!isConfigured()) {
        qCWarning(lcClient, "EnhancementClient not configured: no server address or signing key");
        throw ClientError(ErrorKind::notConfigured, QStringLiteral("not configured"));
    }
    if (!consent || !consent(purpose)) throw ClientError::consentRequired(purpose);
    qCInfo(lcClient, "EnhancementClient %s request, deep=%d", qUtf8Printable(rawValue(purpose)), deep);
    auto sending = send(std::move(body), std::move(url), token);
    const tessaline::HttpResponse response = co_await std::move(sending);
    switch (response.status) {
        case 200:
            co_return response.body;
        case 401:
        case 403:
            qCCritical(lcClient, "EnhancementClient 401/403 unauthorized: %s",
                       qUtf8Printable(boundedErrorCode(response.body)));
            throw ClientError(isSessionExpired(response.body) ? ErrorKind::sessionExpired : ErrorKind::unauthorized);
        case 429:
            qCCritical(lcClient, "EnhancementClient 429 quotaExhausted");
            throw ClientError::quotaExhausted(parseReset(response.header("X-Corvella-Quota-Reset")));
        default:
            qCCritical(lcClient, "EnhancementClient server error HTTP %d: %s", response.status,
                       qUtf8Printable(boundedErrorCode(response.body)));
            throw ClientError::server(QStringLiteral("HTTP %1").arg(response.status));
    }
}

QByteArray EnhancementClient::requestBody(const QString& prompt, const QString& transcript, bool deep,
                                          std::optional<int> maxTokens) {
    QByteArray out("{\"prompt\":");
    tessaline::appendJsonString(out, prompt);
    out += ",\"transcript\":";
    tessaline::appendJsonString(out, transcript);
    out += deep ? ",\"model\":\"deep\"" : ",\"model\":\"fast\"";
    if (maxTokens) out += ",\"maxTokens\":" + QByteArray::number(*maxTokens);
    out += '}';
    return out;
}

QCoro::Task<QString> EnhancementClient::enhance(QString prompt, QString transcript, bool deep, Purpose purpose,
                                                std::optional<int> maxTokens,
                                                tessaline::CancellationToken token) const {
    const QByteArray body =
        requestBody(clippedToUTF16Count(prompt, 4000), clippedToUTF16Count(transcript, 40000), deep, maxTokens);
    auto sent = post(body, enhanceURL(), deep, purpose, token);
    const QByteArray answer = co_await std::move(sent);
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(answer, &parseError);
    if (!doc.isObject()) throw DecodingError(QStringLiteral("The answer is not a JSON object."));
    const QJsonValue text = doc.object().value(QStringLiteral("text"));
    if (!text.isString()) throw DecodingError(QStringLiteral("The answer has no \"text\"."));
    co_return text.toString();
}

QCoro::Task<std::optional<CoachCue>> EnhancementClient::coachCue(QString transcript,
                                                                 tessaline::CancellationToken token) const {
    QByteArray body("{\"transcript\":");
    tessaline::appendJsonString(body, trailingGraphemes(transcript, 2000));
    body += '}';
    auto sent = post(body, coachURL(), false, Purpose::tasks, token);
    const QByteArray answer = co_await std::move(sent);
    const QJsonDocument doc = QJsonDocument::fromJson(answer);
    if (!doc.isObject()) throw DecodingError(QStringLiteral("The answer is not a JSON object."));
    const QJsonValue cue = doc.object().value(QStringLiteral("cue"));
    if (cue.isUndefined() || cue.isNull()) co_return std::nullopt;
    if (!cue.isObject()) throw DecodingError(QStringLiteral("\"cue\" is not an object."));
    try {
        co_return CoachCue::fromJson(cue.toObject());
    } catch (const Error& e) {
        throw DecodingError(e.message());
    }
}

QJsonObject toJson(const CoachCue& cue) {
    return {
        {QStringLiteral("moment"), cue.moment}, {QStringLiteral("say"), cue.say}, {QStringLiteral("next"), cue.next}};
}

CoachCue CoachCue::fromJson(const QJsonObject& object) {
    using namespace RecordFields;
    return {requiredString(object, QStringLiteral("moment")), requiredString(object, QStringLiteral("say")),
            requiredString(object, QStringLiteral("next"))};
}

}  // namespace corvella
