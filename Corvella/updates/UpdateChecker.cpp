#include "Corvella/updates/UpdateChecker.h"

#include "TessalineUpdate/UpdateConfiguration.h"
#include "TessalineUtils/Logging.h"
#include "platform/network/BoundedReplyBody.h"
#include "platform/network/TransferDeadline.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

CORVELLA_LOG(lcUpdateChecker, "UpdateChecker")

namespace corvella {

std::optional<QList<qint64>> parseVersion(const QString& text) {
    QString rest = text.trimmed();
    if (rest.toLower().startsWith(QLatin1Char('v'))) rest = rest.mid(1);
    if (rest.isEmpty()) return std::nullopt;
    QList<qint64> parts;
    for (const QString& piece : rest.split(QLatin1Char('.'))) {
        // Unlike the package's lenient reading, one bad piece makes the whole version unreadable.
        const auto v = tessaline::readVersionPiece(piece);
        if (!v || *v < 0) return std::nullopt;
        parts << *v;
    }
    return parts;
}

int compareVersions(const QList<qint64>& a, const QList<qint64>& b) {
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 x = a.value(i, 0), y = b.value(i, 0);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

ReleaseInfo decodeReleaseInfo(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw tessaline::ReleaseDecodingError(QStringLiteral("the release is not a JSON object"));
    const QJsonObject o = doc.object();
    ReleaseInfo r;
    r.version = tessaline::releaseRequiredText(o, "version");
    const QUrl url(tessaline::releaseRequiredText(o, "downloadURL"), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        throw tessaline::ReleaseDecodingError(QStringLiteral("\"downloadURL\" is not an address"));
    r.downloadURL = url;
    r.size = tessaline::releaseRequiredInteger(o, "size");
    r.sha256 = tessaline::releaseRequiredText(o, "sha256");
    r.releasedAt = tessaline::releaseRequiredText(o, "releasedAt");
    r.releaseNotes = tessaline::releaseOptionalText(o, "releaseNotes");
    r.signature = tessaline::releaseOptionalText(o, "signature");
    return r;
}

UpdateChecker::UpdateChecker(std::optional<QUrl> manifestURL, QString installedVersion, Transport transport,
                             QObject* parent)
    : QObject(parent),
      manifestURL_(std::move(manifestURL)),
      installedVersion_(std::move(installedVersion)),
      transport_(std::move(transport)) {}

UpdateChecker::Transport UpdateChecker::networkTransport(QNetworkAccessManager* network,
                                                         std::chrono::milliseconds deadline) {
    QPointer<QNetworkAccessManager> nam(network);
    return [nam, deadline](const QNetworkRequest& request, std::function<void(Response)> done) {
        if (!nam) return done(Response{QStringLiteral("no network"), false});
        QNetworkReply* reply = nam->get(request);
        auto* body = new platform::network::BoundedReplyBody(reply, maxFeedBytes);
        auto* late = new platform::network::TransferDeadline(reply, {.overall = deadline});
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body, late, done] {
            reply->deleteLater();
            Response r;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            QByteArray data = body->take();
            if (body->exceeded()) {
                r.transportError = QStringLiteral("the answer is larger than %1 bytes").arg(maxFeedBytes);
            } else if (late->expired()) {
                r.transportError = late->reason();
            } else if (status.isValid()) {
                r.status = status.toInt();
                r.body = std::move(data);
            } else if (reply->error() != QNetworkReply::NoError) {
                r.transportError = reply->errorString();
            } else {
                r.isHttp = false;
            }
            done(std::move(r));
        });
    };
}

void UpdateChecker::check(std::function<void(UpdateCheck)> done) {
    if (!manifestURL_ || isChecking_) return done(UpdateCheck{});
    isChecking_ = true;
    QNetworkRequest request(*manifestURL_);
    request.setTransferTimeout(10'000);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QPointer<UpdateChecker> self(this);
    transport_(request, [self, done](Response response) {
        if (!self) return;
        const UpdateCheck result = self->answer(response);
        self->isChecking_ = false;
        done(result);
    });
}

UpdateCheck UpdateChecker::answer(const Response& response) const {
    if (response.transportError) {
        qCInfo(lcUpdateChecker).noquote() << "update check failed:" << *response.transportError;
        return {};
    }
    if (!response.isHttp) return {};
    if (response.status < 200 || response.status > 299) {
        qCInfo(lcUpdateChecker).noquote() << QStringLiteral("update check answered %1; unknown").arg(response.status);
        return {};
    }
    ReleaseInfo release;
    try {
        release = decodeReleaseInfo(response.body);
    } catch (const tessaline::Error& e) {
        qCInfo(lcUpdateChecker).noquote() << "update check failed:" << e.message();
        return {};
    }
    const auto theirs = parseVersion(release.version);
    const auto ours = parseVersion(installedVersion_);
    if (!theirs || !ours) {
        qCWarning(lcUpdateChecker).noquote() << "cannot compare" << installedVersion_ << "with" << release.version;
        return {};
    }
    if (compareVersions(*ours, *theirs) == -1) {
        qCInfo(lcUpdateChecker).noquote() << "update available:" << release.version;
        return UpdateCheck{UpdateCheck::Kind::available, release};
    }
    return UpdateCheck{UpdateCheck::Kind::upToDate, std::nullopt};
}

}  // namespace corvella

#include "moc_UpdateChecker.cpp"
