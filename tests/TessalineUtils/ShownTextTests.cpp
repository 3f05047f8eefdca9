// Text handed to the views: characters carrying runaway marks are cut for showing, all else is untouched.
#include "TessalineUtils/ShownText.h"

#include <gtest/gtest.h>

using tessaline::needsShownCut;
using tessaline::shownMarksLimit;
using tessaline::shownText;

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
