#pragma once

#include "Corvella/library/LibraryServices.h"

#include <QHash>
#include <QString>
#include <QUrl>
#include <optional>

namespace corvella {

// What a captured link's address says about it, without any request.
struct ClassifiedLink {
    enum class Kind { youtube, tweet, place, linkedin, page };

    // A place on a map, as far as the address tells it.
    struct Place {
        std::optional<QString> name;
        std::optional<QString> address;
        std::optional<double> latitude;
        std::optional<double> longitude;
        bool isShortLink = false;
        bool operator==(const Place&) const = default;
    };

    Kind kind = Kind::page;
    QString id;   // the video or status identifier
    Place place;  // for `place` only

    static ClassifiedLink youtube(QString videoID) { return {Kind::youtube, std::move(videoID), {}}; }
    static ClassifiedLink tweet(QString statusID) { return {Kind::tweet, std::move(statusID), {}}; }
    static ClassifiedLink at(Place place) { return {Kind::place, {}, std::move(place)}; }
    static ClassifiedLink linkedin() { return {Kind::linkedin, {}, {}}; }
    static ClassifiedLink page() { return {}; }

    static ClassifiedLink classify(const QUrl& url);
    // Equal for addresses that lead to the same item: the notes library finds a recaptured link by it.
    static QString canonicalKey(const QUrl& url);

    // First non-empty value of each name, "+" read as a space.
    static QHash<QString, QString> queryValues(const QUrl& url);
    static std::optional<std::pair<double, double>> coordinatePair(const QString& text);

    bool operator==(const ClassifiedLink&) const = default;
};

QString toString(ClassifiedLink::Kind kind);

// The library's link key.
class CanonicalLinkTarget final : public LinkTarget {
public:
    QString canonicalKey(const QUrl& url) const override { return ClassifiedLink::canonicalKey(url); }
};

}  // namespace corvella
