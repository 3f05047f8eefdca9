#pragma once

#include "platform/places/PlaceService.h"

#include <QJsonObject>
#include <QUrl>
#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace platform::places {

// Where the map servers of a deployment are: a place search that answers like the OpenStreetMap
// search ("<address>/search?q=…&format=jsonv2") and a tile server of 256-pixel z/x/y PNG tiles
// ("https://tiles.example/{z}/{x}/{y}.png"). Each is off until its address is configured.
struct MapServers {
    std::optional<QUrl> search;
    std::optional<QString> tiles;

    // "PlaceSearchURL" and "MapTileURL" from the deployment configuration; only https addresses count,
    // and a tile address must name {z}, {x} and {y}.
    static MapServers fromConfiguration();
    static std::optional<QUrl> searchAddress(const QString& text);
    static std::optional<QString> tileAddress(const QString& text);
};

// Place search and map pictures from the configured map servers. Every exchange is bounded like a
// link fetch's: a deadline for the whole lookup or picture, a quiet-spell timeout, and a cap on each
// answer's size. Never fails: anything that goes wrong is no result. Lives on the thread that made it.
class MapServerPlaces final : public PlaceService {
public:
    struct Limits {
        std::chrono::milliseconds deadline{30'000};
        std::chrono::milliseconds idle{8'000};
        qint64 maximumBytes = 8'388'608;
    };
    static constexpr int tileSize = 256;
    // Pixels per point of the drawn picture.
    static constexpr int density = 2;
    static constexpr int maximumZoom = 19;
    // The longest part (a road, a town) a short address takes from an answer, in UTF-16 units.
    static constexpr qsizetype maximumPartLength = 200;

    MapServerPlaces(MapServers servers, Limits limits);
    ~MapServerPlaces() override;

    QCoro::Task<std::optional<PlaceMatch>> search(QString query) override;
    QCoro::Task<std::optional<QByteArray>> snapshot(double latitude, double longitude, int sizePoints,
                                                    double spanMetres) override;

    // The first result of a search answer, or none.
    static std::optional<PlaceMatch> firstMatch(const QByteArray& answer);
    // "12 Rue Cler, Paris" from a result's address parts; none when they give no street or place.
    static std::optional<QString> shortAddress(const QJsonObject& address);

    // Which tiles a picture needs: zoom, the first tile's column and row, how many of each, and
    // where the picture's square starts (pixels from the first tile's corner) and how wide it is.
    struct Cover {
        int zoom = 0;
        qint64 firstColumn = 0, firstRow = 0;
        int columns = 0, rows = 0;
        double left = 0, top = 0, width = 0;
    };
    static Cover cover(double latitude, double longitude, int sizePixels, double spanMetres);

private:
    QCoro::Task<std::optional<QByteArray>> get(QUrl url, std::chrono::milliseconds left);

    MapServers servers_;
    Limits limits_;
    std::unique_ptr<QNetworkAccessManager> network_;
};

}  // namespace platform::places
