#include "platform/places/MapServerPlaces.h"

#include "TessalineUtils/BundleInfo.h"
#include "platform/network/BoundedReplyBody.h"
#include "platform/network/TransferDeadline.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>
#include <numbers>

#include <qcoro/qcorosignal.h>

namespace platform::places {

namespace {

constexpr double earthRadiusMetres = 6378137.0;
// Web Mercator ends here.
constexpr double maximumLatitude = 85.05112878;

std::optional<double> coordinate(const QJsonValue& value, double limit) {
    bool ok = false;
    const double number = value.isString() ? value.toString().toDouble(&ok) : value.toDouble();
    if (value.isDouble()) ok = true;
    if (!ok || !std::isfinite(number) || std::abs(number) > limit) return std::nullopt;
    return number;
}

// The first usable part of the address under one of `keys`. A part longer than any real name is the
// server's mistake or malice, not an address: it is passed over.
QString part(const QJsonObject& address, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const QString text = address.value(QLatin1String(key)).toString().simplified();
        if (!text.isEmpty() && text.size() <= MapServerPlaces::maximumPartLength) return text;
    }
    return {};
}

QByteArray userAgent() {
    const QString version = QCoreApplication::applicationVersion();
    return "Corvella/" + (version.isEmpty() ? QByteArray("1") : version.toUtf8()) + " (place cards)";
}

}  // namespace

std::optional<QUrl> MapServers::searchAddress(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || url.hasQuery() ||
        url.hasFragment())
        return std::nullopt;
    return url;
}

std::optional<QString> MapServers::tileAddress(const QString& text) {
    const QString trimmed = text.trimmed();
    for (const char* field : {"{z}", "{x}", "{y}"})
        if (trimmed.count(QLatin1String(field)) != 1) return std::nullopt;
    QString sample = trimmed;
    sample.replace(QLatin1String("{z}"), QLatin1String("1"))
        .replace(QLatin1String("{x}"), QLatin1String("1"))
        .replace(QLatin1String("{y}"), QLatin1String("1"));
    const QUrl url(sample, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || url.hasFragment())
        return std::nullopt;
    return trimmed;
}

MapServers MapServers::fromConfiguration() {
    MapServers servers;
    if (const auto search = tessaline::BundleInfo::configuration(QStringLiteral("PlaceSearchURL")))
        servers.search = searchAddress(*search);
    if (const auto tiles = tessaline::BundleInfo::configuration(QStringLiteral("MapTileURL")))
        servers.tiles = tileAddress(*tiles);
    return servers;
}

MapServerPlaces::MapServerPlaces(MapServers servers, Limits limits)
    : servers_(std::move(servers)), limits_(limits), network_(std::make_unique<QNetworkAccessManager>()) {
    // Nothing of a lookup is kept: no cookies, no cache.
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    network_->setStrictTransportSecurityEnabled(false);
}

MapServerPlaces::~MapServerPlaces() = default;

QCoro::Task<std::optional<QByteArray>> MapServerPlaces::get(QUrl url, std::chrono::milliseconds left) {
    if (left.count() <= 0) co_return std::nullopt;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setRawHeader("Accept-Language", QLocale().bcp47Name().toUtf8());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(int(limits_.idle.count()));
    QNetworkReply* reply = network_->get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) { r->deleteLater(); });
    auto* body = new network::BoundedReplyBody(reply, limits_.maximumBytes);
    auto* deadline = new network::TransferDeadline(reply, {.overall = left});
    if (!reply->isFinished()) {
        auto finished = qCoro(reply, &QNetworkReply::finished);
        co_await std::move(finished);
    }
    QByteArray data = body->take();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (body->exceeded() || deadline->expired() || reply->error() != QNetworkReply::NoError || status != 200)
        co_return std::nullopt;
    co_return data;
}

std::optional<QString> MapServerPlaces::shortAddress(const QJsonObject& address) {
    const QString road = part(address, {"road", "pedestrian", "footway", "street"});
    const QString number = part(address, {"house_number"});
    const QString street = road.isEmpty() ? QString() : number.isEmpty() ? road : number + u' ' + road;
    const QString place = part(address, {"city", "town", "village", "hamlet", "municipality", "suburb"});
    QStringList pieces;
    if (!street.isEmpty()) pieces << street;
    if (!place.isEmpty()) pieces << place;
    if (pieces.isEmpty()) return std::nullopt;
    return pieces.join(QStringLiteral(", "));
}

std::optional<PlaceMatch> MapServerPlaces::firstMatch(const QByteArray& answer) {
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    if (!document.isArray() || document.array().isEmpty() || !document.array().first().isObject())
        return std::nullopt;
    // Only the best match counts; the others are never looked at.
    const QJsonObject first = document.array().first().toObject();
    const auto latitude = coordinate(first.value(QLatin1String("lat")), 90);
    const auto longitude = coordinate(first.value(QLatin1String("lon")), 180);
    if (!latitude || !longitude) return std::nullopt;
    PlaceMatch match{*latitude, *longitude, std::nullopt};
    const QJsonValue address = first.value(QLatin1String("address"));
    if (address.isObject()) match.shortAddress = shortAddress(address.toObject());
    return match;
}

QCoro::Task<std::optional<PlaceMatch>> MapServerPlaces::search(QString query) {
    if (!servers_.search || query.trimmed().isEmpty()) co_return std::nullopt;
    QUrl url = *servers_.search;
    QString path = url.path();
    if (!path.endsWith(u'/')) path += u'/';
    url.setPath(path + QStringLiteral("search"));
    QUrlQuery parameters;
    parameters.addQueryItem(QStringLiteral("q"), QString::fromLatin1(QUrl::toPercentEncoding(query)));
    parameters.addQueryItem(QStringLiteral("format"), QStringLiteral("jsonv2"));
    parameters.addQueryItem(QStringLiteral("limit"), QStringLiteral("1"));
    parameters.addQueryItem(QStringLiteral("addressdetails"), QStringLiteral("1"));
    url.setQuery(parameters.query(QUrl::FullyEncoded), QUrl::StrictMode);
    auto asking = get(url, limits_.deadline);
    const std::optional<QByteArray> answer = co_await std::move(asking);
    if (!answer) co_return std::nullopt;
    co_return firstMatch(*answer);
}

MapServerPlaces::Cover MapServerPlaces::cover(double latitude, double longitude, int sizePixels, double spanMetres) {
    const double phi = std::clamp(latitude, -maximumLatitude, maximumLatitude) * std::numbers::pi / 180.0;
    // Metres per pixel wanted, and the closest zoom whose tiles are at least that sharp.
    const double wanted = spanMetres / sizePixels;
    const double zoom0 = 2 * std::numbers::pi * earthRadiusMetres * std::cos(phi) / tileSize;
    const int zoom = std::clamp(int(std::ceil(std::log2(zoom0 / wanted))), 0, maximumZoom);
    const double world = double(tileSize) * std::pow(2.0, zoom);
    const double x = (longitude + 180.0) / 360.0 * world;
    const double y = (1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / std::numbers::pi) / 2.0 * world;
    const double width = spanMetres / (zoom0 / std::pow(2.0, zoom));
    Cover c;
    c.zoom = zoom;
    c.firstColumn = qint64(std::floor((x - width / 2) / tileSize));
    c.firstRow = qint64(std::floor((y - width / 2) / tileSize));
    c.columns = int(qint64(std::floor((x + width / 2) / tileSize)) - c.firstColumn + 1);
    c.rows = int(qint64(std::floor((y + width / 2) / tileSize)) - c.firstRow + 1);
    c.left = x - width / 2 - double(c.firstColumn * tileSize);
    c.top = y - width / 2 - double(c.firstRow * tileSize);
    c.width = width;
    return c;
}

QCoro::Task<std::optional<QByteArray>> MapServerPlaces::snapshot(double latitude, double longitude, int sizePoints,
                                                                 double spanMetres) {
    if (!servers_.tiles || sizePoints <= 0 || spanMetres <= 0 || !std::isfinite(latitude) ||
        !std::isfinite(longitude) || std::abs(latitude) > 90 || std::abs(longitude) > 180)
        co_return std::nullopt;
    const int size = sizePoints * density;
    const Cover c = cover(latitude, longitude, size, spanMetres);
    const qint64 count = qint64(1) << c.zoom;
    const QDeadlineTimer deadline(limits_.deadline);

    // Every tile is asked for at once; the whole picture has one deadline.
    struct Wanted {
        int column, row;
        QCoro::Task<std::optional<QByteArray>> fetch;
    };
    std::vector<Wanted> wanted;
    for (int row = 0; row < c.rows; ++row) {
        const qint64 y = c.firstRow + row;
        if (y < 0 || y >= count) continue;  // beyond the map's top or bottom: left blank
        for (int column = 0; column < c.columns; ++column) {
            const qint64 x = ((c.firstColumn + column) % count + count) % count;
            QString address = *servers_.tiles;
            address.replace(QLatin1String("{z}"), QString::number(c.zoom))
                .replace(QLatin1String("{x}"), QString::number(x))
                .replace(QLatin1String("{y}"), QString::number(y));
            wanted.push_back({column, row, get(QUrl(address), std::chrono::milliseconds(deadline.remainingTime()))});
        }
    }

    QImage canvas(c.columns * tileSize, c.rows * tileSize, QImage::Format_RGB32);
    canvas.fill(QColor(0xE8, 0xE4, 0xDC));
    {
        QPainter painter(&canvas);
        for (Wanted& w : wanted) {
            const std::optional<QByteArray> bytes = co_await std::move(w.fetch);
            if (!bytes) co_return std::nullopt;
            QBuffer buffer;
            buffer.setData(*bytes);
            QImageReader reader(&buffer, "png");
            // Only a tile-sized picture is decoded: a hostile server cannot make us allocate more.
            if (reader.size() != QSize(tileSize, tileSize)) co_return std::nullopt;
            const QImage tile = reader.read();
            if (tile.isNull()) co_return std::nullopt;
            painter.drawImage(w.column * tileSize, w.row * tileSize, tile);
        }
    }
    const QImage picture = canvas.copy(QRectF(c.left, c.top, c.width, c.width).toAlignedRect())
                               .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    if (!picture.save(&out, "JPEG", 80)) co_return std::nullopt;
    co_return jpeg;
}

}  // namespace platform::places
