#include "Corvella/quickcapture/LinkSession.h"

#include "Corvella/quickcapture/HTMLText.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/LongJobs.h"
#include "platform/network/TransferDeadline.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

CORVELLA_LOG(lcLinkSession, "LinkSession")

namespace corvella {

const QString LinkSession::userAgent = QStringLiteral(
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 15_0) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 "
    "Safari/605.1.15");

namespace {

bool linkIsRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Errors before any response: worth trying the host's next vetted address.
bool linkCouldNotConnect(QNetworkReply::NetworkError error) {
    return error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::HostNotFoundError ||
           error == QNetworkReply::UnknownNetworkError || error == QNetworkReply::TemporaryNetworkFailureError ||
           error == QNetworkReply::NetworkSessionFailedError;
}

void logGaveUp(std::chrono::milliseconds deadline) {
    qCInfo(lcLinkSession, "gave up on a link: no complete answer within %s",
           qUtf8Printable(platform::network::TransferDeadline::seconds(deadline)));
}

}  // namespace

QByteArray LinkDownload::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

LinkSession::LinkSession(PublicHost::Policy policy, QObject* parent)
    : QObject(parent), policy_(std::move(policy)), network_(new QNetworkAccessManager(this)) {
    // The guard vets the host we connect to; a proxy would be a different hop.
    network_->setProxy(QNetworkProxy::NoProxy);
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    network_->setStrictTransportSecurityEnabled(false);
}

LinkSession::~LinkSession() = default;

LinkSession& LinkSession::shared() {
    static LinkSession* session = new LinkSession();
    return *session;
}

QCoro::Task<std::optional<LinkDownload>> LinkSession::download(QUrl url, std::optional<QString> agent) {
    auto task = send(Request{std::move(url), QByteArrayLiteral("GET"), {}, std::move(agent)});
    co_return co_await std::move(task);
}

QCoro::Task<std::optional<LinkDownload>> LinkSession::post(QUrl url, QByteArray json, std::optional<QString> agent) {
    auto task = send(Request{std::move(url), QByteArrayLiteral("POST"), std::move(json), std::move(agent)});
    co_return co_await std::move(task);
}

QCoro::Task<std::optional<QJsonObject>> LinkSession::fetchJSON(std::optional<QUrl> url) {
    if (!url) co_return std::nullopt;
    auto task = download(*url);
    const std::optional<LinkDownload> got = co_await std::move(task);
    if (!got || got->status != 200) co_return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(got->body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) co_return std::nullopt;
    co_return document.object();
}

QCoro::Task<std::optional<QString>> LinkSession::fetchHTML(QUrl url) {
    auto task = download(std::move(url), userAgent);
    std::optional<LinkDownload> got = co_await std::move(task);
    if (!got || got->status != 200) co_return std::nullopt;
    auto decoding = QtConcurrent::run(
        &tessaline::longJobs(),
        [body = std::move(got->body), type = got->header("content-type")] { return decodeHTMLBytes(body, type); });
    co_return co_await std::move(decoding);
}

QCoro::Task<std::optional<LinkDownload>> LinkSession::send(Request request) {
    std::optional<LinkDownload> redirecting;
    const QDeadlineTimer deadline(deadline_);
    for (int hop = 0;; ++hop) {
        auto vetting = PublicHost::vetted(request.url, policy_);
        const std::optional<QList<PublicHost::Address>> addresses = co_await std::move(vetting);
        // A refused redirect is not followed: the redirecting response is the answer.
        if (!addresses) co_return redirecting;

        std::optional<LinkDownload> got;
        for (qsizetype i = 0; i < addresses->size() && i < 3; ++i) {
            const std::chrono::milliseconds left(deadline.remainingTime());
            if (left.count() <= 0) {
                logGaveUp(deadline_);
                co_return std::nullopt;
            }
            auto attempt = exchange(request, addresses->at(i), left);
            Exchange result = co_await std::move(attempt);
            if (result.tryNextAddress) continue;
            got = std::move(result.download);
            break;
        }
        if (!got) co_return std::nullopt;
        got->url = request.url;
        if (!linkIsRedirect(got->status)) co_return got;

        const QByteArray location = got->header("location");
        const QUrl next = request.url.resolved(QUrl(QString::fromUtf8(location)));
        if (location.isEmpty() || !next.isValid()) co_return got;
        if (hop >= maximumRedirects) co_return std::nullopt;
        if (got->status == 303 || ((got->status == 301 || got->status == 302) && request.method == "POST")) {
            request.method = "GET";
            request.body.clear();
        }
        request.url = next;
        redirecting = std::move(got);
    }
}

QCoro::Task<LinkSession::Exchange> LinkSession::exchange(const Request& request, PublicHost::Address address,
                                                        std::chrono::milliseconds left) {
    // Connect to the vetted address itself; the name goes in the Host header and the TLS peer name.
    const QHostAddress ip = address.toHostAddress();
    QUrl target = request.url;
    target.setHost(ip.toString());
    QNetworkRequest req(target);
    QString host = request.url.host(QUrl::FullyEncoded);
    if (host.contains(u':')) host = u'[' + host + u']';
    if (request.url.port() != -1) host += u':' + QString::number(request.url.port());
    req.setRawHeader("Host", host.toUtf8());
    req.setPeerVerifyName(request.url.host(QUrl::FullyEncoded));
    req.setRawHeader("Accept-Language", "en");
    if (request.userAgent) req.setHeader(QNetworkRequest::UserAgentHeader, *request.userAgent);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setTransferTimeout(idleTimeoutMs_);

    QNetworkReply* raw = nullptr;
    if (request.method == "POST") {
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        raw = network_->post(req, request.body);
    } else {
        raw = network_->get(req);
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(raw, [](QNetworkReply* r) { r->deleteLater(); });
    reply->setReadBufferSize(256 * 1024);
    auto* deadline = new platform::network::TransferDeadline(raw, {.overall = left});

    auto body = std::make_shared<QByteArray>();
    auto overflow = std::make_shared<bool>(false);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, overflow] {
        if (*overflow) return;
        bool known = false;
        const qint64 length = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > maximumDownloadBytes) {
            *overflow = true;
            raw->abort();
        }
    });
    auto take = [raw, body, overflow] {
        if (*overflow || !raw->isOpen()) return;
        body->append(raw->readAll());
        if (body->size() > maximumDownloadBytes) {
            *overflow = true;
            body->clear();
            raw->abort();
        }
    };
    QObject::connect(raw, &QNetworkReply::readyRead, raw, take);
    if (!raw->isFinished()) {
        auto finished = qCoro(raw, &QNetworkReply::finished);
        co_await std::move(finished);
    }
    take();

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = raw->error();
    if (*overflow) co_return Exchange{};
    if (deadline->expired()) {
        logGaveUp(deadline_);
        co_return Exchange{};
    }
    if (!status.isValid()) co_return Exchange{std::nullopt, linkCouldNotConnect(error)};
    // Transport failures (1-199: timeouts, resets, TLS) lose the body; HTTP error statuses keep it.
    if (error != QNetworkReply::NoError && int(error) < 200) co_return Exchange{};

    LinkDownload out;
    out.body = std::move(*body);
    out.status = status.toInt();
    out.headers = raw->rawHeaderPairs();
    co_return Exchange{std::move(out), false};
}

}  // namespace corvella

#include "moc_LinkSession.cpp"
