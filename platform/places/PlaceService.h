#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace platform::places {

struct PlaceMatch {
    double latitude = 0;
    double longitude = 0;
    std::optional<QString> shortAddress;
};

// Free-text place search and static map pictures. The desktop has no map service of its own: a
// deployment names its map servers (see MapServers), and without them the standard service finds
// nothing and draws nothing, so no page title goes to a third party unless the deployment chose one.
class PlaceService {
public:
    virtual ~PlaceService() = default;
    // The best match of `query`, or none.
    virtual QCoro::Task<std::optional<PlaceMatch>> search(QString query) = 0;
    // A JPEG of `sizePoints` square showing `spanMetres` around the coordinate, or none.
    virtual QCoro::Task<std::optional<QByteArray>> snapshot(double latitude, double longitude, int sizePoints,
                                                            double spanMetres) = 0;

    // The one that finds nothing and draws nothing.
    static PlaceService& standard();
};

class FakePlaceService final : public PlaceService {
public:
    std::optional<PlaceMatch> match;
    std::optional<QByteArray> picture;
    QStringList queries;
    int snapshots = 0;

    QCoro::Task<std::optional<PlaceMatch>> search(QString query) override {
        queries << query;
        co_return match;
    }
    QCoro::Task<std::optional<QByteArray>> snapshot(double, double, int, double) override {
        ++snapshots;
        co_return picture;
    }
};

}  // namespace platform::places
