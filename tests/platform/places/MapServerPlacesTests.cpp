// The map servers' place search and map picture against loopback HTTPS stand-ins.
#include "../../e2e/server/TestHttpsServer.h"
#include "../../servertrust/TestPKI.h"
#include "platform/places/MapServerPlaces.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrlQuery>

using platform::places::MapServerPlaces;
using platform::places::MapServers;
using platform::places::PlaceMatch;
using testsupport::await;

namespace {

QByteArray png(const QColor& colour, int size = MapServerPlaces::tileSize) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A colour of its own for every tile, from its address.
QColor tileColour(int z, qint64 x, qint64 y) {
    return QColor::fromRgb(int((x * 53 + z) % 256), int((y * 97) % 256), int((x + y) * 31 % 256));
}

class MapServerPlacesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TestPKI::shared().ok());
        // The stand-ins' certificates are trusted as a public host's would be.
        QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
        trust.addCaCertificate(QSslCertificate(TestPKI::shared().pem(QStringLiteral("root"))));
        QSslConfiguration::setDefaultConfiguration(trust);
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        base = QStringLiteral("https://localhost:%1").arg(server.serverPort());
    }
    MapServers servers() const {
        return {QUrl(base + QStringLiteral("/osm")), base + QStringLiteral("/tiles/{z}/{x}/{y}.png")};
    }
    MapServerPlaces::Limits quick() const {
        return {.deadline = std::chrono::milliseconds(1500), .idle = std::chrono::milliseconds(1000),
                .maximumBytes = 64 * 1024};
    }

    TestHttpsServer server{TestPKI::shared().leafServerConfiguration()};
    QString base;
};

}  // namespace

TEST_F(MapServerPlacesTest, ASearchSendsTheTextAndTakesTheFirstResultAlone) {
    QByteArray answer;
    server.handler = [&](const TestHttpsServer::Request&) { return TestHttpsServer::response(200, answer); };
    MapServerPlaces places(servers(), quick());
    struct Case {
        const char* what;
        QByteArray answer;
        std::optional<PlaceMatch> expected;
    };
    const Case cases[] = {
        {"street and town",
         R"([{"lat":"48.8566","lon":"2.3522","address":{"house_number":"12","road":"Rue Cler","city":"Paris"}},
             {"lat":"1","lon":"1","address":{"road":"Elsewhere"}}])",
         PlaceMatch{48.8566, 2.3522, QStringLiteral("12 Rue Cler, Paris")}},
        {"first has no address", R"([{"lat":"-33.9","lon":"151.2"},{"lat":"1","lon":"1","address":{"city":"X"}}])",
         PlaceMatch{-33.9, 151.2, std::nullopt}},
        {"village only", R"([{"lat":"1.5","lon":"2.5","address":{"village":"Ham","country":"UK"}}])",
         PlaceMatch{1.5, 2.5, QStringLiteral("Ham")}},
        // A part longer than any name is passed over; the next key, or the other parts, still count.
        {"overlong road and number",
         "[{\"lat\":\"1\",\"lon\":\"2\",\"address\":{\"house_number\":\"" + QByteArray(300, '9') +
             "\",\"road\":\"" + QByteArray(20000, 'r') + "\",\"pedestrian\":\"Mall\",\"town\":\"" +
             QByteArray(201, 't') + "\",\"suburb\":\"Soho\"}}]",
         PlaceMatch{1, 2, QStringLiteral("Mall, Soho")}},
        {"every part overlong",
         "[{\"lat\":\"1\",\"lon\":\"2\",\"address\":{\"road\":\"" + QByteArray(201, 'r') + "\"}}]",
         PlaceMatch{1, 2, std::nullopt}},
        {"no results", "[]", std::nullopt},
        {"not a list", R"({"lat":"1","lon":"2"})", std::nullopt},
        {"latitude out of range", R"([{"lat":"91","lon":"2"}])", std::nullopt},
        {"not a number", R"([{"lat":"north","lon":"2"}])", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answer = c.answer;
        const auto found = await(places.search(QStringLiteral("Café de Flore, 172 Bd Saint-Germain & co")));
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (!found) continue;
        EXPECT_DOUBLE_EQ(found->latitude, c.expected->latitude);
        EXPECT_DOUBLE_EQ(found->longitude, c.expected->longitude);
        EXPECT_EQ(found->shortAddress, c.expected->shortAddress);
    }
    const TestHttpsServer::Request& sent = server.received.last();
    const QUrl url(QString::fromUtf8(sent.path));
    EXPECT_EQ(url.path(), u"/osm/search");
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
              u"Café de Flore, 172 Bd Saint-Germain & co");
    EXPECT_EQ(query.queryItemValue(QStringLiteral("format")), u"jsonv2");
    EXPECT_EQ(query.queryItemValue(QStringLiteral("limit")), u"1");
    EXPECT_TRUE(sent.headers.value("user-agent").startsWith("Corvella/"));
}

TEST_F(MapServerPlacesTest, ASearchThatFailsFindsNothing) {
    struct Case {
        const char* what;
        std::optional<QByteArray> answer;
    };
    const QByteArray large = "[" + QByteArray(100 * 1024, ' ') + "]";
    const Case cases[] = {
        {"server error", TestHttpsServer::response(500, R"([{"lat":"1","lon":"2"}])")},
        {"redirect", TestHttpsServer::response(302, {}, {"Location: https://elsewhere.test/"})},
        {"over the size limit", TestHttpsServer::response(200, large)},
        // Headers that never finish: the deadline ends it, however steady the trickle.
        {"never answers", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.handler = [&](const TestHttpsServer::Request&) { return c.answer; };
        MapServerPlaces places(servers(), quick());
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(await(places.search(QStringLiteral("Somewhere"))), std::nullopt);
        EXPECT_LT(took.elapsed(), 5000);
    }
    // Nothing configured, or nothing to look for: no request at all.
    const qsizetype before = server.received.size();
    MapServerPlaces unconfigured({}, quick());
    EXPECT_EQ(await(unconfigured.search(QStringLiteral("Somewhere"))), std::nullopt);
    EXPECT_EQ(await(unconfigured.snapshot(48.8, 2.3, 176, 600)), std::nullopt);
    MapServerPlaces places(servers(), quick());
    EXPECT_EQ(await(places.search(QStringLiteral("  "))), std::nullopt);
    EXPECT_EQ(server.received.size(), before);
}

TEST_F(MapServerPlacesTest, ASnapshotIsAJpegOfTheTilesAroundTheCoordinate) {
    QStringList asked;
    server.handler = [&](const TestHttpsServer::Request& r) -> std::optional<QByteArray> {
        const QStringList parts = QString::fromUtf8(r.path).split(u'/');  // "", tiles, z, x, y.png
        asked << QString::fromUtf8(r.path);
        const int z = parts.value(2).toInt();
        const qint64 x = parts.value(3).toLongLong();
        const qint64 y = parts.value(4).section(u'.', 0, 0).toLongLong();
        QByteArray bytes = png(tileColour(z, x, y));
        return TestHttpsServer::response(200, bytes, {"Content-Type: image/png"});
    };
    MapServerPlaces places(servers(), quick());
    const double latitude = 48.8584, longitude = 2.2945;
    const auto jpeg = await(places.snapshot(latitude, longitude, 176, 600));
    ASSERT_TRUE(jpeg.has_value());
    EXPECT_TRUE(jpeg->startsWith("\xFF\xD8\xFF"));
    const QImage picture = QImage::fromData(*jpeg, "JPEG");
    ASSERT_EQ(picture.size(), QSize(176 * MapServerPlaces::density, 176 * MapServerPlaces::density));

    // Each tile asked once, at the zoom whose pixels are the finest not finer than 600 m needs.
    const MapServerPlaces::Cover cover = MapServerPlaces::cover(latitude, longitude, picture.width(), 600);
    EXPECT_EQ(asked.size(), cover.columns * cover.rows) << asked.join(u' ').toStdString();
    EXPECT_EQ(QSet<QString>(asked.begin(), asked.end()).size(), asked.size());
    EXPECT_GE(cover.width, picture.width());
    EXPECT_LT(cover.width, 2 * picture.width());
    EXPECT_EQ(cover.zoom, 16);  // 600 m over 352 pixels at 48.86° north
    // The middle of the picture is the coordinate: the colour of the tile that holds it.
    const double world = MapServerPlaces::tileSize * std::pow(2.0, cover.zoom);
    const qint64 x = qint64((longitude + 180) / 360 * world) / MapServerPlaces::tileSize;
    const double phi = latitude * M_PI / 180;
    const qint64 y = qint64((1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / M_PI) / 2 * world) /
                     MapServerPlaces::tileSize;
    const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    const QColor expected = tileColour(cover.zoom, x, y);
    EXPECT_NEAR(middle.red(), expected.red(), 12);
    EXPECT_NEAR(middle.green(), expected.green(), 12);
    EXPECT_NEAR(middle.blue(), expected.blue(), 12);
    EXPECT_TRUE(asked.contains(QStringLiteral("/tiles/%1/%2/%3.png").arg(cover.zoom).arg(x).arg(y)));
}

TEST_F(MapServerPlacesTest, ASnapshotWithAnyTileMissingOrWrongIsNone) {
    struct Case {
        const char* what;
        std::function<std::optional<QByteArray>(int index)> answer;
    };
    const Case cases[] = {
        {"a tile not found",
         [](int i) { return TestHttpsServer::response(i == 2 ? 404 : 200, png(Qt::gray)); }},
        {"a tile that is no picture", [](int i) { return TestHttpsServer::response(200, i == 1 ? "<html>" : png(Qt::gray)); }},
        {"a tile of the wrong size", [](int i) { return TestHttpsServer::response(200, png(Qt::gray, i == 0 ? 4096 : 256)); }},
        {"a tile that never comes",
         [](int i) { return i == 3 ? std::nullopt : std::optional(TestHttpsServer::response(200, png(Qt::gray))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int index = 0;
        server.handler = [&](const TestHttpsServer::Request&) { return c.answer(index++); };
        MapServerPlaces places(servers(), quick());
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(await(places.snapshot(48.8584, 2.2945, 176, 600)), std::nullopt);
        EXPECT_LT(took.elapsed(), 5000);
    }
    // A coordinate that is no place on the map draws nothing and asks nothing.
    {
        const qsizetype before = server.received.size();
        MapServerPlaces places(servers(), quick());
        EXPECT_EQ(await(places.snapshot(95, 2, 176, 600)), std::nullopt);
        EXPECT_EQ(await(places.snapshot(std::nan(""), 2, 176, 600)), std::nullopt);
        EXPECT_EQ(server.received.size(), before);
    }
}

TEST(MapServers, OnlyHttpsAddressesAndCompleteTileTemplatesCount) {
    EXPECT_EQ(MapServers::searchAddress(QStringLiteral("https://search.example")),
              QUrl(QStringLiteral("https://search.example")));
    for (const char* refused : {"http://search.example", "search.example", "https://", "https://s.example/?q=1", ""})
        EXPECT_EQ(MapServers::searchAddress(QString::fromUtf8(refused)), std::nullopt) << refused;
    EXPECT_EQ(MapServers::tileAddress(QStringLiteral("https://t.example/{z}/{x}/{y}.png")),
              QStringLiteral("https://t.example/{z}/{x}/{y}.png"));
    for (const char* refused : {"http://t.example/{z}/{x}/{y}.png", "https://t.example/{z}/{x}.png",
                                "https://t.example/{z}/{x}/{y}/{y}.png", "https:///{z}/{x}/{y}.png"})
        EXPECT_EQ(MapServers::tileAddress(QString::fromUtf8(refused)), std::nullopt) << refused;

    testsupport::IsolatedHome home;
    qputenv("CORVELLA_PlaceSearchURL", "https://search.example/osm");
    qputenv("CORVELLA_MapTileURL", "http://tiles.example/{z}/{x}/{y}.png");
    const MapServers configured = MapServers::fromConfiguration();
    EXPECT_EQ(configured.search, QUrl(QStringLiteral("https://search.example/osm")));
    EXPECT_EQ(configured.tiles, std::nullopt);
    qunsetenv("CORVELLA_PlaceSearchURL");
    qunsetenv("CORVELLA_MapTileURL");
    const MapServers none = MapServers::fromConfiguration();
    EXPECT_FALSE(none.search || none.tiles);
}
