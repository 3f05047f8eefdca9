#pragma once

#include "servertrust/HttpSession.h"
#include "servertrust/ServiceEnvironment.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <memory>

class QNetworkAccessManager;
class QSslConfiguration;

namespace tessaline {

// How one server-trust challenge is answered.
struct PinningDecision {
    enum class Answer { useCredential, performDefaultHandling, cancel };
    Answer answer = Answer::cancel;
    QStringList log;  // the lines written, in order
};

// Sessions to the vendor's servers: the platform's trust for the host, and at least one
// certificate of the verified chain carrying a pinned key. A connection that fails either is
// aborted before any request bytes leave. Each session has its own network manager, so its
// connections are never shared with unpinned traffic.
class PinnedSession final : public HttpSession {
public:
    // `requestTimeout` in seconds; the whole transfer may take three times that.
    explicit PinnedSession(double requestTimeout, QObject* owner = nullptr);
    ~PinnedSession() override;

    // The shared session (request timeout from the environment), made on first use.
    static PinnedSession& shared();

    QCoro::Task<HttpResponse> post(HttpRequest request, CancellationToken token) override;

    double requestTimeout() const { return requestTimeout_; }

    // The pin check for a presented chain (leaf first, DER), without the network.
    static PinningDecision evaluate(const QList<QByteArray>& presentedChain, const QString& host,
                                    const ServiceEnvironment& environment, bool systemAnchors = true);
    // Base64 SHA-256 of the certificate's SubjectPublicKeyInfo; empty when it cannot be computed.
    static QString spkiHash(const QByteArray& certificateDer, QStringList* log = nullptr);

private:
    struct Private;
    std::unique_ptr<Private> d_;
    double requestTimeout_;
};

}  // namespace tessaline
