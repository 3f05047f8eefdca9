#include "Corvella/notes/NoteVersions.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;

namespace {

struct MergeCase {
    const char* what;
    const char* ancestor;
    const char* mine;
    const char* theirs;
    const char* merged;  // nullptr: a conflict
};

const MergeCase mergeCases[] = {
    {"two edits in one sentence", "we meet at nine on monday", "we meet at ten on monday",
     "we meet at nine on tuesday", "we meet at ten on tuesday"},
    {"an edit in each paragraph", "a\n\nb\n\nc", "a x\n\nb\n\nc", "a\n\nb\n\nc y", "a x\n\nb\n\nc y"},
    {"a change mid-body beside typing at the end", "one\n\ntwo\n\nthree", "one\n\ntwo\n\nthree four",
     "one\n\nTWO\n\nthree", "one\n\nTWO\n\nthree four"},
    {"the same change on both sides is taken once", "w3 o1", "w3 o1 o2", "w3 o1 o2", "w3 o1 o2"},
    {"the same words added on both sides, then more on one", "a", "a b", "a b\n\nc", "a b\n\nc"},
    {"typing at the end while a paragraph was added", "a", "a b", "a\n\nc", "a b\n\nc"},
    {"the same words added on both sides, with more before them on one", "a", "a b", "a c b", "a c b"},
    {"a paragraph typed at the end while another was added", "a", "a\n\nb", "a\n\nc", nullptr},
    {"a word deleted beside a word added", "plan: coffee", "plan: tea, coffee", "plan: coffee.",
     "plan: tea, coffee."},
    {"beyond ASCII", "café au lait", "café noir au lait", "café au lait chaud", "café noir au lait chaud"},
    {"a line break typed where the other typed nothing", "x", "x\nhello", "x", "x\nhello"},
    {"the last word typed over while a paragraph was added below it", "a", "A", "a\n\nfrom the capture panel",
     "A\n\nfrom the capture panel"},
    {"a paragraph added alike on both sides after words typed on one", "o1 o2", "o1 o2 w6\n\nx7", "o1 o2\n\nx7",
     "o1 o2 w6\n\nx7"},
    {"one word changed two ways", "we meet at nine", "we meet at ten", "we meet at eleven", nullptr},
    {"two words written at one place would join into one", "", "hello", "world", nullptr},
    {"everything cleared on one side, an edit on the other", "a b c", "", "a B c", nullptr},
    {"a text holding conflict-marker lines merges by words",
     "<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<\nx y", "<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<\nx z y",
     "<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<\nx y w",
     "<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<\nx z y w"},
};

}  // namespace

TEST(NoteVersions, MergesEachSidesChangeAgainstTheAncestor) {
    for (const MergeCase& c : mergeCases) {
        SCOPED_TRACE(c.what);
        const MergedText merged = merge3(QString::fromUtf8(c.ancestor), QString::fromUtf8(c.mine),
                                         QString::fromUtf8(c.theirs));
        if (c.merged) {
            EXPECT_TRUE(merged.clean);
            EXPECT_EQ(merged.text, QString::fromUtf8(c.merged));
        } else {
            // A conflict leaves theirs as it was: the caller shows both.
            EXPECT_FALSE(merged.clean);
            EXPECT_EQ(merged.text, QString::fromUtf8(c.theirs));
        }
    }
}

TEST(NoteVersions, AVersionThatHoldsTheChangesMergesToItself) {
    // A put-back redone over the version it wrote ends where it ended.
    const QString ancestor = QStringLiteral("one\n\ntwo\n\nthree");
    const QString mine = QStringLiteral("zero one\n\ntwo\n\nthree");
    const MergedText once = merge3(ancestor, mine, QStringLiteral("one\n\ntwo 2\n\nthree"));
    ASSERT_TRUE(once.clean);
    EXPECT_TRUE(holdsChanges(ancestor, mine, once.text));
    EXPECT_EQ(merge3(ancestor, mine, once.text), (MergedText{once.text, true}));
    EXPECT_FALSE(holdsChanges(ancestor, mine, ancestor));
}

TEST(NoteVersions, LongBodiesMergeParagraphByParagraph) {
    QString body;
    for (int i = 0; i < 20000; ++i) body += QStringLiteral("paragraph %1 of the plan\n\n").arg(i);
    QString mine = body;
    mine.insert(0, QStringLiteral("MINE "));
    QString theirs = body;
    theirs.replace(QStringLiteral("paragraph 15000 of"), QStringLiteral("paragraph 15000 from"));
    const MergedText merged = merge3(body, mine, theirs);
    ASSERT_TRUE(merged.clean);
    EXPECT_TRUE(merged.text.startsWith(QStringLiteral("MINE paragraph 0")));
    EXPECT_TRUE(merged.text.contains(QStringLiteral("paragraph 15000 from the plan")));
    EXPECT_EQ(merged.text.size(), body.size() + 5 + 2);
}

TEST(NoteVersions, DigestNamesOneVersion) {
    EXPECT_EQ(versionDigest(QStringLiteral("a")), versionDigest(QStringLiteral("a")));
    EXPECT_NE(versionDigest(QStringLiteral("a")), versionDigest(QStringLiteral("a ")));
    EXPECT_EQ(versionDigest(QString()).size(), 64);
}
