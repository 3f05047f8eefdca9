#pragma once

#include "Corvella/quickcapture/PublicHost.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace corvella {

// One finished HTTP exchange of a link fetch.
struct LinkDownload {
    QByteArray body;
    int status = 0;
    QUrl url;  // the address the body came from, after the redirects that were followed
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray& name) const;
};

// The one HTTP client of link fetching. Every request, and every redirect, passes the public host
// guard; the connection goes to the address the guard vetted (never a second lookup, never a proxy),
// no body over 8 MiB is kept, a transfer that stalls for the idle timeout is given up, and so is a
// fetch (redirects included) not done within the deadline, however steadily its bytes trickle in.
// Cookies and caches are not kept. Lives on the thread that made it.
class LinkSession final : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 maximumDownloadBytes = 8'388'608;
    static constexpr int maximumRedirects = 16;
    static const QString userAgent;

    explicit LinkSession(PublicHost::Policy policy = PublicHost::Policy::publicOnly(), QObject* parent = nullptr);
    ~LinkSession() override;

    // The session of the main thread, made on first use.
    static LinkSession& shared();

    void setIdleTimeout(int milliseconds) { idleTimeoutMs_ = milliseconds; }
    void setDeadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }

    // Any status is returned; a refused redirect returns the redirecting response itself.
    QCoro::Task<std::optional<LinkDownload>> download(QUrl url, std::optional<QString> userAgent = std::nullopt);
    // A POST with a JSON body (redirects become GETs for 301-303, as browsers do).
    QCoro::Task<std::optional<LinkDownload>> post(QUrl url, QByteArray json,
                                                  std::optional<QString> userAgent = std::nullopt);
    // Status 200 with a JSON object at the top, else none.
    QCoro::Task<std::optional<QJsonObject>> fetchJSON(std::optional<QUrl> url);
    // Status 200, decoded by the response's charset, the page's meta charset, UTF-8, then Latin-1.
    QCoro::Task<std::optional<QString>> fetchHTML(QUrl url);

private:
    struct Request {
        QUrl url;
        QByteArray method;
        QByteArray body;
        std::optional<QString> userAgent;
    };
    QCoro::Task<std::optional<LinkDownload>> send(Request request);
    struct Exchange {
        std::optional<LinkDownload> download;
        bool tryNextAddress = false;  // no connection could be made to this address
    };
    QCoro::Task<Exchange> exchange(const Request& request, PublicHost::Address address,
                                   std::chrono::milliseconds left);

    PublicHost::Policy policy_;
    QNetworkAccessManager* network_;
    int idleTimeoutMs_ = 8000;
    std::chrono::milliseconds deadline_ = std::chrono::seconds(30);
};

}  // namespace corvella
