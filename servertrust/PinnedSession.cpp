#include "servertrust/PinnedSession.h"

#include "TessalineUtils/Logging.h"
#include "platform/crypto/Certificates.h"
#include "platform/crypto/Crypto.h"
#include "platform/network/BoundedReplyBody.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <algorithm>

#include <qcoro/qcorosignal.h>

CORVELLA_LOG(lcPinned, "PinnedURLSession")

namespace tessaline {
namespace {

using platform::crypto::CertificateKey;

// DER prefixes that turn a raw key into a SubjectPublicKeyInfo.
const QByteArray ecP256Header = QByteArray::fromHex("3059301306072a8648ce3d020106082a8648ce3d030107034200");
const QByteArray ecP384Header = QByteArray::fromHex("3076301006072a8648ce3d020106052b81040022036200");
const QByteArray rsa2048Header = QByteArray::fromHex("30820122300d06092a864886f70d01010105000382010f00");
const QByteArray rsa4096Header = QByteArray::fromHex("30820222300d06092a864886f70d01010105000382020f00");

void note(QStringList* log, const QString& line) {
    qCDebug(lcPinned, "%s", qUtf8Printable(line));
    if (log) log->append(line);
}

}  // namespace

QString PinnedSession::spkiHash(const QByteArray& certificateDer, QStringList* log) {
    const std::optional<CertificateKey> key = platform::crypto::certificateKey(certificateDer);
    if (!key) {
        note(log, QStringLiteral("Pinning: failed to copy public key from certificate"));
        return {};
    }
    note(log, QStringLiteral("Pinning: key type=%1 size=%2").arg(key->typeName).arg(key->bits));
    if (key->rawKey.isEmpty()) {
        note(log, QStringLiteral("Pinning: failed to export public key: unknown"));
        return {};
    }
    note(log, QStringLiteral("Pinning: raw public key data size=%1 bytes").arg(key->rawKey.size()));
    QByteArray header;
    if (key->type == CertificateKey::Type::ellipticCurve) {
        if (key->bits == 256) {
            header = ecP256Header;
            note(log, QStringLiteral("Pinning: using EC P-256 ASN.1 header"));
        } else if (key->bits == 384) {
            header = ecP384Header;
            note(log, QStringLiteral("Pinning: using EC P-384 ASN.1 header"));
        } else {
            note(log, QStringLiteral("Pinning: unsupported EC key size: %1").arg(key->bits));
        }
    } else if (key->type == CertificateKey::Type::rsa) {
        if (key->bits == 2048) {
            header = rsa2048Header;
            note(log, QStringLiteral("Pinning: using RSA 2048 ASN.1 header"));
        } else if (key->bits == 4096) {
            header = rsa4096Header;
            note(log, QStringLiteral("Pinning: using RSA 4096 ASN.1 header"));
        } else {
            note(log, QStringLiteral("Pinning: unsupported RSA key size: %1").arg(key->bits));
        }
    } else {
        note(log, QStringLiteral("Pinning: unknown key type: %1").arg(key->typeName));
    }
    const QString hash = QString::fromLatin1(platform::crypto::sha256(header + key->rawKey).toBase64());
    note(log, QStringLiteral("Pinning: computed SPKI hash=%1").arg(hash));
    return hash;
}

PinningDecision PinnedSession::evaluate(const QList<QByteArray>& presentedChain, const QString& host,
                                        const ServiceEnvironment& environment, bool systemAnchors) {
    PinningDecision decision;
    QStringList* log = &decision.log;
    if (presentedChain.isEmpty()) {
        note(log, QStringLiteral("Pinning: no server trust available"));
        return decision;
    }
    note(log, QStringLiteral("Pinning: evaluating trust for %1").arg(host));
    const QSet<QString>& pins = environment.pinnedPublicKeyHashes;
    if (pins.isEmpty()) {
        note(log, QStringLiteral("Pinning: no pins configured, deferring to system trust"));
        decision.answer = PinningDecision::Answer::performDefaultHandling;
        return decision;
    }
    const auto verified =
        platform::crypto::verifyServerChain(presentedChain, environment.extraTrustAnchors, systemAnchors, host);
    if (!verified.trusted) {
        note(log, QStringLiteral("Pinning: trust evaluation failed: %1")
                      .arg(verified.failure.isEmpty() ? QStringLiteral("unknown") : verified.failure));
        return decision;
    }
    if (verified.chain.isEmpty()) {
        note(log, QStringLiteral("Pinning: failed to copy certificate chain"));
        return decision;
    }
    note(log, QStringLiteral("Pinning: chain has %1 certificates, checking against %2 pinned hashes")
                  .arg(verified.chain.size())
                  .arg(pins.size()));
    for (qsizetype i = 0; i < verified.chain.size(); ++i) {
        QString subject = platform::crypto::certificateSubject(verified.chain[i]);
        if (subject.isEmpty()) subject = QStringLiteral("unknown");
        const QString hash = spkiHash(verified.chain[i], log);
        const bool matched = pins.contains(hash);
        note(log, QStringLiteral("Pinning: [%1] %2 \u2192 hash=%3 matched=%4")
                      .arg(i)
                      .arg(subject, hash)
                      .arg(matched ? 1 : 0));
        if (matched) {
            decision.answer = PinningDecision::Answer::useCredential;
            return decision;
        }
    }
    QStringList expected(pins.begin(), pins.end());
    std::sort(expected.begin(), expected.end());
    note(log, QStringLiteral("Pinning: NO match found - rejecting connection"));
    note(log, QStringLiteral("Pinning: expected hashes: %1").arg(expected.join(QStringLiteral(", "))));
    return decision;
}

struct PinnedSession::Private {
    QNetworkAccessManager manager;
};

PinnedSession::PinnedSession(double requestTimeout, QObject* owner)
    : d_(std::make_unique<Private>()), requestTimeout_(requestTimeout) {
    if (owner) d_->manager.moveToThread(owner->thread());
    // Pinning is judged per connection; a cached TLS session must not skip a handshake.
    d_->manager.setAutoDeleteReplies(false);
}

PinnedSession::~PinnedSession() = default;

PinnedSession& PinnedSession::shared() {
    static PinnedSession* session = new PinnedSession(ServiceEnvironment::current().requestTimeout);
    return *session;
}

QCoro::Task<HttpResponse> PinnedSession::post(HttpRequest request, CancellationToken token) {
    token.throwIfCancelled();
    const ServiceEnvironment environment = ServiceEnvironment::current();
    QNetworkRequest req(request.url);
    // A redirect is an answer for the caller to judge, never a reason to send the body elsewhere.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (!environment.extraTrustAnchors.isEmpty()) {
        QList<QSslCertificate> anchors;
        for (const QByteArray& der : environment.extraTrustAnchors) anchors.append(QSslCertificate(der, QSsl::Der));
        ssl.addCaCertificates(anchors);
    }
    ssl.setSslOption(QSsl::SslOptionDisableSessionTickets, true);
    ssl.setSslOption(QSsl::SslOptionDisableSessionPersistence, true);
    req.setSslConfiguration(ssl);

    QPointer<QNetworkReply> reply = request.method == "POST"
                                        ? d_->manager.post(req, request.body)
                                        : d_->manager.sendCustomRequest(req, request.method, request.body);
    platform::network::BoundedReplyBody* body =
        request.maxResponseBytes > 0 ? new platform::network::BoundedReplyBody(reply, request.maxResponseBytes)
                                     : nullptr;
    enum class Ending { none, timedOut, refused, cancelled };
    auto ending = std::make_shared<Ending>(Ending::none);
    const QString host = request.url.host();

    QObject::connect(reply, &QNetworkReply::encrypted, reply, [reply, ending, host, environment]() {
        QList<QByteArray> chain;
        for (const QSslCertificate& c : reply->sslConfiguration().peerCertificateChain()) chain.append(c.toDer());
        const PinningDecision decision = evaluate(chain, host, environment);
        if (decision.answer == PinningDecision::Answer::cancel) {
            *ending = Ending::refused;
            reply->abort();
        }
    });

    // Quiet-spell timer, restarted whenever bytes move, and a cap on the whole transfer.
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(request.timeout);
    QTimer overall;
    overall.setSingleShot(true);
    overall.setInterval(std::chrono::milliseconds(qint64(requestTimeout_ * 3000)));
    auto timeOut = [reply, ending] {
        if (*ending == Ending::none) *ending = Ending::timedOut;
        if (reply) reply->abort();
    };
    QObject::connect(&quiet, &QTimer::timeout, reply, timeOut);
    QObject::connect(&overall, &QTimer::timeout, reply, timeOut);
    auto progress = [&quiet] { quiet.start(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, &quiet, progress);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &quiet, progress);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &quiet, progress);
    quiet.start();
    overall.start();
    token.onCancel([reply, ending] {
        QMetaObject::invokeMethod(
            reply,
            [reply, ending] {
                if (*ending == Ending::none) *ending = Ending::cancelled;
                if (reply) reply->abort();
            },
            Qt::QueuedConnection);
    });

    if (!reply->isFinished()) {
        auto finished = qCoro(reply.data(), &QNetworkReply::finished);
        co_await std::move(finished);
    }
    quiet.stop();
    overall.stop();
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply.data(),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    switch (*ending) {
        case Ending::timedOut:
            throw HttpTransportError(HttpTransportError::timedOut, QStringLiteral("The request timed out."));
        case Ending::cancelled:
            throw HttpTransportError(HttpTransportError::cancelled, QStringLiteral("cancelled"));
        case Ending::refused:
            throw HttpTransportError(HttpTransportError::failed, QStringLiteral("cancelled"));
        case Ending::none:
            break;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply->error() == QNetworkReply::TimeoutError)
            throw HttpTransportError(HttpTransportError::timedOut, reply->errorString());
        throw HttpTransportError(HttpTransportError::failed, reply->errorString());
    }
    HttpResponse response;
    response.status = status.toInt();
    for (const auto& [name, value] : reply->rawHeaderPairs()) response.headers.insert(name.toLower(), value);
    response.body = body ? body->take() : reply->readAll();
    response.bodyTooLarge = body && body->exceeded();
    co_return response;
}

}  // namespace tessaline
