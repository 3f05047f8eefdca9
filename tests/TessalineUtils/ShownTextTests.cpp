// Text handed to the views: characters carrying runaway marks are cut for showing, all else is untouched.
#include "TessalineUtils/ShownText.h"

#include <gtest/gtest.h>

using tessaline::needsShownCut;
using tessaline::shownMarksLimit;
using tessaline::shownText;
using tessaline::ShownTextKeeper;

namespace {

QString marks(qsizetype count, char16_t mark = u'\u0301') {
    return QString(count, QChar(mark));
}

}  // namespace

TEST(ShownText, ACharacterWithRunawayMarksKeepsItsBaseAndFirstMarks) {
    struct Case {
        const char* what;
        QString text;
        QString shown;
    };
    const QString frog = QString::fromUcs4(U"\U0001F438");
    const Case cases[] = {
        {"a letter with 100,000 marks", u"a"_qs + marks(100'000), u"a"_qs + marks(shownMarksLimit)},
        {"marks after text, text after them", u"Hi é"_qs + marks(500) + u" there"_qs,
         u"Hi é"_qs + marks(shownMarksLimit) + u" there"_qs},
        {"two runaway characters", u"a"_qs + marks(40) + u"b"_qs + marks(50, u'\u0489'),
         u"a"_qs + marks(shownMarksLimit) + u"b"_qs + marks(shownMarksLimit, u'\u0489')},
        {"an astral base", frog + marks(31), frog + marks(shownMarksLimit)},
        {"marks with no base", marks(1000), marks(shownMarksLimit + 1)},
        {"joiners", u"x"_qs + marks(200, u'\u200D'), u"x"_qs + marks(shownMarksLimit, u'\u200D')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shownText(c.text), c.shown);
        EXPECT_TRUE(needsShownCut(c.text));
    }
}

TEST(ShownText, OrdinaryTextIsHandedBackWhole) {
    const QString cases[] = {
        {},
        u"Plain words, and more words."_qs,
        u"Tiếng Việt có dấu, ελληνικά, हिन्दी, 日本語のテキスト"_qs,
        u"a"_qs + marks(shownMarksLimit),
        // A family emoji: people joined by zero-width joiners.
        QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"),
        // Old Hangul in conjoining jamo: many jamo in a row, a few to each syllable.
        u"\u1100\u1161\u11A8"_qs.repeated(200),
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.left(40).toStdString());
        EXPECT_EQ(shownText(text), text);
        EXPECT_FALSE(needsShownCut(text));
    }
}

// A bounded place (a title) shows the head of a long text, cut where a character ends, and marked.
TEST(ShownText, ALongTextIsShownByItsHead) {
    const QString frog = QString::fromUcs4(U"\U0001F438");
    const QString zwj = u"\u200D"_qs;
    struct Case {
        const char* what;
        QString text;
        qsizetype limit;
        QString shown;
    };
    const Case cases[] = {
        {"no longer than the bound", u"Short title"_qs, 11, u"Short title"_qs},
        {"letters", QString(400'000, u'w'), 10, QString(10, u'w') + u"\u2026"_qs},
        {"a letter and its mark stay together", u"e\u0301"_qs.repeated(10), 5, u"e\u0301e\u0301"_qs + u"\u2026"_qs},
        {"a pair of surrogates stays whole", frog.repeated(10), 5, frog.repeated(2) + u"\u2026"_qs},
        // One character 100,000 code units long: cut inside it, never inside a code point.
        {"emoji joined into one character", (frog + zwj).repeated(50'000), 7, frog + zwj + frog + zwj + u"\u2026"_qs},
        {"runaway marks are cut before the bound", u"a"_qs + QString(1000, u'\u0301') + u"b"_qs, 200,
         u"a"_qs + QString(shownMarksLimit, u'\u0301') + u"b"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shownText(c.text, c.limit), c.shown);
    }
}

// A text changed a part at a time is shown as `shownText` shows it whole, read only around the change while
// nothing of it needed a cut.
TEST(ShownText, AChangedTextIsShownAsItsWholeWouldBe) {
    const QString tremolo = QString::fromUcs4(U"\U0001D167");  // a combining mark beyond the basic plane
    const QString family = QString::fromUcs4(U"\U0001F468\u200D").repeated(20) + QString::fromUcs4(U"\U0001F466");
    const QString words = u"Plain words, and more words.\n"_qs.repeated(2000);
    struct Case {
        const char* what;
        QString head, replaced, typed, tail;
        bool cut;
    };
    const Case cases[] = {
        {"far from any mark", u"Hi"_qs, u""_qs, u"x"_qs, u" there"_qs, false},
        {"marks before the change", u"a"_qs + marks(20), u""_qs, marks(11), u" end"_qs, true},
        {"marks after the change", u"a"_qs, u""_qs, marks(15), marks(16) + u" end"_qs, true},
        {"marks on both sides", u"x a"_qs + marks(10), u""_qs, marks(10), marks(11), true},
        {"as many marks as are shown", u"a"_qs + marks(15), u""_qs, marks(15), u"b"_qs, false},
        {"a letter between two runs taken out", u"a"_qs + marks(20), u"b"_qs, u""_qs, marks(20), true},
        {"a letter typed into a run", u"a"_qs + marks(20), u""_qs, u"b"_qs, marks(20), false},
        {"the runaway marks taken out", u"a"_qs, marks(40), u""_qs, u" end"_qs, false},
        {"marks typed after runaway ones", u"a"_qs + marks(40), u""_qs, marks(3), u" end"_qs, true},
        {"marks beyond the basic plane", u"a"_qs + tremolo.repeated(20), u""_qs, tremolo.repeated(11), u"z"_qs, true},
        {"a change between a pair's halves", u"a"_qs + tremolo.repeated(19) + tremolo.first(1), u""_qs,
         tremolo.last(1) + tremolo.repeated(10) + tremolo.first(1), tremolo.last(1) + u"z"_qs, true},
        {"a pair made across the change", u"a"_qs + marks(30) + tremolo.first(1), tremolo.first(1), tremolo.last(1),
         tremolo.last(1) + u"z"_qs, true},
        {"a long joined character elsewhere", family + u" a"_qs + marks(30), u""_qs, marks(1), u"."_qs, true},
        {"a long joined character, marks short enough", family + u" a"_qs + marks(29), u""_qs, marks(1), u"."_qs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString head = words + c.head, tail = c.tail + words;
        const QString before = head + c.replaced + tail, after = head + c.typed + tail;
        ShownTextKeeper keeper;
        const bool wasCut = keeper.shown(before).size() != before.size();
        const qsizetype scanned = tessaline::shownTextScanned();
        keeper.changed(before, after, head.size(), tail.size());
        const QString shown = keeper.shown(after);
        const qsizetype read = tessaline::shownTextScanned() - scanned;
        EXPECT_EQ(shown, shownText(after));
        EXPECT_EQ(shown.size() != after.size(), c.cut);
        if (!wasCut && !c.cut) EXPECT_LT(read, 200) << "read around the change";
    }
}
