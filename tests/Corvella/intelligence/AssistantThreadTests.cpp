#include "Corvella/intelligence/AssistantPaneModel.h"
#include "Corvella/intelligence/AssistantThread.h"
#include "Corvella/library/LibraryFixture.h"

#include <gtest/gtest.h>

using namespace corvella;
using namespace corvella::testing;

namespace {

// A library on disk, and a language service that answers after ten seconds of the manual clock.
class AssistantThreadTest : public LibraryTest {
protected:
    QStringList asked;
    std::optional<QString> answer = QStringLiteral("Six.");
    std::optional<EnhancementClient::ErrorKind> failWith;
    NoteIntelligence intelligence{
        [this](QString, QString message, bool, NoteIntelligence::Purpose, int,
               tessaline::CancellationToken) -> QCoro::Task<QString> {
            asked.append(message);
            auto waiting = clock.sleep(std::chrono::seconds(10));
            co_await std::move(waiting);
            if (failWith) throw EnhancementClient::ClientError(*failWith);
            co_return QString(*answer);
        },
        {},
        clock,
        [](QList<Note>, QString, qsizetype, std::optional<qsizetype>) -> QCoro::Task<std::optional<QList<NoteChunk>>> {
            co_return std::nullopt;
        }};
    AssistantThread thread{intelligence, clock};

    void SetUp() override { open(); }
    Note saved(const QString& title, const QString& body) {
        Note n = makeNote(title, start);
        n.body = body;
        library->saveNote(n, false);
        return *library->lookupNote(n.id);
    }
    // Runs the task while moving the clock past the service's delay.
    void finish(QCoro::Task<>&& task) {
        auto running = std::move(task);
        testsupport::spinUntil([&] { return thread.isAsking(); }, std::chrono::milliseconds(500));
        clock.advance(std::chrono::seconds(10));
        testsupport::await(std::move(running));
    }
};

}  // namespace

TEST_F(AssistantThreadTest, QuestionsAreTrimmedAndOneIsAnsweredAtATime) {
    EXPECT_FALSE(thread.startExchange(QStringLiteral(" \n "), std::nullopt));
    EXPECT_FALSE(thread.isPresented());
    const Note note = saved(QStringLiteral("Trip"), QStringLiteral("We leave at six."));
    const auto id = thread.startExchange(QStringLiteral("  when  do we\nleave?\n"), note.id);
    ASSERT_TRUE(id);
    EXPECT_TRUE(thread.isPresented());
    EXPECT_EQ(thread.exchanges().first().question, QStringLiteral("when  do we\nleave?"));

    auto answering = thread.answerAboutNote(*id, note, *library);
    ASSERT_TRUE(thread.isAsking());
    EXPECT_FALSE(thread.startExchange(QStringLiteral("another"), std::nullopt));
    clock.advance(std::chrono::seconds(10));
    testsupport::await(std::move(answering));
    EXPECT_FALSE(thread.askingID());

    const AssistantThread::Exchange& done = thread.exchanges().first();
    EXPECT_EQ(done.answer, QStringLiteral("Six."));
    ASSERT_EQ(done.sources.size(), 1);
    EXPECT_EQ(done.sources.first().id, note.id);
    const Note stored = *library->lookupNote(note.id);
    ASSERT_EQ(stored.exchanges.size(), 1);
    EXPECT_EQ(stored.exchanges.first().question, QStringLiteral("when  do we\nleave?"));
    EXPECT_EQ(stored.exchanges.first().answer, QStringLiteral("Six."));
    EXPECT_TRUE(stored.exchanges.first().sourceNoteIDs.isEmpty());
    EXPECT_EQ(stored.exchanges.first().askedAt, clock.now());
    EXPECT_EQ(stored.updatedAt, clock.now());
}

TEST_F(AssistantThreadTest, FailuresRetryInTheirScopeAndGoneNotesSendNothing) {
    const Note note = saved(QStringLiteral("Trip"), QStringLiteral("We leave at six."));
    failWith = EnhancementClient::ErrorKind::offline;
    finish(thread.ask(QStringLiteral("across?"), library->notes()));
    ASSERT_EQ(thread.exchanges().size(), 1);
    EXPECT_EQ(thread.exchanges().first().failure,
              NoteIntelligence::Failure::of(NoteIntelligence::Failure::Kind::offline).message());

    // A retry across notes uses the notes as they are now.
    const Note later = saved(QStringLiteral("Later"), QStringLiteral("Added after the first try."));
    failWith.reset();
    finish(thread.retry(thread.exchanges().first().id, *library));
    EXPECT_EQ(thread.exchanges().first().answer, QStringLiteral("Six."));
    EXPECT_FALSE(thread.exchanges().first().failure);
    EXPECT_TRUE(asked.last().contains(QStringLiteral("# Later")));
    EXPECT_TRUE(library->lookupNote(note.id)->exchanges.isEmpty()) << "answers across notes are not stored";

    // About a note that went to the trash: the retry fails at once.
    failWith = EnhancementClient::ErrorKind::offline;
    const auto id = thread.startExchange(QStringLiteral("about it?"), later.id);
    finish(thread.answerAboutNote(*id, later, *library));
    library->moveToTrash(later.id, clock.now());
    const qsizetype sent = asked.size();
    testsupport::await(thread.retry(*id, *library));
    EXPECT_EQ(thread.exchanges().last().failure, QStringLiteral("That note is gone, so there's nothing to ask."));
    EXPECT_EQ(asked.size(), sent);
}

TEST_F(AssistantThreadTest, WithoutAServerAFailedQuestionOffersNoRetry) {
    AssistantPaneModel pane(thread, *library);
    saved(QStringLiteral("Trip"), QStringLiteral("We leave at six."));
    failWith = EnhancementClient::ErrorKind::notConfigured;
    ASSERT_TRUE(pane.submit(QStringLiteral("when do we leave?")));
    clock.advance(std::chrono::seconds(10));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !pane.isAsking(); }));
    EXPECT_EQ(pane.data(pane.index(0), AssistantPaneModel::FailureRole).toString(),
              QStringLiteral("This copy of Corvella has no server to send this to."));
    EXPECT_FALSE(pane.data(pane.index(0), AssistantPaneModel::CanRetryRole).toBool());

    // A failure that a later try may get past still offers one.
    failWith = EnhancementClient::ErrorKind::offline;
    ASSERT_TRUE(pane.submit(QStringLiteral("and back?")));
    clock.advance(std::chrono::seconds(10));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !pane.isAsking(); }));
    EXPECT_TRUE(pane.data(pane.index(1), AssistantPaneModel::CanRetryRole).toBool());
}

TEST_F(AssistantThreadTest, AnAnswerForAClearedConversationIsDropped) {
    const Note note = saved(QStringLiteral("Trip"), QStringLiteral("We leave at six."));
    const auto id = thread.startExchange(QStringLiteral("when?"), note.id);
    auto answering = thread.answerAboutNote(*id, note, *library);
    thread.setExchanges({});
    clock.advance(std::chrono::seconds(10));
    testsupport::await(std::move(answering));
    EXPECT_FALSE(thread.isAsking());
    EXPECT_TRUE(thread.exchanges().isEmpty());
    EXPECT_TRUE(library->lookupNote(note.id)->exchanges.isEmpty());
}

TEST_F(AssistantThreadTest, PaneScopeFollowsTheOpenNoteAndStaysWithEachQuestion) {
    AssistantPaneModel pane(thread, *library);
    const Note trip = saved(QStringLiteral("Trip"), QStringLiteral("We leave at six."));
    saved(QStringLiteral("Budget"), QStringLiteral("Forty thousand."));
    EXPECT_FALSE(pane.forNote());
    EXPECT_EQ(pane.subtitle(), QStringLiteral("Reads 2 notes"));
    EXPECT_EQ(pane.placeholder(), QStringLiteral("Ask about your notes"));
    EXPECT_EQ(pane.welcomeTitle(), QStringLiteral("Ask your notes"));
    EXPECT_EQ(pane.suggestions().first().toMap().value("question"), QStringLiteral("What did I decide this week?"));

    pane.setFocus(trip);
    EXPECT_EQ(pane.subtitle(), QStringLiteral("Reads Trip"));
    EXPECT_EQ(pane.placeholder(), QStringLiteral("Ask anything about this note"));
    EXPECT_EQ(pane.suggestions().last().toMap().value("question"), QStringLiteral("Sum this up in three lines"));

    // Blank or while an answer is awaited: refused, so the field keeps its text.
    EXPECT_FALSE(pane.submit(QStringLiteral(" \n ")));
    EXPECT_EQ(pane.rowCount(), 0);
    failWith = EnhancementClient::ErrorKind::offline;
    ASSERT_TRUE(pane.submit(QStringLiteral("  when do we leave?\n")));
    // The row is there at once, before the answer: the welcome gives way.
    EXPECT_EQ(pane.rowCount(), 1);
    EXPECT_FALSE(pane.isEmpty());
    EXPECT_TRUE(pane.isAsking());
    EXPECT_FALSE(pane.canClear());
    EXPECT_FALSE(pane.submit(QStringLiteral("another")));
    EXPECT_TRUE(pane.data(pane.index(0), AssistantPaneModel::IsAskingRole).toBool());
    clock.advance(std::chrono::seconds(10));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !pane.isAsking(); }));
    EXPECT_TRUE(pane.data(pane.index(0), AssistantPaneModel::HasFailureRole).toBool());
    EXPECT_TRUE(pane.data(pane.index(0), AssistantPaneModel::CanRetryRole).toBool());
    EXPECT_TRUE(pane.canClear());

    // Another note opens; the failed question is retried about the note it was asked about.
    pane.setFocus(std::nullopt);
    failWith.reset();
    pane.retry(pane.data(pane.index(0), AssistantPaneModel::ExchangeIdRole).toString());
    EXPECT_FALSE(pane.data(pane.index(0), AssistantPaneModel::CanRetryRole).toBool());
    clock.advance(std::chrono::seconds(10));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !pane.isAsking(); }));
    EXPECT_EQ(pane.data(pane.index(0), AssistantPaneModel::AnswerRole).toString(), QStringLiteral("Six."));
    EXPECT_EQ(library->lookupNote(trip.id)->exchanges.size(), 1);

    QList<QUuid> opened;
    pane.onOpen = [&](const Note& note) { opened.append(note.id); };
    const QVariantList sources = pane.data(pane.index(0), AssistantPaneModel::SourcesRole).toList();
    ASSERT_EQ(sources.size(), 1);
    pane.openSource(sources.first().toMap().value("noteId").toString());
    EXPECT_EQ(opened, QList<QUuid>{trip.id});

    // Clearing empties the pane but keeps what is stored on the note.
    pane.clearConversation();
    EXPECT_EQ(pane.rowCount(), 0);
    EXPECT_TRUE(pane.isEmpty());
    EXPECT_EQ(library->lookupNote(trip.id)->exchanges.size(), 1);
}
