#include "Corvella/notes/RecordCoders.h"
#include "Corvella/quickcapture/BrowserCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace corvella {
namespace {

const QDateTime captureTime(QDate(2026, 4, 2), QTime(10, 0), Qt::UTC);

BrowserCapture decoded(const char* json) {
    return BrowserCapture::fromJson(QJsonDocument::fromJson(json).object());
}

TEST(BrowserCapturePayload, DecodingIsStrict) {
    EXPECT_THROW(decoded(R"({"title":"x"})"), RecordDecodingError);
    EXPECT_THROW(decoded(R"({"sourceKind":"browser","title":5})"), RecordDecodingError);
    EXPECT_THROW(decoded(R"({"sourceKind":"browser","pageText":{}})"), RecordDecodingError);
    const BrowserCapture nulls = decoded(R"({"sourceKind":"browser","title":null,"extra":[1]})");
    EXPECT_FALSE(nulls.title);
}

TEST(BrowserCapturePayload, KindsAndPageLimit) {
    for (const char* kind : {"memo", "meeting", "browser", "file", "image", "import"})
        EXPECT_TRUE(BrowserCapture::makeCapture({.sourceKind = QString::fromLatin1(kind)}, captureTime)) << kind;
    EXPECT_EQ(BrowserCapture::makeCapture({.sourceKind = QStringLiteral("Browser")}, captureTime).error(),
              BrowserCapture::Failure::unknownKind);
    // Both rules broken: the kind is reported.
    EXPECT_EQ(BrowserCapture::makeCapture({.sourceKind = QStringLiteral("x"), .pageText = QString(250'001, u'a')},
                                          captureTime)
                  .error(),
              BrowserCapture::Failure::unknownKind);

    // Characters, not code units: a flag, a combining accent and CR LF count once each.
    for (const QString& unit :
         {QStringLiteral("a"), QStringLiteral("🇫🇷"), QStringLiteral("e\u0301"), QStringLiteral("\r\n")}) {
        const QString exact = unit.repeated(250'000);
        EXPECT_TRUE(
            BrowserCapture::makeCapture({.sourceKind = QStringLiteral("browser"), .pageText = exact}, captureTime));
        EXPECT_EQ(BrowserCapture::makeCapture({.sourceKind = QStringLiteral("browser"), .pageText = exact + unit},
                                              captureTime)
                      .error(),
                  BrowserCapture::Failure::pageTooLarge);
    }
    // The limit holds even when a selection makes the page text unused.
    EXPECT_FALSE(BrowserCapture::makeCapture({.sourceKind = QStringLiteral("browser"),
                                              .selectedText = QStringLiteral("sel"),
                                              .pageText = QString(250'001, u'a')},
                                             captureTime));
}

TEST(BrowserCapturePayload, TitleBodyAndSource) {
    const struct {
        BrowserCapture in;
        QString title;
        QString body;
        std::optional<QString> selection;
    } cases[] = {
        {{.sourceKind = QStringLiteral("browser")}, QStringLiteral("Saved capture"), {}, {}},
        {{.sourceKind = QStringLiteral("browser"), .title = QStringLiteral("  Two \n  words  ")},
         QStringLiteral("Two words"),
         {},
         {}},
        {{.sourceKind = QStringLiteral("browser"), .domain = QString(), .selectedText = QStringLiteral("   ")},
         QString(),
         QString(),
         QStringLiteral("   ")},
        {{.sourceKind = QStringLiteral("browser"),
          .domain = QStringLiteral("ex.com"),
          .selectedText = QString(),
          .pageText = QStringLiteral("\n\nFirst line\nSecond\n")},
         QStringLiteral("First line"),
         QStringLiteral("First line\nSecond"),
         {}},
        {{.sourceKind = QStringLiteral("browser"), .pageText = QStringLiteral("Line one\r\nLine two")},
         QStringLiteral("Line one"),
         QStringLiteral("Line one\r\nLine two"),
         {}},
        {{.sourceKind = QStringLiteral("browser"), .pageText = QString(300, u'x')},
         QString(120, u'x'),
         QString(300, u'x'),
         {}},
        {{.sourceKind = QStringLiteral("browser"),
          .domain = QStringLiteral("news.example"),
          .selectedText = QStringLiteral(" picked "),
          .pageText = QStringLiteral("page")},
         QStringLiteral("picked"),
         QStringLiteral("picked"),
         QStringLiteral(" picked ")},
        // A page's title is bounded: in characters, and in the marks one character carries.
        {{.sourceKind = QStringLiteral("browser"), .title = QString(5000, u'y')},
         QString(BrowserCapture::titleLimit, u'y'),
         {},
         {}},
        {{.sourceKind = QStringLiteral("browser"), .title = u"a"_qs + QString(100'000, u'\u0301')},
         u"a"_qs + QString(30, u'\u0301'),
         {},
         {}},
        {{.sourceKind = QStringLiteral("browser"), .pageText = u"b"_qs + QString(100'000, u'\u0308') + u"\nrest"_qs},
         u"b"_qs + QString(30, u'\u0308'),
         u"b"_qs + QString(100'000, u'\u0308') + u"\nrest"_qs,
         {}},
    };
    for (const auto& c : cases) {
        const auto made = BrowserCapture::makeCapture(c.in, captureTime);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->title, c.title);
        EXPECT_EQ(made->body, c.body);
        EXPECT_EQ(made->source.selectedText, c.selection);
        EXPECT_EQ(made->source.capturedAt, captureTime);
    }

    const QUuid space = QUuid::createUuid();
    const auto filed = BrowserCapture::makeCapture({.sourceKind = QStringLiteral("browser"),
                                                    .canonicalURL = QStringLiteral("https://ex.com/a"),
                                                    .domain = QStringLiteral("EX.com"),
                                                    .requestedSpaceID = RecordCoders::encodeUuid(space),
                                                    .clientCaptureID = QString()},
                                                   captureTime);
    EXPECT_EQ(filed->spaceID, space);
    EXPECT_EQ(filed->source.url, QStringLiteral("https://ex.com/a"));
    EXPECT_EQ(filed->source.domain, QStringLiteral("EX.com"));
    EXPECT_EQ(filed->source.clientCaptureID, QString());
    EXPECT_EQ(filed->source.kind, NoteSourceKind::browser);

    const auto loose = BrowserCapture::makeCapture({.sourceKind = QStringLiteral("browser"),
                                                    .canonicalURL = QStringLiteral("http://a b/%%"),
                                                    .requestedSpaceID = QStringLiteral("not-a-uuid")},
                                                   captureTime);
    ASSERT_TRUE(loose);
    EXPECT_FALSE(loose->spaceID);
    EXPECT_FALSE(loose->source.url);
}

TEST(BrowserCaptureManifest, ExactBytes) {
    const QByteArray expected =
        "{\n"
        "  \"allowed_origins\" : [\n"
        "    \"chrome-extension:\\/\\/cfkmbgpnlhdabjeoiaafgjnmpkehnjoi\\/\",\n"
        "    \"chrome-extension:\\/\\/pdbhojnkfmgaelcepfgmmlobkhaicjln\\/\"\n"
        "  ],\n"
        "  \"description\" : \"Corvella local capture bridge\",\n"
        "  \"name\" : \"com.corvella.capture\",\n"
        "  \"path\" : \"\\/opt\\/Corvella\\/corvella\",\n"
        "  \"type\" : \"stdio\"\n"
        "}";
    EXPECT_EQ(BrowserCapture::manifestBytes(QStringLiteral("/opt/Corvella/corvella")), expected);
}

TEST(BrowserCaptureManifest, WrittenForPresentBrowsersOnly) {
    testsupport::IsolatedHome home;
    const QString config = home.path() + QStringLiteral("/config");
    EXPECT_TRUE(BrowserCapture::installManifests(QStringLiteral("/x/corvella"), config).isEmpty());

    QDir().mkpath(config + QStringLiteral("/chromium"));
    QDir().mkpath(config + QStringLiteral("/BraveSoftware/Brave-Browser-Beta/NativeMessagingHosts"));
    QFile old(BrowserCapture::manifestPath(QStringLiteral("BraveSoftware/Brave-Browser-Beta"), config));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older, longer manifest that must be replaced whole");
    old.close();
    // A file where a browser folder should be counts as present and fails alone.
    QFile blocker(config + QStringLiteral("/google-chrome"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_EQ(BrowserCapture::browserFolders(config),
              (QStringList{QStringLiteral("google-chrome"), QStringLiteral("chromium"),
                           QStringLiteral("BraveSoftware/Brave-Browser-Beta")}));
    EXPECT_EQ(BrowserCapture::installManifests(QStringLiteral("/x/corvella"), config),
              (QStringList{QStringLiteral("chromium"), QStringLiteral("BraveSoftware/Brave-Browser-Beta")}));
    for (const QString& entry : {QStringLiteral("chromium"), QStringLiteral("BraveSoftware/Brave-Browser-Beta")}) {
        QFile written(BrowserCapture::manifestPath(entry, config));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), BrowserCapture::manifestBytes(QStringLiteral("/x/corvella")));
    }
}

// The manifest is written again at each launch: the origins a user added stay, Corvella's own come first.
TEST(BrowserCaptureManifest, OriginsTheUserAddedAreKeptWhenWrittenAgain) {
    testsupport::IsolatedHome home;
    const QString config = home.path() + QStringLiteral("/config");
    QDir().mkpath(config + QStringLiteral("/chromium"));
    QDir().mkpath(config + QStringLiteral("/vivaldi"));
    ASSERT_EQ(BrowserCapture::installManifests(QStringLiteral("/old/corvella"), config).size(), 2);
    const QString path = BrowserCapture::manifestPath(QStringLiteral("chromium"), config);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    const QString mine = QStringLiteral("chrome-extension://aaaabbbbccccddddeeeeffffgggghhhh/");
    const QString other = QStringLiteral("chrome-extension://hhhhggggffffeeeeddddccccbbbbaaaa/");
    QJsonArray origins{mine, 7, other, mine};
    for (const QJsonValue& own : manifest.value(u"allowed_origins").toArray()) origins.append(own);
    manifest.insert(QStringLiteral("allowed_origins"), origins);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(manifest).toJson());
    file.close();

    EXPECT_EQ(BrowserCapture::addedOrigins(config), (QStringList{mine, other}));
    BrowserCapture::installManifests(QStringLiteral("/new/corvella"), config);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), BrowserCapture::manifestBytes(QStringLiteral("/new/corvella"), {mine, other}));
    file.close();
    // The other browser's manifest held none; it still holds only Corvella's own.
    QFile untouched(BrowserCapture::manifestPath(QStringLiteral("vivaldi"), config));
    ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
    EXPECT_EQ(untouched.readAll(), BrowserCapture::manifestBytes(QStringLiteral("/new/corvella")));
    EXPECT_EQ(BrowserCapture::addedOrigins(config), (QStringList{mine, other}));
}

}  // namespace
}  // namespace corvella
