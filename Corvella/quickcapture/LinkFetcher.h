#pragma once

#include "Corvella/notes/LinkCard.h"
#include "Corvella/notes/NoteSegment.h"
#include "Corvella/quickcapture/LinkClassification.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QUrl>
#include <optional>

#include <qcoro/qcorotask.h>

namespace tessaline {
class Clock;
}
namespace platform::places {
class PlaceService;
}

namespace corvella {

class LinkSession;

// The fixed services a fetch asks; tests point them at a loopback server.
struct LinkEndpoints {
    QUrl videoWeb{QStringLiteral("https://www.youtube.com")};
    QUrl videoImages{QStringLiteral("https://i.ytimg.com")};
    QUrl postAPI{QStringLiteral("https://api.fxtwitter.com")};
    // Normalised page host -> oEmbed endpoint.
    QHash<QString, QUrl> oEmbedProviders{
        {QStringLiteral("open.spotify.com"), QUrl(QStringLiteral("https://open.spotify.com/oembed"))},
        {QStringLiteral("tiktok.com"), QUrl(QStringLiteral("https://www.tiktok.com/oembed"))},
        {QStringLiteral("reddit.com"), QUrl(QStringLiteral("https://www.reddit.com/oembed"))},
        {QStringLiteral("vimeo.com"), QUrl(QStringLiteral("https://vimeo.com/api/oembed.json"))},
    };
};

// Turns a captured link into its card, one image and (for a video, when asked) its captions. Never
// fails: a step that finds nothing leaves its fields empty. Requests run one after another through
// the link session; parsing of pages runs on worker threads.
class LinkFetcher {
public:
    struct Result {
        LinkCard card;
        std::optional<QByteArray> image;
        QList<NoteSegment> transcript;
    };
    struct Post {
        std::optional<QString> author;
        std::optional<QString> text;
        std::optional<QUrl> image;
    };

    LinkFetcher(LinkSession& session, platform::places::PlaceService& places, tessaline::Clock& clock,
                LinkEndpoints endpoints = {});

    QCoro::Task<Result> fetch(QUrl url, bool includeTranscript);

    QCoro::Task<std::optional<QUrl>> resolveRedirect(QUrl url);
    static QUrl unwrapConsentPage(const QUrl& url);
    std::optional<QUrl> videoOEmbedURL(const QString& videoID) const;
    QCoro::Task<std::optional<Post>> fetchPost(QString statusID);
    // Fills title, text, author (and page text when asked) from the page; the page's image address.
    QCoro::Task<std::optional<QUrl>> fillFromPage(LinkCard& card, QUrl url, bool withPageText);
    std::optional<QUrl> oEmbedURL(const QUrl& url) const;
    // What a post-status answer says: author, text and image.
    static std::optional<Post> readPost(const QJsonObject& object);

private:
    LinkSession& session_;
    platform::places::PlaceService& places_;
    tessaline::Clock& clock_;
    LinkEndpoints endpoints_;
};

}  // namespace corvella
