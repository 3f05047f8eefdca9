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
    QString plain() const { return QString(html).remove(QRegularExpression(u"<[^>]*>"_qs)); }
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
