#include "Corvella/quickcapture/LinkClassification.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace corvella {
namespace {

using Kind = ClassifiedLink::Kind;
using Place = ClassifiedLink::Place;

ClassifiedLink classified(const char* url) {
    return ClassifiedLink::classify(QUrl(QString::fromUtf8(url)));
}

TEST(LinkClassify, VideosPostsAndPages) {
    const struct {
        const char* url;
        ClassifiedLink expected;
    } cases[] = {
        {"https://youtu.be/abc123?t=10", ClassifiedLink::youtube(QStringLiteral("abc123"))},
        {"https://youtu.be/", ClassifiedLink::page()},
        {"https://www.youtube.com/watch?v=XYZ&list=1", ClassifiedLink::youtube(QStringLiteral("XYZ"))},
        {"https://m.youtube.com/watch?v=&v=second", ClassifiedLink::youtube(QStringLiteral("second"))},
        {"https://youtube.com/watch?v=", ClassifiedLink::page()},
        {"https://youtube.com/watch?v=++", ClassifiedLink::youtube(QStringLiteral("  "))},
        {"https://music.youtube.com/watch?v=m1", ClassifiedLink::youtube(QStringLiteral("m1"))},
        {"https://www.youtube.com/shorts/s1", ClassifiedLink::youtube(QStringLiteral("s1"))},
        {"https://www.youtube.com/embed/e%20x", ClassifiedLink::youtube(QStringLiteral("e x"))},
        {"https://www.youtube.com/live", ClassifiedLink::page()},
        {"https://uk.youtube.com/watch?v=1", ClassifiedLink::page()},
        {"https://m.www.youtube.com/watch?v=1", ClassifiedLink::page()},
        {"https://www.m.youtube.com/watch?v=1", ClassifiedLink::youtube(QStringLiteral("1"))},
        {"https://x.com/someone/status/42", ClassifiedLink::tweet(QStringLiteral("42"))},
        {"https://mobile.twitter.com/a/status/7/status/8", ClassifiedLink::tweet(QStringLiteral("7"))},
        {"https://twitter.com/a/status", ClassifiedLink::page()},
        {"https://twitter.com/a", ClassifiedLink::page()},
        {"https://fxtwitter.com/a/status/9", ClassifiedLink::tweet(QStringLiteral("9"))},
        {"https://www.linkedin.com/in/someone", ClassifiedLink::linkedin()},
        {"https://lnkd.in", ClassifiedLink::linkedin()},
        {"https://maps.app.goo.gl/abc", ClassifiedLink::at(Place{.isShortLink = true})},
        {"https://goo.gl/maps/abc", ClassifiedLink::at(Place{.isShortLink = true})},
        {"https://goo.gl/other", ClassifiedLink::page()},
        {"https://www.google.com/search?q=x", ClassifiedLink::page()},
        {"http://93.184.216.34/watch?v=1", ClassifiedLink::page()},
        {"mailto:someone@example.com", ClassifiedLink::page()},
    };
    for (const auto& c : cases) EXPECT_EQ(classified(c.url), c.expected) << c.url;
}

TEST(LinkClassify, MapPlaces) {
    const struct {
        const char* url;
        Place place;
    } cases[] = {
        {"https://maps.apple.com/?ll=48.85,2.35&q=Cafe", {QStringLiteral("Cafe"), {}, 48.85, 2.35, false}},
        {"https://maps.apple.com/?ll=nope&sll=1,2&name=N&address=Street+1",
         {QStringLiteral("N"), QStringLiteral("Street 1"), {}, {}, false}},
        {"https://maps.apple.com/?coordinate=91,2", {}},
        {"https://www.google.com/maps/place/Name+Here,Street+1/@48.85,2.35,17z",
         {QStringLiteral("Name Here"), QStringLiteral("Street 1"), 48.85, 2.35, false}},
        {"https://maps.google.com/?q=48.85,%202.35", {{}, {}, 48.85, 2.35, false}},
        {"https://maps.google.com/?q=Eiffel+Tower", {QStringLiteral("Eiffel Tower"), {}, {}, {}, false}},
        {"https://maps.google.com/@1,2/@3,4?q=5,6", {{}, {}, 1, 2, false}},
        {"https://maps.google.com/?q=10,181", {QStringLiteral("10,181"), {}, {}, {}, false}},
        {"https://www.google.com/maps/place", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(classified(c.url), ClassifiedLink::at(c.place)) << c.url;

    EXPECT_EQ(ClassifiedLink::coordinatePair(QStringLiteral("48.85,2.35,17z")), std::pair(48.85, 2.35));
    EXPECT_EQ(ClassifiedLink::coordinatePair(QStringLiteral(" 48.85 ,\t2.35")), std::pair(48.85, 2.35));
    EXPECT_FALSE(ClassifiedLink::coordinatePair(QStringLiteral("x,1,2")));
    EXPECT_FALSE(ClassifiedLink::coordinatePair(QStringLiteral("nan,1")));
    EXPECT_FALSE(ClassifiedLink::coordinatePair(QStringLiteral("1")));
}

// Frozen keys: the notes library compares them with keys of links stored long ago.
TEST(LinkCanonicalKey, GoldenKeys) {
    const struct {
        const char* url;
        const char16_t* key;
    } cases[] = {
        {"https://www.youtube.com/watch?v=abc&utm_source=x", u"youtube:abc"},
        {"https://youtu.be/abc", u"youtube:abc"},
        {"https://twitter.com/a/status/42?s=20", u"tweet:42"},
        {"https://x.com/b/status/42", u"tweet:42"},
        {"https://www.Example.com/Path/", u"example.com/Path"},
        {"http://m.example.com/Path#frag", u"example.com/Path"},
        {"https://m.www.example.com/", u"www.example.com"},
        {"https://example.com/", u"example.com"},
        {"https://example.com", u"example.com"},
        {"https://user:pw@example.com:8443/a//", u"example.com/a"},
        {"https://example.com/a%20b?b=2&a=1", u"example.com/a b?a=1&b=2"},
        {"https://example.com/?utm_Source=x&FBCLID=1&si=2&keep=Yes&flag", u"example.com?flag=&keep=Yes"},
        {"https://example.com/?q=a+b&q=%26", u"example.com?q=&&q=a+b"},
        {"https://example.com/?b=1&B=2&a=2&a=1", u"example.com?B=2&a=1&a=2&b=1"},
        {"https://example.com/?z=%F0%9F%98%80&z=%EF%BD%9E", u"example.com?z=～&z=😀"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifiedLink::canonicalKey(QUrl(QString::fromUtf8(c.url))), QString::fromUtf16(c.key)) << c.url;
}

TEST(LinkCanonicalKey, SameItemSameKey) {
    const QStringList variants{
        QStringLiteral("https://www.example.com/story/?id=7&ref=home"),
        QStringLiteral("http://example.com/story?ref=home&id=7&utm_campaign=z#top"),
        QStringLiteral("https://M.EXAMPLE.COM/story//?id=7&ref=home&gclid=abc"),
        QStringLiteral("https://example.com/%73tory?id=%37&ref=home"),
    };
    for (const QString& variant : variants)
        EXPECT_EQ(ClassifiedLink::canonicalKey(QUrl(variant)), QStringLiteral("example.com/story?id=7&ref=home"))
            << variant.toStdString();
}

}  // namespace
}  // namespace corvella
