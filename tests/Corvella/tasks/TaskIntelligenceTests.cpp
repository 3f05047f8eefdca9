#include "Corvella/tasks/TaskIntelligence.h"
#include "Corvella/tasks/TaskItem.h"
#include "tests/Corvella/server/FakeHttpSession.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QJsonObject>

using namespace corvella;
using Kind = TaskIntelligence::FailureKind;

namespace {

const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// The real server client over a scripted session: consent, errors and answers as the server gives them.
class TaskIntelligenceTest : public ::testing::Test {
protected:
    tessaline::ManualClock clock{now};
    std::shared_ptr<FakeHttpSession> session = std::make_shared<FakeHttpSession>();
    bool consent = true;
    std::unique_ptr<TaskIntelligence> intelligence;

    void SetUp() override {
        EnhancementClient client;
        client.session = session;
        client.clock = &clock;
        client.secret = QStringLiteral("k");
        client.baseURL = QUrl(QStringLiteral("https://api.example.test"));
        client.consent = [this](EnhancementClient::Purpose) { return consent; };
        intelligence = std::make_unique<TaskIntelligence>(client, clock);
    }
    void answer(const QString& text) {
        QJsonObject body{{u"text"_qs, text}};
        session->script.push_back(FakeHttpSession::status(200, QJsonDocument(body).toJson()));
    }
    QString sentMessage(size_t i = 0) const {
        return QJsonDocument::fromJson(session->requests.at(i).body).object().value(u"transcript"_qs).toString();
    }
    static Note note(const QString& title, const QString& body) {
        Note n;
        n.id = QUuid::createUuid();
        n.title = title;
        n.body = body;
        return n;
    }
};

}  // namespace

TEST(FocusAnswer, ReadsDecoratedHeadingsAndNumbers) {
    struct Case {
        const char* name;
        QString answer;
        CoachProposal expected;
    } cases[] = {
        {"plain",
         u"OUTCOME\nSend the pitch\nFROM\n3\nSACRIFICE\nNo inbox\nWHY\nIt is due.\nAna waits.\nALONGSIDE\n1\n2\n4\n5"_qs,
         {u"Send the pitch"_qs, u"No inbox"_qs, u"It is due. Ana waits."_qs, 3, {1, 2, 4}}},
        {"decorated, lines before any heading belong to the outcome",
         u"Draft the plan\n**Outcome:**\nsecond line\n## From:\n0\n7. the plan\n*Sacrifice*\n\n# why\n because \nalongside:\nnone\n2) quick one"_qs,
         {u"Draft the plan"_qs, QString(), u"because"_qs, 7, {2}}},
    };
    for (const Case& c : cases) {
        auto parsed = TaskIntelligence::parseFocusAnswer(c.answer);
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(*parsed, c.expected) << c.name;
    }
    EXPECT_EQ(TaskIntelligence::parseFocusAnswer(u"FROM\n2\nWHY\nno outcome given"_qs).error().kind, Kind::refused);
    EXPECT_EQ(TaskIntelligence::parseFocusAnswer(u"OUTCOME\n   \n"_qs).error().message(),
              u"Nothing came back. Try again."_qs);
}

TEST(NoteAnswer, ReadsOurLineFormat) {
    Space work{QUuid::createUuid(), u"Work"_qs};
    Space home{QUuid::createUuid(), u"Home"_qs};
    const QString answer =
        uR"(ROLE: reference
SPACE: work
TASK: Send Ana the budget for the offsite in March before the board meets next week
- BUCKET: waiting
- WAITING ON: Ana
- EFFORT: quick
- TODAY: yes
TASK: Call the venue
BUCKET: waiting
PROJECT:  Offsite
AREA: Work
DETAIL: ask about parking
TASK:
EFFORT: deep
stray line without a key
TASK: Book a room
BUCKET: done
EFFORT: huge
)"_qs;
    const auto reading = TaskIntelligence::parseNoteAnswer(answer, {home, work});
    EXPECT_EQ(reading.verdict.role, NoteRole::reference);
    EXPECT_EQ(reading.verdict.spaceID, work.id);
    ASSERT_EQ(reading.proposals.size(), 3);
    const ProposedTask& first = reading.proposals[0];
    EXPECT_EQ(
        first.title,
        TaskItem::clipTitle(u"Send Ana the budget for the offsite in March before the board meets next week"_qs, 58));
    EXPECT_TRUE(first.title.endsWith(QChar(0x2026)));
    EXPECT_EQ(first.bucket, TaskBucket::waiting);
    EXPECT_EQ(first.effort, TaskEffort::quick);
    EXPECT_TRUE(first.isForToday);
    EXPECT_TRUE(first.isAccepted);
    // Waiting on nobody: next.
    EXPECT_EQ(reading.proposals[1].bucket, TaskBucket::next);
    EXPECT_EQ(reading.proposals[1].project, u"Offsite"_qs);
    EXPECT_EQ(reading.proposals[1].description, u"ask about parking"_qs);
    EXPECT_EQ(reading.proposals[2].bucket, TaskBucket::next);
    EXPECT_EQ(reading.proposals[2].effort, std::nullopt);

    const auto taskOnly = TaskIntelligence::parseNoteAnswer(u"ROLE: taskOnly\nSPACE: Work\nTASK: x"_qs, {work});
    EXPECT_EQ(taskOnly.verdict.role, NoteRole::taskOnly);
    EXPECT_EQ(taskOnly.verdict.spaceID, std::nullopt);
    EXPECT_EQ(TaskIntelligence::parseNoteAnswer(u"ROLE: fleeting\nSPACE: Garden"_qs, {work}).verdict,
              (NoteVerdict{NoteRole::fleeting, std::nullopt}));
}

TEST(ProfileDraft, ReadsTheFourSections) {
    const auto draft = TaskIntelligence::parseProfileDraft(
        u"WHO YOU ARE:\nA designer\n**WHAT YOU DO**\nBuilds tools\nfor teams\nLONG-TERM GOALS\nTeach"_qs, now);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->whoYouAre, u"A designer"_qs);
    EXPECT_EQ(draft->whatYouDo, u"Builds tools\nfor teams"_qs);
    EXPECT_EQ(draft->shortTermGoals, QString());
    EXPECT_EQ(draft->longTermGoals, u"Teach"_qs);
    EXPECT_FALSE(TaskIntelligence::parseProfileDraft(u"Nothing useful here"_qs, now));
}

TEST_F(TaskIntelligenceTest, ProposingTheDay) {
    auto blank = intelligence->proposeFocus(u"  "_qs, true);
    EXPECT_EQ(testsupport::await(std::move(blank)).error().kind, Kind::nothingToWorkFrom);
    auto noWork = intelligence->proposeFocus(u"input"_qs, false);
    EXPECT_EQ(testsupport::await(std::move(noWork)).error().kind, Kind::profileEmpty);
    EXPECT_TRUE(session->requests.empty());

    answer(u"OUTCOME\nShip it\nFROM\n2"_qs);
    auto asked = intelligence->proposeFocus(u"# On their list\n1. [Next] a"_qs, true);
    const auto proposal = testsupport::await(std::move(asked));
    ASSERT_TRUE(proposal);
    EXPECT_EQ(proposal->outcome, u"Ship it"_qs);
    EXPECT_EQ(proposal->outcomeNumber, 2);
    EXPECT_EQ(sentMessage(), u"# On their list\n1. [Next] a"_qs);
}

TEST_F(TaskIntelligenceTest, RequestFailuresBecomeTheirMessages) {
    consent = false;
    auto refusedConsent = intelligence->proposeFocus(u"x"_qs, true);
    const auto consentFailure = testsupport::await(std::move(refusedConsent));
    EXPECT_EQ(consentFailure.error().kind, Kind::consentRequired);
    EXPECT_EQ(consentFailure.error().message(),
              u"Sending this is off. Turn it on in About, under What leaves this device."_qs);
    EXPECT_TRUE(session->requests.empty());  // nothing left the device
    consent = true;

    session->script.push_back(FakeHttpSession::failure(tessaline::HttpTransportError::failed));
    auto offline = intelligence->readNote(note(u"t"_qs, u"b"_qs), {}, {});
    EXPECT_EQ(testsupport::await(std::move(offline)).error().kind, Kind::offline);

    session->script.push_back(FakeHttpSession::status(500, "{}"));
    auto broken = intelligence->draftProfile(u"material"_qs);
    EXPECT_EQ(testsupport::await(std::move(broken)).error().kind, Kind::service);

    // Held past the time limit: timed out, and the request is cancelled.
    auto slow = intelligence->proposeFocus(u"x"_qs, true);
    ASSERT_TRUE(testsupport::spinUntil([&] { return session->held.size() == 1; }));
    clock.advance(TaskIntelligence::requestLimit);
    EXPECT_EQ(testsupport::await(std::move(slow)).error().kind, Kind::timedOut);
    EXPECT_TRUE(testsupport::spinUntil([&] { return session->held[0]->cancelled; }));
}

TEST_F(TaskIntelligenceTest, WithoutAServerTheMessageSaysSoRatherThanBlamingUs) {
    EnhancementClient client;
    client.clock = &clock;
    client.consent = [](EnhancementClient::Purpose) { return true; };
    TaskIntelligence serverless(client, clock);
    auto reading = serverless.readNote(note(u"t"_qs, u"Call Ana"_qs), {}, {});
    const auto failed = testsupport::await(std::move(reading));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, Kind::notConfigured);
    EXPECT_EQ(failed.error().message(), u"This copy of Corvella has no server to send this to."_qs);
}

TEST_F(TaskIntelligenceTest, ReadingANoteSendsItWithTheKnownAreasAndSpaces) {
    Space work{QUuid::createUuid(), u"Work"_qs};
    answer(u"ROLE: taskOnly\nTASK: Pay the invoice\nAREA: Money"_qs);
    auto reading =
        intelligence->readNote(note(u"Monday"_qs, u"Pay the invoice before Friday"_qs), {u"Money"_qs}, {work});
    const auto read = testsupport::await(std::move(reading));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->proposals.size(), 1);
    EXPECT_EQ(read->proposals[0].lifeArea, u"Money"_qs);
    EXPECT_TRUE(sentMessage().contains(u"Pay the invoice before Friday"_qs));
    EXPECT_TRUE(sentMessage().contains(u"# Spaces offered\nWork"_qs));

    auto empty = intelligence->readNote(note(u" "_qs, u""_qs), {}, {});
    EXPECT_EQ(testsupport::await(std::move(empty)).error().kind, Kind::nothingToWorkFrom);
    answer(u"  \n"_qs);
    auto blankAnswer = intelligence->readNote(note(u"t"_qs, u"b"_qs), {}, {});
    EXPECT_EQ(testsupport::await(std::move(blankAnswer)).error().kind, Kind::refused);
}

TEST_F(TaskIntelligenceTest, DraftingAProfile) {
    auto blank = intelligence->draftProfile(u" \n"_qs);
    EXPECT_EQ(testsupport::await(std::move(blank)).error().kind, Kind::profileEmpty);
    answer(u"no headings at all"_qs);
    auto useless = intelligence->draftProfile(u"notes"_qs);
    EXPECT_EQ(testsupport::await(std::move(useless)).error().kind, Kind::profileEmpty);
    answer(u"WHAT YOU DO\nRuns a bakery"_qs);
    auto drafted = intelligence->draftProfile(u"notes"_qs);
    EXPECT_EQ(testsupport::await(std::move(drafted))->whatYouDo, u"Runs a bakery"_qs);
}
