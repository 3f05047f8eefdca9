#pragma once

#include "Corvella/server/CoachCue.h"
#include "TessalineUtils/Cancellation.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Error.h"
#include "servertrust/HttpSession.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace corvella {

// The application's one client of the vendor's server: signed JSON POSTs over the pinned
// session, every answer turned into a body or one typed error. A small value; copies share the
// session.
class EnhancementClient {
public:
    enum class Purpose { rewrite, ask, summaries, tasks, organise };
    static QString rawValue(Purpose purpose);
    static std::optional<Purpose> purposeFrom(const QString& raw);
    static constexpr Purpose allPurposes[] = {Purpose::rewrite, Purpose::ask, Purpose::summaries, Purpose::tasks,
                                              Purpose::organise};

    enum class ErrorKind {
        quotaExhausted,
        server,
        consentRequired,
        offline,
        timedOut,
        unauthorized,
        sessionExpired,
        // No server address or no signing key in the configuration: nothing is sent.
        notConfigured,
    };
    class ClientError : public ErrorOf<ClientError, ErrorKind> {
    public:
        ClientError(ErrorKind kind, QString message = {}, std::optional<QDateTime> resetsAt = std::nullopt,
                    Purpose purpose = Purpose::rewrite);
        static ClientError quotaExhausted(std::optional<QDateTime> resetsAt) {
            return {ErrorKind::quotaExhausted, {}, std::move(resetsAt)};
        }
        static ClientError server(QString message) { return {ErrorKind::server, std::move(message)}; }
        static ClientError consentRequired(Purpose purpose) { return {ErrorKind::consentRequired, {}, {}, purpose}; }

        const std::optional<QDateTime>& resetsAt() const { return resetsAt_; }
        const QString& text() const { return text_; }
        Purpose purpose() const { return purpose_; }
        bool operator==(const ClientError& other) const;

    private:
        QString text_;
        std::optional<QDateTime> resetsAt_;
        Purpose purpose_;
    };

    // An answer that does not decode into the expected record.
    class DecodingError : public Error {
    public:
        explicit DecodingError(QString message) : Error(QStringLiteral("ServerDecoding"), 0, std::move(message)) {}
    };

    std::function<std::optional<QString>()> accountTokenProvider;
    std::function<bool(Purpose)> consent;
    std::function<QString()> deviceIDProvider;
    std::optional<QString> secret;  // none: not configured
    std::optional<QUrl> baseURL;    // none: not configured
    std::shared_ptr<tessaline::HttpSession> session;
    tessaline::Clock* clock = &tessaline::Clock::system();

    bool isConfigured() const { return secret && !secret->isEmpty() && baseURL && baseURL->isValid() && session; }
    // What the user is told when a request fails with `notConfigured`.
    static QString notConfiguredMessage();
    QUrl enhanceURL() const;
    QUrl coachURL() const;
    // `path` ("/v1/…") on the server's base address; empty when there is none.
    QUrl endpoint(const QString& path) const;

    // A signed JSON POST over the pinned session, whatever the answer's status; fails with ClientError
    // `notConfigured`, `offline`, `timedOut` or `server` (no HTTP answer), or with cancellation. Asks no
    // consent: for requests that carry none of the user's words. `maxAnswerBytes` above 0 caps the answer.
    QCoro::Task<tessaline::HttpResponse> send(QByteArray body, QUrl url, tessaline::CancellationToken token = {},
                                              qint64 maxAnswerBytes = 0) const;
    // Returns the body of a 200 answer; fails with ClientError.
    QCoro::Task<QByteArray> post(QByteArray body, QUrl url, bool deep, Purpose purpose,
                                 tessaline::CancellationToken token = {}) const;
    QCoro::Task<QString> enhance(QString prompt, QString transcript, bool deep, Purpose purpose,
                                 std::optional<int> maxTokens = std::nullopt,
                                 tessaline::CancellationToken token = {}) const;
    QCoro::Task<std::optional<CoachCue>> coachCue(QString transcript, tessaline::CancellationToken token = {}) const;
    // The language request of the intelligence actors: character caps, then `enhance`.
    QCoro::Task<QString> generate(QString prompt, QString transcript, bool deep, Purpose purpose, int maxTokens,
                                  tessaline::CancellationToken token = {}) const;

    static bool isSessionExpired(const QByteArray& body);
    // The JSON body `enhance` sends.
    static QByteArray requestBody(const QString& prompt, const QString& transcript, bool deep,
                                  std::optional<int> maxTokens);
};

// "offline", "server(HTTP 500)", "quotaExhausted(…)" for log lines.
QString describeEnhancementError(const EnhancementClient::ClientError& error);

}  // namespace corvella
