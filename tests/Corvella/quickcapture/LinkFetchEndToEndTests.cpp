#include "Corvella/quickcapture/LinkFetcher.h"
#include "Corvella/quickcapture/LinkSession.h"
#include "TessalineUtils/Clock.h"
#include "platform/places/PlaceService.h"
#include "tests/Corvella/quickcapture/LoopbackServer.h"
#include "tests/support/FloodServer.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace corvella {
namespace {

using testing::LoopbackServer;

// The production rules, except that the test server's loopback address is admitted and the
// made-up name "site.test" resolves to it.
PublicHost::Policy loopbackPolicy() {
    return {[](const QString& host) -> std::optional<QList<PublicHost::Address>> {
                if (host == u"site.test") return QList{*PublicHost::Address::fromText(QStringLiteral("127.0.0.1"))};
                return PublicHost::resolve(host);
            },
            [](const PublicHost::Address& a) {
                return a.isPublic() || a == *PublicHost::Address::fromText(QStringLiteral("127.0.0.1"));
            }};
}

class LoopbackFetch : public ::testing::Test {
protected:
    LoopbackServer server;
    LinkSession session{loopbackPolicy()};

    std::optional<LinkDownload> get(const QByteArray& path, const QByteArray& host = "127.0.0.1") {
        return testsupport::await(session.download(QUrl(QString::fromLatin1(server.base(host) + path))));
    }
};

TEST_F(LoopbackFetch, ConnectsToTheVettedAddressWithTheNameInTheHost) {
    server.route("/page", {200, {{"Content-Type", "text/plain"}}, "hello"});
    const auto got = testsupport::await(
        session.download(QUrl(QString::fromLatin1(server.base("site.test") + "/page")), LinkSession::userAgent));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, QByteArray("hello"));
    ASSERT_EQ(server.seen().size(), 1);
    EXPECT_EQ(server.seen()[0].host, "site.test:" + QByteArray::number(server.port()));
    EXPECT_EQ(server.seen()[0].acceptLanguage, QByteArray("en"));
    EXPECT_EQ(server.seen()[0].userAgent, LinkSession::userAgent.toLatin1());
}

TEST_F(LoopbackFetch, TheRealPolicyRefusesLoopbackBeforeConnecting) {
    server.route("/page", {200, {}, "hello"});
    LinkSession real;
    EXPECT_FALSE(testsupport::await(real.download(QUrl(QString::fromLatin1(server.base() + "/page")))));
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(LoopbackFetch, RedirectsPassTheGate) {
    const QByteArray base = server.base();
    server.route("/page", {200, {}, "final"});
    server.route("/to-page", {302, {{"Location", "/page"}}, ""});
    server.route("/to-private", {302, {{"Location", "http://10.0.0.1/admin"}}, "moved"});
    server.route("/to-localhost",
                 {301, {{"Location", "http://localhost:" + QByteArray::number(server.port()) + "/page"}}, ""});
    server.route("/to-file", {302, {{"Location", "file:///etc/passwd"}}, ""});

    const auto followed = get("/to-page");
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->status, 200);
    EXPECT_EQ(followed->url.path(), QStringLiteral("/page"));

    for (const QByteArray& path : {QByteArray("/to-private"), QByteArray("/to-localhost"), QByteArray("/to-file")}) {
        const auto refused = get(path);
        ASSERT_TRUE(refused) << path.toStdString();
        EXPECT_EQ(refused->status / 100, 3) << path.toStdString();
        EXPECT_EQ(refused->url.path(), QString::fromLatin1(path));
    }
    // Only the one followed redirect reached the page.
    int pageHits = 0;
    for (const auto& seen : server.seen()) pageHits += seen.path == "/page";
    EXPECT_EQ(pageHits, 1);
}

TEST_F(LoopbackFetch, BodiesAreCappedAtEightMebibytes) {
    const QByteArray exact(LinkSession::maximumDownloadBytes, 'a');
    const QByteArray over = exact + 'b';
    server.route("/exact", {200, {}, exact});
    server.route("/exact-unannounced", {200, {}, exact, false});
    server.route("/over", {200, {}, over});
    server.route("/over-unannounced", {200, {}, over, false});
    server.route("/lies", {200, {{"Content-Length", "9000000"}}, "tiny", false});

    EXPECT_EQ(get("/exact")->body.size(), LinkSession::maximumDownloadBytes);
    EXPECT_EQ(get("/exact-unannounced")->body.size(), LinkSession::maximumDownloadBytes);
    EXPECT_FALSE(get("/over"));
    EXPECT_FALSE(get("/over-unannounced"));
    EXPECT_FALSE(get("/lies"));
}

TEST_F(LoopbackFetch, AStalledBodyHitsTheIdleTimeout) {
    session.setIdleTimeout(400);
    LoopbackServer::Response slow{200, {}, QByteArray(1000, 'x')};
    slow.stallAfter = 10;
    server.route("/slow", slow);
    EXPECT_FALSE(get("/slow"));
}

TEST_F(LoopbackFetch, ATricklingBodyHitsTheDeadline) {
    // A byte every 20 ms never leaves the connection quiet for the idle timeout; the deadline ends it.
    FloodServer trickling;
    trickling.route("/trickle", {.status = 200, .floodBytes = 1 << 20, .trickle = std::chrono::milliseconds(20)});
    session.setDeadline(std::chrono::milliseconds(400));
    QElapsedTimer took;
    took.start();
    EXPECT_FALSE(testsupport::await(session.download(QUrl(trickling.base() + "/trickle"))));
    EXPECT_LT(took.elapsed(), 5000);
    EXPECT_TRUE(testsupport::spinUntil([&] { return trickling.sent("/trickle").closedEarly; }));
}

TEST_F(LoopbackFetch, JsonAndHtmlRequests) {
    server.route("/object", {200, {}, R"({"a":1})"});
    server.route("/array", {200, {}, "[1]"});
    server.route("/created", {201, {}, R"({"a":1})"});
    server.route("/sjis",
                 {200, {{"Content-Type", "text/html; charset=Shift_JIS"}}, "<title>\x93\xfa\x96\x7b\x8c\xea</title>"});
    server.route(
        "/sjis-meta",
        {200, {{"Content-Type", "text/html"}}, "<meta charset=\"Shift_JIS\"><title>\x93\xfa\x96\x7b\x8c\xea</title>"});
    auto url = [&](const char* path) { return QUrl(QString::fromLatin1(server.base() + path)); };
    EXPECT_TRUE(testsupport::await(session.fetchJSON(url("/object"))));
    EXPECT_FALSE(testsupport::await(session.fetchJSON(url("/array"))));
    EXPECT_FALSE(testsupport::await(session.fetchJSON(url("/created"))));
    EXPECT_FALSE(testsupport::await(session.fetchJSON(std::nullopt)));
    EXPECT_EQ(testsupport::await(session.fetchHTML(url("/sjis"))), QStringLiteral("<title>日本語</title>"));
    const auto meta = testsupport::await(session.fetchHTML(url("/sjis-meta")));
    ASSERT_TRUE(meta);
    EXPECT_TRUE(meta->endsWith(QStringLiteral("<title>日本語</title>")));
}

TEST_F(LoopbackFetch, APageBecomesACardWithItsImage) {
    const QByteArray base = server.base("site.test");
    QByteArray prose;
    for (int i = 0; i < 20; ++i) prose += "<p>line " + QByteArray::number(i) + " of the story</p>";
    server.route("/article", {200,
                              {{"Content-Type", "text/html; charset=utf-8"}},
                              "<html><head><meta property=\"og:title\" content=\"Caf\xc3\xa9 news\">"
                              "<meta name=\"description\" content=\"Desc\"><meta property=\"og:image\" "
                              "content=\"/img.jpg\"></head><body>" +
                                  prose + "</body></html>"});
    server.route("/img.jpg", {200, {{"Content-Type", "image/jpeg"}}, "JPEGDATA"});
    platform::places::FakePlaceService places;
    tessaline::ManualClock clock;
    LinkFetcher fetcher(session, places, clock);
    const auto result = testsupport::await(fetcher.fetch(QUrl(QString::fromLatin1(base + "/article")), false));
    EXPECT_EQ(result.card.title, QStringLiteral("Café news"));
    EXPECT_EQ(result.card.text, QStringLiteral("Desc"));
    ASSERT_TRUE(result.card.pageText);
    EXPECT_TRUE(result.card.pageText->startsWith(QStringLiteral("line 0 of the story\nline 1 of the story")));
    EXPECT_EQ(result.image, QByteArray("JPEGDATA"));
}

TEST_F(LoopbackFetch, VideoFixturesGiveTitleThumbnailAndCaptions) {
    const QByteArray base = server.base("site.test");
    server.route("/oembed?url=" + QUrl::toPercentEncoding(QString::fromLatin1(base + "/watch?v=vid1")) + "&format=json",
                 {200, {}, R"({"title":"A video","author_name":"Chan"})"});
    server.route("/vi/vid1/hqdefault.jpg", {200, {}, "THUMB"});
    server.route(
        "/youtubei/v1/player?prettyPrint=false",
        {500,
         {},
         R"({"captions":{"playerCaptionsTracklistRenderer":{"captionTracks":[{"languageCode":"en","baseUrl":")" + base +
             R"(/track?lang=en&fmt=srv3"}]}}})"});
    server.route("/track?lang=en", {200, {}, "<text start=\"0\" dur=\"1.5\">Hi there</text>"});
    platform::places::FakePlaceService places;
    tessaline::ManualClock clock;
    LinkEndpoints endpoints;
    endpoints.videoWeb = QUrl(QString::fromLatin1(base));
    endpoints.videoImages = QUrl(QString::fromLatin1(base));
    LinkFetcher fetcher(session, places, clock, endpoints);
    const auto result = testsupport::await(fetcher.fetch(QUrl(QStringLiteral("https://youtu.be/vid1")), true));
    EXPECT_EQ(result.card.title, QStringLiteral("A video"));
    EXPECT_EQ(result.card.author, QStringLiteral("Chan"));
    EXPECT_EQ(result.image, QByteArray("THUMB"));
    ASSERT_EQ(result.transcript.size(), 1);
    EXPECT_EQ(result.transcript[0].text, QStringLiteral("Hi there"));
    EXPECT_FALSE(result.card.transcriptUnavailable);
    const auto player =
        std::find_if(server.seen().begin(), server.seen().end(), [](const auto& s) { return s.method == "POST"; });
    ASSERT_NE(player, server.seen().end());
    EXPECT_EQ(
        player->body,
        QByteArray(R"({"context":{"client":{"clientName":"ANDROID","clientVersion":"20.10.38"}},"videoId":"vid1"})"));
}

}  // namespace
}  // namespace corvella
