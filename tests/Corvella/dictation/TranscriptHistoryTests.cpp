#include "Corvella/dictation/DictationNeighbours.h"
#include "Corvella/dictation/TranscriptHistory.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Preferences.h"
#include "platform/pasteboard/Pasteboard.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>

using namespace corvella;

namespace {

struct HistoryFixture : ::testing::Test {
    testsupport::IsolatedHome home;
    tessaline::Preferences prefs{home.path() + QStringLiteral("/prefs.conf")};
    platform::FakePasteboard pasteboard;
    tessaline::ManualClock clock{QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40), Qt::UTC)};
    QJsonArray stored() {
        return QJsonDocument::fromJson(prefs.data(QStringLiteral("transcript_history")).value_or(QByteArray())).array();
    }
    void TearDown() override { DictationNeighbours::shared().loadBlocklist = nullptr; }
};

TEST_F(HistoryFixture, WritesTheExactJsonAndDropsAnEqualOriginal) {
    TranscriptHistoryStore store(prefs, pasteboard, clock);
    store.record(QStringLiteral("Hello"), QStringLiteral("Hello"), std::nullopt);
    clock.advance(std::chrono::milliseconds(1500));
    store.record(QStringLiteral("Hallo"), QStringLiteral("hello"), QStringLiteral("org.kde.kate"));
    const auto array = stored();
    ASSERT_EQ(array.size(), 2);
    const auto newest = array[0].toObject();
    EXPECT_EQ(newest.value("date").toDouble(), 101.5);
    EXPECT_EQ(newest.value("original").toString(), QStringLiteral("hello"));
    EXPECT_EQ(newest.value("appBundleIdentifier").toString(), QStringLiteral("org.kde.kate"));
    const auto oldest = array[1].toObject();
    EXPECT_EQ(oldest.keys(), (QStringList{"date", "delivered", "id"}));
    EXPECT_EQ(oldest.value("date").toDouble(), 100.0);
    EXPECT_EQ(oldest.value("id").toString(), oldest.value("id").toString().toUpper());
    EXPECT_EQ(QUuid::fromString(oldest.value("id").toString()), store.records()[1].id);

    TranscriptHistoryStore reloaded(prefs, pasteboard, clock);
    EXPECT_EQ(reloaded.records(), store.records());
}

TEST_F(HistoryFixture, SkipsBlankBlockedConcealedAndDisabled) {
    DictationNeighbours::shared().loadBlocklist = [] { return QSet<QString>{QStringLiteral("com.bank")}; };
    TranscriptHistoryStore store(prefs, pasteboard, clock);
    store.record(QStringLiteral(" \n "), std::nullopt, std::nullopt);
    store.record(QStringLiteral("x"), std::nullopt, QStringLiteral("com.bank"));
    store.record(QStringLiteral("hunter2"), std::nullopt, std::nullopt, /*concealed*/ true);
    EXPECT_TRUE(store.records().empty());
    store.record(QStringLiteral("kept"), std::nullopt, std::nullopt);
    EXPECT_EQ(store.records().size(), 1u);
    store.setEnabled(false);
    EXPECT_TRUE(store.records().empty());
    EXPECT_FALSE(prefs.data(QStringLiteral("transcript_history")));
    store.record(QStringLiteral("later"), std::nullopt, std::nullopt);
    EXPECT_TRUE(store.records().empty());
    TranscriptHistoryStore reopened(prefs, pasteboard, clock);
    EXPECT_FALSE(reopened.isEnabled());
}

TEST_F(HistoryFixture, AnUndecodableHistoryIsKeptAsideBeforeTheFirstNewRecordReplacesIt) {
    const QByteArray damaged("[{\"id\": \"not a uuid\", \"delivered\": \"keep me\"}]");
    prefs.setValue(QStringLiteral("transcript_history"), damaged);
    TranscriptHistoryStore store(prefs, pasteboard, clock);
    EXPECT_TRUE(store.records().empty());
    store.record(QStringLiteral("new"), std::nullopt, std::nullopt);
    EXPECT_EQ(prefs.data(QStringLiteral("transcript_history.unreadable")), damaged);
    ASSERT_EQ(stored().size(), 1);
    store.record(QStringLiteral("newer"), std::nullopt, std::nullopt);
    EXPECT_EQ(prefs.data(QStringLiteral("transcript_history.unreadable")), damaged);
}

TEST_F(HistoryFixture, CapsAtFiftyButLoadsLongerStoredListsInFull) {
    TranscriptHistoryStore store(prefs, pasteboard, clock);
    for (int i = 0; i < 51; ++i) store.record(QString::number(i), std::nullopt, std::nullopt);
    ASSERT_EQ(store.records().size(), 50u);
    EXPECT_EQ(store.records().front().delivered, QStringLiteral("50"));
    EXPECT_EQ(store.records().back().delivered, QStringLiteral("1"));

    auto array = stored();
    array.append(array[0]);
    prefs.setValue(QStringLiteral("transcript_history"), QJsonDocument(array).toJson());
    TranscriptHistoryStore reloaded(prefs, pasteboard, clock);
    EXPECT_EQ(reloaded.records().size(), 51u);
}

TEST_F(HistoryFixture, CorruptDataGivesAnEmptyHistory) {
    prefs.setValue(QStringLiteral("transcript_history"), QByteArray("[{\"id\": 3}]"));
    TranscriptHistoryStore store(prefs, pasteboard, clock);
    EXPECT_TRUE(store.records().empty());
}

TEST_F(HistoryFixture, JoinedTextAndCopyAll) {
    TranscriptHistoryStore store(prefs, pasteboard, clock);
    store.copyAll(true);
    EXPECT_EQ(pasteboard.count, 0);
    store.record(QStringLiteral("one"), QStringLiteral("uno"), std::nullopt);
    store.record(QStringLiteral("two"), std::nullopt, std::nullopt);
    const auto stamp = QLocale().toString(clock.now().toLocalTime(), QLocale::ShortFormat);
    EXPECT_EQ(store.joinedText(false), stamp + "\ntwo\n\n" + stamp + "\nuno");
    EXPECT_EQ(store.joinedText(true), stamp + "\ntwo\n\n" + stamp + "\none");
    store.copyAll(true);
    EXPECT_EQ(pasteboard.string(), store.joinedText(true));
}

}  // namespace
