#include "Corvella/quickcapture/LinkFetcher.h"

#include "Corvella/quickcapture/HTMLText.h"
#include "Corvella/quickcapture/LinkSession.h"
#include "Corvella/quickcapture/YouTubeCaptions.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/LongJobs.h"
#include "platform/places/PlaceService.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace corvella {

namespace {

std::optional<QString> fetcherString(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<QUrl> fetcherAddress(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    return url.isValid() && !url.isEmpty() ? std::optional<QUrl>(url) : std::nullopt;
}

// Percent-encoding undone; none when an escape is malformed or the bytes are not UTF-8.
std::optional<QString> fetcherStrictlyDecoded(const QString& encoded) {
    for (qsizetype i = encoded.indexOf(u'%'); i >= 0; i = encoded.indexOf(u'%', i + 1)) {
        auto hex = [&](qsizetype k) { return k < encoded.size() && isxdigit(encoded[k].toLatin1()); };
        if (!hex(i + 1) || !hex(i + 2)) return std::nullopt;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(QByteArray::fromPercentEncoding(encoded.toUtf8()));
    if (utf8.hasError()) return std::nullopt;
    return decoded;
}

QString fetcherKind(ClassifiedLink::Kind kind) {
    return toString(kind);
}

}  // namespace

LinkFetcher::LinkFetcher(LinkSession& session, platform::places::PlaceService& places, tessaline::Clock& clock,
                         LinkEndpoints endpoints)
    : session_(session), places_(places), clock_(clock), endpoints_(std::move(endpoints)) {}

QCoro::Task<LinkFetcher::Result> LinkFetcher::fetch(QUrl url, bool includeTranscript) {
    ClassifiedLink target = ClassifiedLink::classify(url);
    QUrl working = url;
    if (target.kind == ClassifiedLink::Kind::place && target.place.isShortLink) {
        auto resolving = resolveRedirect(url);
        if (const std::optional<QUrl> resolved = co_await std::move(resolving)) {
            working = unwrapConsentPage(*resolved);
            target = ClassifiedLink::classify(working);
            if (target.kind == ClassifiedLink::Kind::page) target = ClassifiedLink::at({});
        }
    }

    Result result;
    LinkCard& card = result.card;
    card.kind = fetcherKind(target.kind);
    card.url = url.toString(QUrl::FullyEncoded);
    card.fetchedAt = clock_.now();
    std::optional<QUrl> image;

    switch (target.kind) {
        case ClassifiedLink::Kind::youtube: {
            card.canonicalID = target.id;
            auto asking = session_.fetchJSON(videoOEmbedURL(target.id));
            if (const std::optional<QJsonObject> object = co_await std::move(asking)) {
                card.title = fetcherString(*object, QStringLiteral("title"));
                card.author = fetcherString(*object, QStringLiteral("author_name"));
            }
            QUrl thumbnail = endpoints_.videoImages;
            thumbnail.setPath(QStringLiteral("/vi/") + target.id + QStringLiteral("/hqdefault.jpg"));
            image = thumbnail;
            if (includeTranscript) {
                auto captions = YouTubeCaptions::fetch(target.id, session_, endpoints_.videoWeb);
                result.transcript = co_await std::move(captions);
                card.transcriptUnavailable = result.transcript.isEmpty();
            }
            break;
        }
        case ClassifiedLink::Kind::tweet: {
            card.canonicalID = target.id;
            auto asking = fetchPost(target.id);
            if (const std::optional<Post> post = co_await std::move(asking)) {
                card.author = post->author;
                card.text = post->text;
                image = post->image;
                if (post->author) card.title = QCoreApplication::translate("LinkFetcher", "Post by ") + *post->author;
            } else {
                auto filling = fillFromPage(card, url, false);
                image = co_await std::move(filling);
            }
            break;
        }
        case ClassifiedLink::Kind::place: {
            card.title = target.place.name;
            card.text = target.place.address;
            card.latitude = target.place.latitude;
            card.longitude = target.place.longitude;
            if (!card.title) {
                auto filling = fillFromPage(card, working, false);
                co_await std::move(filling);
            }
            if (!card.latitude) {
                QStringList pieces;
                if (card.title) pieces << *card.title;
                if (card.text) pieces << *card.text;
                const QString query = pieces.join(QStringLiteral(", "));
                if (!query.isEmpty()) {
                    auto searching = places_.search(query);
                    if (const auto found = co_await std::move(searching)) {
                        card.latitude = found->latitude;
                        card.longitude = found->longitude;
                        if (!card.text) card.text = found->shortAddress;
                    }
                }
            }
            break;
        }
        case ClassifiedLink::Kind::linkedin: {
            auto filling = fillFromPage(card, url, false);
            image = co_await std::move(filling);
            break;
        }
        case ClassifiedLink::Kind::page: {
            card.pageText = QString();
            if (QFileInfo(url.path()).suffix().toLower() == u"pdf") {
                const QString encoded = url.path(QUrl::FullyEncoded).section(u'/', -1);
                const QString base = encoded.left(encoded.lastIndexOf(u'.'));
                card.title = fetcherStrictlyDecoded(base);
                break;
            }
            bool filled = false;
            if (const std::optional<QUrl> endpoint = oEmbedURL(url)) {
                auto asking = session_.fetchJSON(*endpoint);
                if (const std::optional<QJsonObject> object = co_await std::move(asking)) {
                    const std::optional<QString> title = fetcherString(*object, QStringLiteral("title"));
                    if (title && !title->isEmpty()) {
                        card.title = title;
                        const auto author = fetcherString(*object, QStringLiteral("author_name"));
                        card.author = author && !author->isEmpty() ? author : std::nullopt;
                        image = fetcherAddress(fetcherString(*object, QStringLiteral("thumbnail_url")));
                        filled = true;
                    }
                }
            }
            if (!filled) {
                auto filling = fillFromPage(card, url, true);
                image = co_await std::move(filling);
            }
            break;
        }
    }

    if (target.kind == ClassifiedLink::Kind::place) {
        if (card.latitude && card.longitude) {
            auto drawing = places_.snapshot(*card.latitude, *card.longitude, 176, 600);
            result.image = co_await std::move(drawing);
        }
    } else if (image) {
        auto downloading = session_.download(*image);
        const std::optional<LinkDownload> got = co_await std::move(downloading);
        if (got && got->status == 200) result.image = got->body;
    }
    co_return result;
}

QCoro::Task<std::optional<QUrl>> LinkFetcher::resolveRedirect(QUrl url) {
    auto downloading = session_.download(std::move(url), LinkSession::userAgent);
    const std::optional<LinkDownload> got = co_await std::move(downloading);
    if (!got || got->url.isEmpty()) co_return std::nullopt;
    co_return got->url;
}

QUrl LinkFetcher::unwrapConsentPage(const QUrl& url) {
    if (!url.host(QUrl::FullyEncoded).startsWith(QLatin1StringView("consent."))) return url;
    const QUrlQuery query(url);
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name != u"continue") continue;
        if (auto next = fetcherAddress(value); next && !value.isEmpty()) return *next;
        return url;
    }
    return url;
}

std::optional<QUrl> LinkFetcher::videoOEmbedURL(const QString& videoID) const {
    QUrl watch = endpoints_.videoWeb;
    watch.setPath(QStringLiteral("/watch"));
    QUrlQuery watchQuery;
    watchQuery.addQueryItem(QStringLiteral("v"), QString::fromUtf8(QUrl::toPercentEncoding(videoID)));
    watch.setQuery(watchQuery);
    QUrl endpoint = endpoints_.videoWeb;
    endpoint.setPath(QStringLiteral("/oembed"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("url"),
                       QString::fromUtf8(QUrl::toPercentEncoding(watch.toString(QUrl::FullyEncoded))));
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    endpoint.setQuery(query);
    if (!endpoint.isValid()) return std::nullopt;
    return endpoint;
}

std::optional<LinkFetcher::Post> LinkFetcher::readPost(const QJsonObject& object) {
    const QJsonValue tweet = object.value(QStringLiteral("tweet"));
    if (!tweet.isObject()) return std::nullopt;
    const QJsonObject post = tweet.toObject();
    Post out;
    const QJsonValue authorValue = post.value(QStringLiteral("author"));
    std::optional<QJsonObject> author;
    if (authorValue.isObject()) author = authorValue.toObject();
    if (author) {
        if (auto name = fetcherString(*author, QStringLiteral("name")))
            out.author = name;
        else if (auto handle = fetcherString(*author, QStringLiteral("screen_name")))
            out.author = u'@' + *handle;
    }
    const QJsonArray photos = post.value(QStringLiteral("media")).toObject().value(QStringLiteral("photos")).toArray();
    if (!photos.isEmpty() && photos.first().isObject())
        out.image = fetcherAddress(fetcherString(photos.first().toObject(), QStringLiteral("url")));
    if (!out.image && author) out.image = fetcherAddress(fetcherString(*author, QStringLiteral("avatar_url")));
    out.text = fetcherString(post, QStringLiteral("text"));
    return out;
}

QCoro::Task<std::optional<LinkFetcher::Post>> LinkFetcher::fetchPost(QString statusID) {
    QUrl address = endpoints_.postAPI;
    address.setPath(QStringLiteral("/status/") + statusID);
    auto asking = session_.fetchJSON(address);
    const std::optional<QJsonObject> object = co_await std::move(asking);
    if (!object) co_return std::nullopt;
    co_return readPost(*object);
}

QCoro::Task<std::optional<QUrl>> LinkFetcher::fillFromPage(LinkCard& card, QUrl url, bool withPageText) {
    auto reading = session_.fetchHTML(url);
    std::optional<QString> html = co_await std::move(reading);
    if (!html) co_return std::nullopt;
    struct Parsed {
        PageMetaTags meta;
        std::optional<QString> text;
    };
    auto parsing = QtConcurrent::run(&tessaline::longJobs(), [page = std::move(*html), withPageText] {
        Parsed parsed{metaTags(page), {}};
        if (withPageText) parsed.text = plainTextFromHTML(page);
        return parsed;
    });
    const Parsed parsed = co_await std::move(parsing);
    const QHash<QString, QString>& tags = parsed.meta.tags;
    auto first = [&](std::initializer_list<const char*> keys) -> std::optional<QString> {
        for (const char* key : keys)
            if (auto it = tags.constFind(QString::fromLatin1(key)); it != tags.cend()) return *it;
        return std::nullopt;
    };
    if (withPageText) card.pageText = parsed.text.value_or(QString());
    card.title = first({"og:title", "twitter:title"});
    if (!card.title) card.title = parsed.meta.title;
    card.text = first({"og:description", "twitter:description", "description"});
    card.author = first({"author", "article:author", "og:site_name"});
    const std::optional<QString> image = first({"og:image", "twitter:image"});
    if (!image) co_return std::nullopt;
    const QUrl resolved = url.resolved(QUrl(*image));
    if (!resolved.isValid() || resolved.isRelative()) co_return std::nullopt;
    co_return resolved;
}

std::optional<QUrl> LinkFetcher::oEmbedURL(const QUrl& url) const {
    QString host = url.host(QUrl::FullyEncoded).toLower();
    for (const char* prefix : {"www.", "m.", "old.", "new."})
        if (host.startsWith(QLatin1StringView(prefix))) host.remove(0, qsizetype(qstrlen(prefix)));
    const auto it = endpoints_.oEmbedProviders.constFind(host);
    if (it == endpoints_.oEmbedProviders.cend()) return std::nullopt;
    QUrl endpoint = *it;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("url"),
                       QString::fromUtf8(QUrl::toPercentEncoding(url.toString(QUrl::FullyEncoded))));
    endpoint.setQuery(query);
    if (!endpoint.isValid()) return std::nullopt;
    return endpoint;
}

}  // namespace corvella
