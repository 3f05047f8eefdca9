#include "Corvella/intents/NoteSearchProviders.h"
#include "Corvella/notes/RecordCoders.h"

#include <gtest/gtest.h>

using namespace corvella;

TEST(KRunnerNoteRunner, ATitleEqualToTheQueryIsExactAndRelevanceFollowsTheOrderFound) {
    const QDateTime day(QDate(2026, 5, 4), QTime(12, 5), Qt::UTC);
    const QList<NoteEntity> found{{QUuid::createUuid(), QStringLiteral("Walrus counts"), day},
                                  {QUuid::createUuid(), QStringLiteral("walrus"), day.addDays(-1)},
                                  {QUuid::createUuid(), QStringLiteral("Seals"), day.addDays(-2)}};
    const RunnerMatchList matches = KRunnerNoteRunner::matchesFor(found, QStringLiteral(" Walrus "));
    ASSERT_EQ(matches.size(), 3);
    EXPECT_EQ(matches[0].type, KRunnerNoteRunner::possibleMatch);
    EXPECT_EQ(matches[1].type, KRunnerNoteRunner::exactMatch);
    EXPECT_EQ(matches[2].type, KRunnerNoteRunner::possibleMatch);
    EXPECT_GT(matches[0].relevance, matches[1].relevance);
    EXPECT_GT(matches[1].relevance, matches[2].relevance);
    EXPECT_EQ(matches[1].id, RecordCoders::encodeUuid(found[1].id));
    EXPECT_EQ(matches[1].text, QStringLiteral("walrus"));
    EXPECT_EQ(matches[1].properties.value(QStringLiteral("subtext")).toString(), found[1].subtitle());
}
