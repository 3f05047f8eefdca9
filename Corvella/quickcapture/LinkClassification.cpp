#include "Corvella/quickcapture/LinkClassification.h"

#include "Corvella/quickcapture/TextPieces.h"

#include <QSet>
#include <QUrlQuery>
#include <algorithm>

namespace corvella {

namespace {

QString linkStripPrefixes(QString host) {
    if (host.startsWith(QLatin1StringView("www."))) host.remove(0, 4);
    if (host.startsWith(QLatin1StringView("m."))) host.remove(0, 2);
    return host;
}

QStringList linkPathComponents(const QUrl& url) {
    return url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
}

// UTF-16 order differs from code point order above the surrogates; keys must sort by code points.
bool linkCodePointLess(const QString& a, const QString& b) {
    const QList<uint> ua = a.toUcs4(), ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

const QSet<QString>& trackingParameters() {
    static const QSet<QString> keys{
        QStringLiteral("fbclid"), QStringLiteral("gclid"),   QStringLiteral("dclid"),   QStringLiteral("gbraid"),
        QStringLiteral("wbraid"), QStringLiteral("msclkid"), QStringLiteral("yclid"),   QStringLiteral("twclid"),
        QStringLiteral("igshid"), QStringLiteral("igsh"),    QStringLiteral("mc_cid"),  QStringLiteral("mc_eid"),
        QStringLiteral("_hsenc"), QStringLiteral("_hsmi"),   QStringLiteral("ref_src"), QStringLiteral("ref_url"),
        QStringLiteral("si"),
    };
    return keys;
}

ClassifiedLink::Place appleMapsPlace(const QHash<QString, QString>& query) {
    ClassifiedLink::Place place;
    for (const char* key : {"ll", "coordinate", "sll"}) {
        const auto it = query.constFind(QString::fromLatin1(key));
        if (it == query.cend()) continue;
        if (auto pair = ClassifiedLink::coordinatePair(*it)) {
            place.latitude = pair->first;
            place.longitude = pair->second;
        }
        break;
    }
    if (query.contains(QStringLiteral("name")))
        place.name = query.value(QStringLiteral("name"));
    else if (query.contains(QStringLiteral("q")))
        place.name = query.value(QStringLiteral("q"));
    if (query.contains(QStringLiteral("address"))) place.address = query.value(QStringLiteral("address"));
    return place;
}

ClassifiedLink::Place googleMapsPlace(const QStringList& components, const QHash<QString, QString>& query) {
    ClassifiedLink::Place place;
    const qsizetype at = components.indexOf(QStringLiteral("place"));
    if (at >= 0 && at + 1 < components.size()) {
        QString value = components[at + 1];
        value.replace(u'+', u' ');
        const qsizetype comma = value.indexOf(u',');
        QStringList pieces;
        for (const QString& piece :
             comma < 0 ? QStringList{value} : QStringList{value.left(comma), value.mid(comma + 1)})
            if (!piece.isEmpty()) pieces << trimmedSpacesAndTabs(piece);
        if (!pieces.isEmpty()) place.name = pieces[0];
        if (pieces.size() > 1) place.address = pieces[1];
    } else {
        std::optional<QString> q;
        if (query.contains(QStringLiteral("q")))
            q = query.value(QStringLiteral("q"));
        else if (query.contains(QStringLiteral("query")))
            q = query.value(QStringLiteral("query"));
        if (q) {
            if (auto pair = ClassifiedLink::coordinatePair(*q)) {
                place.latitude = pair->first;
                place.longitude = pair->second;
            } else {
                place.name = *q;
            }
        }
    }
    for (const QString& component : components) {
        if (!component.startsWith(u'@')) continue;
        if (auto pair = ClassifiedLink::coordinatePair(component.mid(1))) {
            place.latitude = pair->first;
            place.longitude = pair->second;
        }
        break;
    }
    return place;
}

}  // namespace

QString toString(ClassifiedLink::Kind kind) {
    switch (kind) {
        case ClassifiedLink::Kind::youtube:
            return QStringLiteral("youtube");
        case ClassifiedLink::Kind::tweet:
            return QStringLiteral("tweet");
        case ClassifiedLink::Kind::place:
            return QStringLiteral("place");
        case ClassifiedLink::Kind::linkedin:
            return QStringLiteral("linkedin");
        case ClassifiedLink::Kind::page:
            break;
    }
    return QStringLiteral("page");
}

QHash<QString, QString> ClassifiedLink::queryValues(const QUrl& url) {
    QHash<QString, QString> values;
    if (!url.isValid() || !url.hasQuery()) return values;
    const QUrlQuery query(url);
    for (const auto& [name, raw] : query.queryItems(QUrl::FullyDecoded)) {
        QString value = raw;
        value.replace(u'+', u' ');
        if (value.isEmpty() || values.contains(name)) continue;
        values.insert(name, value);
    }
    return values;
}

std::optional<std::pair<double, double>> ClassifiedLink::coordinatePair(const QString& text) {
    const QStringList pieces = text.split(u',', Qt::SkipEmptyParts);
    QList<double> numbers;
    for (const QString& piece : pieces.mid(0, 2)) {
        bool ok = false;
        const double value = QLocale::c().toDouble(trimmedSpacesAndTabs(piece), &ok);
        if (ok) numbers << value;
    }
    if (numbers.size() != 2) return std::nullopt;
    if (!(std::abs(numbers[0]) <= 90) || !(std::abs(numbers[1]) <= 180)) return std::nullopt;
    return std::pair{numbers[0], numbers[1]};
}

ClassifiedLink ClassifiedLink::classify(const QUrl& url) {
    const QString host = linkStripPrefixes(url.host(QUrl::FullyEncoded).toLower());
    const QStringList components = linkPathComponents(url);
    const QHash<QString, QString> query = queryValues(url);
    const QString first = components.value(0);

    if (host == u"youtu.be") return components.isEmpty() ? page() : youtube(first);
    if (host == u"youtube.com" || host == u"music.youtube.com") {
        if (query.contains(QStringLiteral("v"))) return youtube(query.value(QStringLiteral("v")));
        if (components.size() >= 2 && (first == u"shorts" || first == u"live" || first == u"embed"))
            return youtube(components[1]);
        return page();
    }
    if (host == u"x.com" || host == u"twitter.com" || host == u"mobile.twitter.com" || host == u"fxtwitter.com" ||
        host == u"vxtwitter.com") {
        const qsizetype status = components.indexOf(QStringLiteral("status"));
        return status >= 0 && status + 1 < components.size() ? tweet(components[status + 1]) : page();
    }
    if (host == u"linkedin.com" || host == u"lnkd.in") return linkedin();
    if (host == u"maps.app.goo.gl" || host == u"maps.apple") return at(Place{.isShortLink = true});
    if (host == u"goo.gl") return first == u"maps" ? at(Place{.isShortLink = true}) : page();
    if (host == u"maps.apple.com") return at(appleMapsPlace(query));
    if (host == u"google.com") return first == u"maps" ? at(googleMapsPlace(components, query)) : page();
    if (host == u"maps.google.com") return at(googleMapsPlace(components, query));
    return page();
}

QString ClassifiedLink::canonicalKey(const QUrl& url) {
    const ClassifiedLink target = classify(url);
    if (target.kind == Kind::tweet) return QStringLiteral("tweet:") + target.id;
    if (target.kind == Kind::youtube) return QStringLiteral("youtube:") + target.id;
    if (!url.isValid()) return url.toString();

    const QString host = linkStripPrefixes(url.host(QUrl::FullyDecoded).toLower());
    QString path = url.path(QUrl::FullyDecoded);
    while (path.endsWith(u'/')) path.chop(1);

    QStringList items;
    if (url.hasQuery()) {
        const QUrlQuery query(url);
        for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
            const QString lower = name.toLower();
            if (lower.startsWith(QLatin1StringView("utm_")) || trackingParameters().contains(lower)) continue;
            items << name + u'=' + value;
        }
    }
    std::stable_sort(items.begin(), items.end(), linkCodePointLess);
    const QString joined = items.join(u'&');
    return joined.isEmpty() ? host + path : host + path + u'?' + joined;
}

}  // namespace corvella
