#include "Corvella/reader/NoteMarkdown.h"

#include <gtest/gtest.h>

namespace corvella::testing {
namespace {

using NoteMarkdown::Block;
using NoteMarkdown::Command;

TEST(NoteMarkdownApply, CommandsOnTextAndSelection) {
    struct Case {
        const char* name;
        Command command;
        QString text;
        qsizetype location;
        qsizetype length;
        QString result;
        qsizetype caret;
    };
    const QList<Case> cases = {
        {"heading at a caret", Command::heading2, u"Idea"_qs, 2, 0, u"## Idea"_qs, 7},
        {"text drops prefixes", Command::text, u"- a\n* b"_qs, 0, 7, u"a\nb"_qs, 3},
        {"bold on a caret", Command::bold, u"x"_qs, 1, 0, u"x****"_qs, 3},
        {"italic on a selection", Command::italic, u"x"_qs, 0, 1, u"*x*"_qs, 3},
        {"never a toggle", Command::heading1, u"# Title"_qs, 0, 0, u"# Title"_qs, 7},
        {"star bullet", Command::bulletList, u"* item"_qs, 0, 0, u"- item"_qs, 6},
        {"bullet to heading", Command::heading1, u"- item"_qs, 0, 0, u"# item"_qs, 6},
        {"empty middle line", Command::heading3, u"a\n\nb"_qs, 2, 0, u"a\n### \nb"_qs, 6},
        {"three lines", Command::bulletList, u"# a\nb\n## c"_qs, 1, 8, u"- a\n- b\n- c"_qs, 11},
        {"indented marker is text", Command::heading1, u"  - item"_qs, 0, 0, u"#   - item"_qs, 10},
        {"empty body", Command::heading1, QString(), 0, 0, u"# "_qs, 2},
        {"selection past the end", Command::bold, u"ab"_qs, 1, 9, u"a**b**"_qs, 6},
        {"caret past the end works at the start", Command::heading1, u"ab"_qs, 9, 0, u"# ab"_qs, 4},
        // Offsets are UTF-16: the emoji takes two units.
        {"after an emoji", Command::bold, u"😀ab"_qs, 2, 2, u"😀**ab**"_qs, 8},
        {"line break kept", Command::heading2, u"one\ntwo"_qs, 0, 0, u"## one\ntwo"_qs, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NoteMarkdown::Edit edit = NoteMarkdown::apply(c.command, c.text, c.location, c.length);
        EXPECT_EQ(edit.text, c.result);
        EXPECT_EQ(edit.caret, c.caret);
    }
}

TEST(NoteMarkdownSlash, TheLineMenuShowsOnlyForALoneSlash) {
    struct Case {
        const char* name;
        QString text;
        qsizetype caret;
        bool cue;
    };
    const QList<Case> cases = {
        {"typed on an empty body", u"/"_qs, 1, true},
        {"typed on a new line", u"plan\n/"_qs, 6, true},
        {"a line between others", u"plan\n/\nnext"_qs, 6, true},
        {"second character closes", u"plan\n/h"_qs, 7, false},
        {"text after the caret counts", u"/h"_qs, 1, false},
        {"a space before", u" /"_qs, 2, false},
        {"a word before", u"a/"_qs, 2, false},
        {"empty", QString(), 0, false},
        {"caret at the start reads the first character", u"/"_qs, 0, true},
        {"caret past the end reads the last", u"a\n/"_qs, 40, true},
        {"carriage return", u"a\r/"_qs, 3, true},
        {"the line a CRLF ends", u"/\r\n"_qs, 3, true},
        {"line separator", u"a\u2028/"_qs, 3, true},
        {"paragraph separator", u"a\u2029/"_qs, 3, true},
        // Offsets are UTF-16: the emoji line ends at 2.
        {"after an emoji line", u"\U0001F600\n/"_qs, 4, true},
        {"an emoji's second half is no slash", u"/\U0001F600"_qs, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NoteMarkdown::isSlashLine(c.text, c.caret), c.cue);
    }

    struct Removal {
        const char* name;
        QString text;
        qsizetype caret;
        std::optional<NoteMarkdown::Edit> edit;
    };
    const QList<Removal> removals = {
        {"the typed slash", u"a\n/"_qs, 3, NoteMarkdown::Edit{u"a\n"_qs, 2}},
        {"only the one before the caret", u"//x"_qs, 2, NoteMarkdown::Edit{u"/x"_qs, 1}},
        {"after an emoji", u"\U0001F600/"_qs, 3, NoteMarkdown::Edit{u"\U0001F600"_qs, 2}},
        {"something else there by now", u"a/b"_qs, 3, std::nullopt},
        {"caret at the start", u"/"_qs, 0, std::nullopt},
        {"caret past the end", u"x/"_qs, 9, NoteMarkdown::Edit{u"x"_qs, 1}},
    };
    for (const Removal& r : removals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(NoteMarkdown::removeTypedSlash(r.text, r.caret), r.edit);
    }
}

TEST(NoteMarkdownBlocks, LinesBecomeHeadingsBulletsAndParagraphs) {
    const QList<Block> blocks =
        NoteMarkdown::blocks(u"# One\n  ## Two  \n####x\n#### x\n#x\n- a\n* b\npara\nline\n \t\nnext"_qs);
    const QList<Block> expected = {
        {Block::Kind::heading, 1, u"One"_qs},
        {Block::Kind::heading, 2, u"Two"_qs},
        {Block::Kind::paragraph, 0, u"####x\n#### x\n#x"_qs},
        {Block::Kind::bullet, 0, u"a"_qs},
        {Block::Kind::bullet, 0, u"b"_qs},
        {Block::Kind::paragraph, 0, u"para\nline"_qs},
        {Block::Kind::paragraph, 0, u"next"_qs},
    };
    EXPECT_EQ(blocks, expected);
    EXPECT_TRUE(NoteMarkdown::blocks(QString()).isEmpty());
    EXPECT_EQ(NoteMarkdown::blocks(u"#   - item"_qs), (QList<Block>{{Block::Kind::heading, 1, u"  - item"_qs}}));
}

TEST(NoteMarkdownRendering, EverythingIsEscapedAndNothingLoads) {
    struct Case {
        const char* name;
        QString source;
        QStringList mustContain;
        QStringList mustNotContain;
    };
    const QList<Case> cases = {
        {"html is text",
         u"<img src=\"http://x/a.png\"> <b>x</b> & \"q\""_qs,
         {u"&lt;img src=&quot;http://x/a.png&quot;&gt;"_qs, u"&lt;b&gt;x&lt;/b&gt;"_qs, u"&amp;"_qs},
         {u"<img"_qs, u"<b>x"_qs}},
        {"image becomes its alt text",
         u"see ![a chart](https://x/c.png) here"_qs,
         {u"see a chart here"_qs},
         {u"c.png"_qs, u"<img"_qs}},
        {"web link is live",
         u"[site](https://example.org/a?b=1&c=2)"_qs,
         {u"<a href=\"https://example.org/a?b=1&amp;c=2\">site</a>"_qs},
         {}},
        {"mail link is live", u"[me](mailto:me@example.org)"_qs, {u"<a href=\"mailto:me@example.org\">"_qs}, {}},
        {"other schemes are text",
         u"[run](file:///etc/passwd) [x](javascript:alert(1))"_qs,
         {u"run"_qs},
         {u"<a"_qs, u"file:"_qs, u"javascript"_qs}},
        {"emphasis",
         u"**bold** and *it* and `<code>`"_qs,
         {u"<b>bold</b>"_qs, u"<i>it</i>"_qs, u"<code>&lt;code&gt;</code>"_qs},
         {u"**"_qs}},
        {"unclosed markers stay", u"2 * 3 and **open"_qs, {u"2 * 3 and **open"_qs}, {u"<i>"_qs, u"<b>"_qs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString html = NoteMarkdown::inlineHtml(c.source, {}, u"#38236ade"_qs);
        for (const QString& s : c.mustContain) EXPECT_TRUE(html.contains(s)) << html.toStdString();
        for (const QString& s : c.mustNotContain) EXPECT_FALSE(html.contains(s)) << html.toStdString();
    }
}

TEST(NoteMarkdownRendering, HighlightsMatchRenderedCharacters) {
    const QString mark = u"background-color:"_qs;
    EXPECT_EQ(NoteMarkdown::inlineHtml(u"a b a b a"_qs, {u"a"_qs}, u"#38236ade"_qs).count(mark), 3);
    // Markers are gone before matching, so a passage across emphasis is still found.
    const QString across = NoteMarkdown::inlineHtml(u"**bold** word"_qs, {u"bold word"_qs}, u"#38236ade"_qs);
    EXPECT_EQ(across.count(mark), 2);  // one run inside <b>, one after it
    EXPECT_EQ(NoteMarkdown::inlineHtml(u"text"_qs, {QString()}, u"#38236ade"_qs).count(mark), 0);
    EXPECT_EQ(NoteMarkdown::renderedText(u"**bold** word"_qs), u"bold word"_qs);
}

TEST(NoteMarkdownRendering, OnlyWebAndMailAddressesOpen) {
    for (const QString& yes : {u"https://a.org"_qs, u"http://a.org/x"_qs, u"mailto:a@b.org"_qs, u"HTTPS://A.ORG"_qs})
        EXPECT_TRUE(NoteMarkdown::isOpenableLink(yes)) << yes.toStdString();
    for (const QString& no : {u"file:///etc"_qs, u"javascript:x"_qs, u"corvella://x"_qs, u"https://"_qs, u"a.org"_qs,
                              u"mailto:"_qs, QString()})
        EXPECT_FALSE(NoteMarkdown::isOpenableLink(no)) << no.toStdString();
}

}  // namespace
}  // namespace corvella::testing
