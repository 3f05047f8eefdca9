#include "Corvella/reader/NoteBodyBlocks.h"

#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace corvella;

namespace {

struct Shown {
    QString kind;
    int level;
    bool joined;
    QString html;
    // The characters shown (none of these texts needs escaping).
    QString plain() const { return QString(html).replace(u"<br>"_qs, u"\n"_qs).remove(QRegularExpression(u"<[^>]*>"_qs)); }
};

QList<Shown> rowsOf(const NoteBodyBlocks& blocks) {
    QList<Shown> out;
    for (int row = 0; row < blocks.rowCount(); ++row) {
        const QModelIndex at = blocks.index(row);
        out << Shown{at.data(NoteBodyBlocks::kindRole).toString(), at.data(NoteBodyBlocks::levelRole).toInt(),
                     at.data(NoteBodyBlocks::joinedRole).toBool(), at.data(NoteBodyBlocks::htmlRole).toString()};
    }
    return out;
}

}  // namespace

TEST(NoteBodyBlocks, EachBlockIsARowWithItsKindAndLevel) {
    NoteBodyBlocks blocks;
    blocks.show(u"## Plan\n\nShip the beta.\n\n- first\n- second"_qs, {});
    const QList<Shown> rows = rowsOf(blocks);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].kind, u"heading"_qs);
    EXPECT_EQ(rows[0].level, 2);
    EXPECT_EQ(rows[1].kind, u"paragraph"_qs);
    EXPECT_EQ(rows[2].kind, u"bullet"_qs);
    EXPECT_EQ(rows[3].plain(), u"second"_qs);
    for (const Shown& row : rows) EXPECT_FALSE(row.joined);
}

// A long block is shown in pieces of at most 2,000 characters that follow each other with nothing lost,
// cut between words where it has spaces, else anywhere a character ends.
TEST(NoteBodyBlocks, ALongBlockIsShownInPiecesThatTogetherAreTheBlock) {
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"words", u"seven letters "_qs.repeated(1'000).trimmed()},
        {"one long word", QString(5'001, u'w')},
        {"letters of two code units", QString::fromUcs4(U"\U0001D400").repeated(2'600)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoteBodyBlocks blocks;
        blocks.show(c.text, {});
        const QList<Shown> rows = rowsOf(blocks);
        ASSERT_GE(rows.size(), 3);
        QString joined;
        for (int i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].joined, i > 0);
            const QString piece = rows[i].plain();
            EXPECT_LE(piece.size(), 2'000);
            EXPECT_FALSE(piece.front().isLowSurrogate());
            if (c.text.contains(u' ') && i + 1 < rows.size()) {
                EXPECT_TRUE(piece.endsWith(u' '));
            }
            joined += piece;
        }
        EXPECT_EQ(joined, c.text);
    }
}

TEST(NoteBodyBlocks, TheSameTextAgainIsNotShownAgainButNewHighlightsAre) {
    NoteBodyBlocks blocks;
    const QString text = u"We agreed on Friday."_qs;
    blocks.show(text, {});
    QSignalSpy resets(&blocks, &QAbstractItemModel::modelReset);
    blocks.show(text, {});
    EXPECT_EQ(resets.size(), 0);
    blocks.show(text, {u"Friday"_qs});
    EXPECT_EQ(resets.size(), 1);
    EXPECT_TRUE(blocks.html(0).contains(u"#38236ade"_qs));
    blocks.show(QString(), {});
    EXPECT_EQ(blocks.rowCount(), 0);
    EXPECT_EQ(blocks.html(0), QString());
}

// A long paragraph is cut into pieces shown one under the other; what crosses a cut is shown on both
// sides as it is in the whole: an emphasis, code or link keeps its look, no marker shows, and a
// highlighted passage is tinted all along.
TEST(NoteBodyBlocks, WhatCrossesACutIsShownOnBothSidesAsInTheWhole) {
    const QString passage = u"a phrase that goes across the cut"_qs;
    const struct {
        const char* name;
        QString written;  // the passage as written in the body
        QStringList quotes;
        QString open, close;  // around the passage in the rich text
    } cases[] = {
        {"bold", u"**"_qs + passage + u"**"_qs, {}, u"<b>"_qs, u"</b>"_qs},
        {"italic", u"_"_qs + passage + u"_"_qs, {}, u"<i>"_qs, u"</i>"_qs},
        {"code", u"`"_qs + passage + u"`"_qs, {}, u"<code>"_qs, u"</code>"_qs},
        {"link", u"["_qs + passage + u"](https://example.org/plan)"_qs, {}, u"<a href=\"https://example.org/plan\">"_qs,
         u"</a>"_qs},
        {"highlight", passage, {passage}, u"<span style=\"background-color:#38236ade\">"_qs, u"</span>"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The passage starts twelve characters before where the first piece ends at the latest.
        QString text = u"seven letters "_qs.repeated(142);
        text += c.written + u" "_qs;
        while (text.size() < 4'100) text += u"seven letters "_qs;
        NoteBodyBlocks blocks;
        blocks.show(text, c.quotes);
        const QList<Shown> rows = rowsOf(blocks);
        ASSERT_GE(rows.size(), 2);
        ASSERT_TRUE(rows[0].plain().contains(u"a phrase"_qs));
        ASSERT_FALSE(rows[0].plain().contains(passage));
        QString shown, styled;
        const QRegularExpression around(QRegularExpression::escape(c.open) + u"(.*?)"_qs +
                                        QRegularExpression::escape(c.close));
        for (const Shown& row : rows) {
            shown += row.plain();
            for (auto match = around.globalMatch(row.html); match.hasNext();)
                styled += match.next().captured(1).remove(QRegularExpression(u"<[^>]*>"_qs));
        }
        // (Compared whole: a failure need not print four thousand characters.)
        EXPECT_TRUE(shown == QString(text).replace(c.written, passage)) << "what the pieces show is not the text read";
        EXPECT_EQ(styled, passage);
    }
}

// Each row knows where its text starts in the body, and the row holding a character is found from it:
// the reader edits where the user reads, and reads again where the user edited.
TEST(NoteBodyBlocks, EachRowKnowsWhereItsTextStartsInTheBody) {
    const QString text = u"## Plan\n\n  - first point\nsecond line\nthird line\n\n"_qs +
                         u"seven letters "_qs.repeated(400) + u"\n\n# End"_qs;
    NoteBodyBlocks blocks;
    blocks.show(text, {});
    const QList<Shown> rows = rowsOf(blocks);
    ASSERT_GE(rows.size(), 6);
    for (int row = 0; row < rows.size(); ++row) {
        SCOPED_TRACE(row);
        const int at = blocks.offsetOf(row);
        EXPECT_TRUE(text.mid(at).startsWith(rows[row].plain().left(20))) << text.mid(at, 20).toStdString();
        EXPECT_EQ(blocks.rowAt(at), row);
        EXPECT_EQ(blocks.rowAt(at + 1), row);
    }
    EXPECT_EQ(blocks.rowAt(0), 0);
    EXPECT_EQ(blocks.rowAt(int(text.size())), rows.size() - 1);
}
