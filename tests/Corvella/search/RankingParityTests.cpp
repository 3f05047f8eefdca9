#include "Corvella/search/NoteChunk.h"
#include "Corvella/search/PassageIndex.h"
#include "IndexFixture.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace corvella;
using namespace indextest;

// The index and the in-memory ranking must choose the same passages in the same order, so that a
// question gets the same answer whether or not the index is usable.
TEST(RankingParityTest, IndexedSearchEqualsInMemoryRankingOnGeneratedCorpora) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        QTemporaryDir dir;
        PassageIndex index(dir.filePath(QStringLiteral("passages.sqlite")), QStringLiteral("test"));
        Corpus corpus(seed);
        QList<Note> notes;
        for (int i = 0; i < 30 + corpus.pick(60); ++i) notes.append(corpus.next(i));

        for (int round = 0; round < 4; ++round) {
            // Edits, removals and additions between questions leave dead postings behind.
            for (int e = corpus.pick(6); e > 0 && !notes.isEmpty(); --e) {
                const int at = corpus.pick(int(notes.size()));
                switch (corpus.pick(3)) {
                    case 0:
                        notes[at].body = corpus.words(corpus.pick(200));
                        notes[at].updatedAt = notes[at].updatedAt.addSecs(1);
                        break;
                    case 1:
                        notes.removeAt(at);
                        break;
                    default:
                        notes.insert(at, corpus.next(100 + round));
                }
            }
            const struct {
                qsizetype limit;
                std::optional<qsizetype> perNote;
            } limits[] = {{60, 8}, {60, std::nullopt}, {7, 2}};
            for (int q = 0; q < 5; ++q) {
                const QString question = q == 0   ? QStringLiteral("?!")
                                         : q == 1 ? QStringLiteral("zebra xylophone")
                                                  : corpus.words(1 + corpus.pick(10));
                for (const auto& [limit, perNote] : limits) {
                    const auto indexed = index.search(notes, question, limit, perNote);
                    ASSERT_TRUE(indexed.has_value()) << "seed " << seed;
                    const QList<NoteChunk> inMemory = chooseChunksForQuestion(notes, question, limit, perNote);
                    ASSERT_EQ(*indexed, inMemory) << "seed " << seed << " round " << round << " question "
                                                  << question.toStdString() << " limit " << limit;
                    ASSERT_LE(indexed->size(), limit);
                }
            }
        }
        EXPECT_TRUE(index.isOpen());

        // Rewriting every note twice leaves more dead chunks than live ones; an index read back
        // from the file must still answer alike.
        for (int pass = 0; pass < 2; ++pass) {
            for (Note& n : notes) {
                n.body = corpus.words(corpus.pick(300));
                n.updatedAt = n.updatedAt.addSecs(1);
            }
            ASSERT_TRUE(index.search(notes, QStringLiteral("plan"), 60, 8).has_value());
        }
        PassageIndex reopened(index.file(), QStringLiteral("test"));
        for (PassageIndex* which : {&index, &reopened}) {
            for (int q = 0; q < 3; ++q) {
                const QString question = corpus.words(1 + corpus.pick(10));
                const auto indexed = which->search(notes, question, 60, 8);
                ASSERT_TRUE(indexed.has_value());
                ASSERT_EQ(*indexed, chooseChunksForQuestion(notes, question, 60, 8)) << "seed " << seed;
            }
        }
    }
}
