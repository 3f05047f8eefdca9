#include "Corvella/quickcapture/YouTubeCaptions.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace corvella {
namespace {

QByteArray player(const QByteArray& tracks) {
    return "{\"captions\":{\"playerCaptionsTracklistRenderer\":{\"captionTracks\":[" + tracks + "]}}}";
}

TEST(CaptionTracks, ManualBeforeAutomaticEnglishFirst) {
    const struct {
        QByteArray body;
        std::optional<const char*> chosen;
    } cases[] = {
        {player(
             R"({"kind":"asr","languageCode":"de","baseUrl":"https://h/a1"},{"kind":"asr","languageCode":"en","baseUrl":"https://h/a2"})"),
         "https://h/a1"},
        {player(
             R"({"languageCode":"fr","baseUrl":"https://h/fr"},{"languageCode":"de","baseUrl":"https://h/de"},{"kind":"asr","languageCode":"en","baseUrl":"https://h/en"})"),
         "https://h/fr"},
        {player(
             R"({"languageCode":"fr","baseUrl":"https://h/fr"},{"kind":5,"languageCode":"en-GB","baseUrl":"https://h/gb"})"),
         "https://h/gb"},
        {player(R"({"languageCode":"en","baseUrl":"https://h/t?v=1&fmt=srv3&x=2"})"), "https://h/t?v=1&x=2"},
        {player(R"({"languageCode":"en","baseUrl":"https://h/t?fmt=srv3&x=2"})"), "https://h/t?fmt=srv3&x=2"},
        {player(R"({"languageCode":"en","baseUrl":7})"), std::nullopt},
        {player(""), std::nullopt},
        {R"({"captions":{"playerCaptionsTracklistRenderer":{"captionTracks":{}}}})", std::nullopt},
        {"[1]", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<QUrl> url = YouTubeCaptions::chooseTrack(c.body);
        ASSERT_EQ(url.has_value(), c.chosen.has_value()) << c.body.toStdString();
        if (url) {
            EXPECT_EQ(url->toString(), QString::fromLatin1(*c.chosen));
        }
    }
}

TEST(CaptionCues, SecondsThenMilliseconds) {
    const auto seconds = YouTubeCaptions::parseTimedText(
        QStringLiteral("<transcript><text start=\"1.5\" dur=\"2\">  Hello <font color=\"x\">big</font>\nworld  </text>"
                       "<text start=\"4\">It&amp;#39;s</text><text start=\"5\" dur=\"1\"> </text></transcript>"));
    ASSERT_EQ(seconds.size(), 2);
    EXPECT_EQ(seconds[0].text, QStringLiteral("Hello big world"));
    EXPECT_DOUBLE_EQ(seconds[0].start, 1.5);
    EXPECT_DOUBLE_EQ(seconds[0].end, 3.5);
    EXPECT_EQ(seconds[1].text, QStringLiteral("It's"));
    EXPECT_DOUBLE_EQ(seconds[1].end, 4);
    EXPECT_FALSE(seconds[0].speakerName);

    // Every seconds cue empty: the milliseconds form is read from the same text.
    const auto millis = YouTubeCaptions::parseTimedText(QStringLiteral(
        "<text start=\"1\"><b></b></text><timedtext><p t=\"1500\" d=\"500\">One</p><p t=\"3000\">Two</p>"));
    ASSERT_EQ(millis.size(), 2);
    EXPECT_DOUBLE_EQ(millis[0].start, 1.5);
    EXPECT_DOUBLE_EQ(millis[0].end, 2.0);
    EXPECT_DOUBLE_EQ(millis[1].end, 3.0);

    EXPECT_TRUE(YouTubeCaptions::parseTimedText(QStringLiteral("<text start=\"1\">never closed")).isEmpty());
}

}  // namespace
}  // namespace corvella
