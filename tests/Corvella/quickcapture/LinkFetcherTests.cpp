#include "Corvella/quickcapture/LinkFetcher.h"
#include "Corvella/quickcapture/LinkSession.h"
#include "TessalineUtils/Clock.h"
#include "platform/places/PlaceService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QJsonDocument>

namespace corvella {
namespace {

// A session that may reach no host: every request fails before any connection.
PublicHost::Policy noHosts() {
    return {[](const QString&) { return std::optional<QList<PublicHost::Address>>(); },
            [](const PublicHost::Address&) { return false; }};
}

class OfflineFetch : public ::testing::Test {
protected:
    LinkSession session{noHosts()};
    platform::places::FakePlaceService places;
    tessaline::ManualClock clock{QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC)};
    LinkFetcher fetcher{session, places, clock};

    LinkFetcher::Result fetch(const char* url, bool transcript = false) {
        return testsupport::await(fetcher.fetch(QUrl(QString::fromUtf8(url)), transcript));
    }
};

TEST_F(OfflineFetch, PdfTitleFromTheAddressWithoutRequests) {
    const auto result = fetch("https://example.com/papers/Annual%20Report.PdF?x=1");
    EXPECT_EQ(result.card.kind, QStringLiteral("page"));
    EXPECT_EQ(result.card.title, QStringLiteral("Annual Report"));
    EXPECT_EQ(result.card.pageText, QString());
    EXPECT_FALSE(result.image);
    EXPECT_EQ(result.card.fetchedAt, clock.now());
    // Escapes that do not spell UTF-8 give no title.
    EXPECT_FALSE(fetch("https://example.com/bad%FFname.pdf").card.title);
}

TEST_F(OfflineFetch, FailedStepsLeaveFieldsEmpty) {
    const auto page = fetch("https://example.com/article");
    EXPECT_EQ(page.card.pageText, QString());
    EXPECT_FALSE(page.card.title);
    EXPECT_FALSE(page.image);

    const auto video = fetch("https://youtu.be/v1");
    EXPECT_EQ(video.card.kind, QStringLiteral("youtube"));
    EXPECT_EQ(video.card.canonicalID, QStringLiteral("v1"));
    EXPECT_FALSE(video.card.transcriptUnavailable);
    EXPECT_FALSE(video.card.pageText);
    EXPECT_TRUE(fetch("https://youtu.be/v1", true).card.transcriptUnavailable);

    const auto post = fetch("https://x.com/a/status/5");
    EXPECT_EQ(post.card.kind, QStringLiteral("tweet"));
    EXPECT_EQ(post.card.canonicalID, QStringLiteral("5"));
    EXPECT_FALSE(post.card.pageText);
}

TEST_F(OfflineFetch, PlacesUseTheLinkThenTheMapService) {
    places.picture = QByteArray("jpeg");
    const auto named = fetch("https://maps.apple.com/?ll=48.85,2.35&q=Cafe&address=Rue%201");
    EXPECT_EQ(named.card.kind, QStringLiteral("place"));
    EXPECT_EQ(named.card.title, QStringLiteral("Cafe"));
    EXPECT_EQ(named.card.text, QStringLiteral("Rue 1"));
    EXPECT_EQ(named.image, QByteArray("jpeg"));
    EXPECT_TRUE(places.queries.isEmpty());

    places.match = platform::places::PlaceMatch{1.5, 2.5, QStringLiteral("Short address")};
    const auto searched = fetch("https://maps.apple.com/?q=Museum");
    EXPECT_EQ(places.queries, QStringList{QStringLiteral("Museum")});
    EXPECT_EQ(searched.card.latitude, 1.5);
    EXPECT_EQ(searched.card.text, QStringLiteral("Short address"));

    places.queries.clear();
    places.snapshots = 0;
    const auto nothing = fetch("https://maps.apple.com/?ll=bad");
    EXPECT_TRUE(places.queries.isEmpty());
    EXPECT_EQ(places.snapshots, 0);
    EXPECT_FALSE(nothing.image);
    // The card keeps the given address even for a short link.
    EXPECT_EQ(fetch("https://maps.app.goo.gl/xyz").card.url, QStringLiteral("https://maps.app.goo.gl/xyz"));
}

TEST(LinkFetcherParts, PostAnswers) {
    const struct {
        const char* json;
        std::optional<QString> author;
        std::optional<QString> image;
    } cases[] = {
        {R"({"tweet":{"author":{"name":"Ann","screen_name":"ann","avatar_url":"https://a/av"},"text":"t",
             "media":{"photos":[{"url":"https://a/p1"}]}}})",
         QStringLiteral("Ann"), QStringLiteral("https://a/p1")},
        {R"({"tweet":{"author":{"screen_name":"ann","avatar_url":"https://a/av"}}})", QStringLiteral("@ann"),
         QStringLiteral("https://a/av")},
        {R"({"tweet":{"author":{"name":5},"media":{"photos":[]}}})", std::nullopt, std::nullopt},
        {R"({"tweet":{"media":{"photos":[{"url":"https://a/p"}]}}})", std::nullopt, QStringLiteral("https://a/p")},
        {R"({"tweet":{"author":{"name":"B","avatar_url":"https://a/b"},"media":{"photos":[{"url":7}]}}})",
         QStringLiteral("B"), QStringLiteral("https://a/b")},
    };
    for (const auto& c : cases) {
        const auto post = LinkFetcher::readPost(QJsonDocument::fromJson(c.json).object());
        ASSERT_TRUE(post) << c.json;
        EXPECT_EQ(post->author, c.author) << c.json;
        EXPECT_EQ(post->image ? std::optional(post->image->toString()) : std::nullopt, c.image) << c.json;
    }
    EXPECT_FALSE(LinkFetcher::readPost(QJsonDocument::fromJson(R"({"tweet":[]})").object()));
}

TEST(LinkFetcherParts, EndpointsAndConsentPages) {
    LinkSession session{noHosts()};
    tessaline::ManualClock clock;
    LinkFetcher fetcher{session, platform::places::PlaceService::standard(), clock};
    EXPECT_EQ(
        fetcher.oEmbedURL(QUrl(QStringLiteral("https://old.reddit.com/r/x/comments/1?a=b&c=d")))
            ->toString(QUrl::FullyEncoded),
        QStringLiteral(
            "https://www.reddit.com/oembed?url=https%3A%2F%2Fold.reddit.com%2Fr%2Fx%2Fcomments%2F1%3Fa%3Db%26c%3Dd"));
    EXPECT_TRUE(fetcher.oEmbedURL(QUrl(QStringLiteral("https://www.m.vimeo.com/1"))));
    EXPECT_FALSE(fetcher.oEmbedURL(QUrl(QStringLiteral("https://m.www.vimeo.com/1"))));
    EXPECT_FALSE(fetcher.oEmbedURL(QUrl(QStringLiteral("https://cdn.reddit.com/1"))));
    EXPECT_EQ(
        fetcher.videoOEmbedURL(QStringLiteral("a b"))->toString(QUrl::FullyEncoded),
        QStringLiteral(
            "https://www.youtube.com/oembed?url=https%3A%2F%2Fwww.youtube.com%2Fwatch%3Fv%3Da%2520b&format=json"));

    const QUrl consent(
        QStringLiteral("https://consent.google.com/m?continue=https%3A%2F%2Fwww.google.com%2Fmaps%2Fplace%2FX&gl=DE"));
    EXPECT_EQ(LinkFetcher::unwrapConsentPage(consent).toString(),
              QStringLiteral("https://www.google.com/maps/place/X"));
    const QUrl plain(QStringLiteral("https://example.com/?continue=https%3A%2F%2Fa"));
    EXPECT_EQ(LinkFetcher::unwrapConsentPage(plain), plain);
    const QUrl empty(QStringLiteral("https://consent.example.com/?continue="));
    EXPECT_EQ(LinkFetcher::unwrapConsentPage(empty), empty);
}

}  // namespace
}  // namespace corvella
