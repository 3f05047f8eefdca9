#include "Corvella/quickcapture/HTMLText.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>

namespace corvella {
namespace {

TEST(HTMLEntities, DecodesOnceInOrder) {
    const struct {
        const char* in;
        const char16_t* out;
    } cases[] = {
        {"&quot;a&quot; &apos;b&apos; &lt;c&gt;", u"\"a\" 'b' <c>"},
        {"a&nbsp;b", u"a b"},
        {"&amp;lt;", u"&lt;"},
        {"&#65;&#x41;", u"AA"},
        {"&#X41;", u"&#X41;"},
        {"&#xD800;", u"&#xD800;"},
        {"&#x110000;", u"&#x110000;"},
        {"&#99999999999;", u"&#99999999999;"},
        {"&#x1F600;", u"\U0001F600"},
        {"&AMP; &Lt;", u"&AMP; &Lt;"},
        {"&#;&#x;", u"&#;&#x;"},
        {"&amp;#65;", u"&#65;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeHTMLEntities(QString::fromUtf8(c.in)), QString::fromUtf16(c.out)) << c.in;
}

TEST(HTMLMetaTags, ReadsKeysValuesAndTitle) {
    const QString html = QStringLiteral(
        "<html><head><title>\n  Fish &amp; Chips  \n</title>"
        "<meta property=\"og:title\" content=\"\">"
        "<META PROPERTY='OG:Title' content='Second'>"
        "<meta property=\"og:title\" content=\"Third\">"
        "<meta content=\"Desc &quot;q&quot;\" name=\"description\">"
        "<meta name=\"keywords\">"
        "<meta name=\"author\" content=\" padded \">"
        "<meta name=\"x\" content=\"a>b\">"
        "<metadata name=\"nope\" content=\"no\">");
    const PageMetaTags meta = metaTags(html);
    EXPECT_EQ(meta.tags.value(QStringLiteral("og:title")), QStringLiteral("Second"));
    EXPECT_EQ(meta.tags.value(QStringLiteral("description")), QStringLiteral("Desc \"q\""));
    EXPECT_EQ(meta.tags.value(QStringLiteral("author")), QStringLiteral(" padded "));
    EXPECT_FALSE(meta.tags.contains(QStringLiteral("keywords")));
    EXPECT_FALSE(meta.tags.contains(QStringLiteral("nope")));
    // The element ends at the first ">", inside the value: no content is found.
    EXPECT_FALSE(meta.tags.contains(QStringLiteral("x")));
    EXPECT_EQ(meta.title, QStringLiteral("Fish & Chips"));

    EXPECT_FALSE(metaTags(QStringLiteral("<title>  \n </title>")).title);
    EXPECT_FALSE(metaTags(QStringLiteral("<title>a <b>b</b></title>")).title);
    EXPECT_EQ(metaTags(QStringLiteral("<title>a</title><title>b</title>")).title, QStringLiteral("a"));
}

QString sentence(int words, const QString& word = QStringLiteral("word")) {
    QStringList out;
    for (int i = 0; i < words; ++i) out << word;
    return out.join(u' ');
}

TEST(HTMLPageText, ChoosesTheMainElement) {
    EXPECT_EQ(innerHTMLOfElement(QStringLiteral("<body>b<ARTICLE class=x>a</Article ></body>")), QStringLiteral("a"));
    EXPECT_EQ(innerHTMLOfElement(QStringLiteral("<mainframe>m</mainframe><body>b</body>")), QStringLiteral("b"));
    EXPECT_EQ(innerHTMLOfElement(QStringLiteral("<article>1</article>x<article>2</article>")),
              QStringLiteral("1</article>x<article>2"));
    EXPECT_EQ(innerHTMLOfElement(QStringLiteral("<p>none</p>")), QStringLiteral("<p>none</p>"));
    EXPECT_EQ(innerHTMLOfElement(QStringLiteral("<article>open only<body>b</body>")), QStringLiteral("b"));
}

TEST(HTMLPageText, KeepsProseAndDropsFurniture) {
    const QString prose = sentence(30);
    const QString html =
        QStringLiteral("<body><nav>Home About Contact Us</nav><p>") + prose + QStringLiteral("</p><p>") + prose +
        QStringLiteral("</p><script>var a = 'x y z';</script>") +
        QStringLiteral("<p>A | B</p><p>Two words</p><!-- a hidden comment here --><div>one <b>bold</b> line") +
        QStringLiteral("</div><FORM>form text is gone</form><p>") + prose + QStringLiteral("</p><p>") +
        QStringLiteral("Tom &amp;amp; Jerry again</p></body>");
    const auto text = plainTextFromHTML(html);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              prose + QStringLiteral("\nA | B\none bold line\n") + prose + QStringLiteral("\nTom &amp; Jerry again"));
}

TEST(HTMLPageText, UnclosedFurnitureStaysAsText) {
    const QString html = QStringLiteral("<aside>") + sentence(70) + QStringLiteral("<br>");
    EXPECT_EQ(plainTextFromHTML(html), sentence(70));
}

TEST(HTMLPageText, WordThresholdAndLength) {
    EXPECT_FALSE(plainTextFromHTML(sentence(59)));
    EXPECT_EQ(plainTextFromHTML(sentence(60)), sentence(60));
    // 24,001 characters are cut to 24,000.
    const QString longLine = sentence(4800, QStringLiteral("abcd")) + QStringLiteral("e");
    ASSERT_EQ(longLine.size(), 24000);
    const auto cut = plainTextFromHTML(longLine + QStringLiteral("f"));
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, longLine);
}

// Unclosed tags that make a backtracking matcher quadratic: 2 MB of each take minutes that way and
// well under a second in one pass; the bound leaves room for a loaded machine.
TEST(HTMLPageText, HostilePagesStayLinear) {
    const QStringList pieces{QStringLiteral("<form "),   QStringLiteral("<!--"),   QStringLiteral("<br"),
                             QStringLiteral("<article"), QStringLiteral("<meta "), QStringLiteral("<title"),
                             QStringLiteral("<a<")};
    for (const QString& piece : pieces) {
        const QString page = piece.repeated(2'000'000 / piece.size());
        QElapsedTimer timer;
        timer.start();
        (void)plainTextFromHTML(page);
        (void)metaTags(page);
        EXPECT_LT(timer.elapsed(), 20000) << piece.toStdString();
    }
}

TEST(HTMLCharset, HeaderThenMetaThenUTF8ThenLatin1) {
    const QString japanese = QStringLiteral("<title>日本語のページ</title>");
    // The same title in Shift_JIS; two of its trailing bytes are ASCII brackets.
    const QByteArray sjis("<title>\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x79\x81\x5b\x83\x57</title>");
    EXPECT_EQ(decodeHTMLBytes(sjis, "text/html; charset=Shift_JIS"), japanese);
    const QByteArray withMeta =
        QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=shift_jis\">") + sjis;
    EXPECT_TRUE(decodeHTMLBytes(withMeta, "text/html").endsWith(japanese));
    EXPECT_TRUE(decodeHTMLBytes(QByteArray("<meta charset='Shift_JIS'>") + sjis, {}).endsWith(japanese));
    // A charset that is unknown, or wrong for the bytes, is passed over.
    EXPECT_EQ(decodeHTMLBytes(japanese.toUtf8(), "text/html; charset=no-such"), japanese);
    EXPECT_EQ(decodeHTMLBytes(japanese.toUtf8(), "text/html; charset=us-ascii"), japanese);
    EXPECT_EQ(decodeHTMLBytes(QByteArray("caf\xe9"), {}), QStringLiteral("café"));
}

}  // namespace
}  // namespace corvella
