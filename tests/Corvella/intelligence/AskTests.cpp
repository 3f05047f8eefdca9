#include "Corvella/intelligence/AskContext.h"
#include "Corvella/intelligence/NoteIntelligence.h"
#include "Corvella/notes/LocalizedDates.h"
#include "Corvella/server/FakeHttpSession.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QJsonObject>

using namespace corvella;
using Failure = NoteIntelligence::Failure;
using Kind = Failure::Kind;
using testsupport::await;

namespace {

const QDateTime created(QDate(2026, 3, 4), QTime(14, 30), Qt::UTC);

QString recorded() {
    return QStringLiteral("Recorded ") + LocalizedDates::mediumDateShortTime(created);
}

Note makeNote(const QString& title, const QString& body) {
    Note n;
    n.title = title;
    n.body = body;
    n.createdAt = n.updatedAt = created;
    return n;
}

NoteChunk chunk(const Note& note, qint64 ordinal, const QString& text, bool summary = false) {
    return {note.id, note.title, note.createdAt, ordinal, summary, text};
}

// A language service that answers at once and keeps what it was sent.
struct Recorder {
    QStringList prompts, messages;
    QString answer = QStringLiteral("  The answer.  ");
    NoteIntelligence::Generate generate() {
        return [this](QString prompt, QString message, bool, NoteIntelligence::Purpose, int,
                      tessaline::CancellationToken) -> QCoro::Task<QString> {
            prompts.append(prompt);
            messages.append(message);
            co_return QString(answer);  // a copy: the promise moves from what it is given
        };
    }
};

NoteIntelligence::PassageSearch indexGiving(std::optional<QList<NoteChunk>> result) {
    return [result](QList<Note>, QString, qsizetype,
                    std::optional<qsizetype>) -> QCoro::Task<std::optional<QList<NoteChunk>>> {
        co_return std::optional<QList<NoteChunk>>(result);
    };
}

const QString answeringRules = QStringLiteral(
    " Answer their question using only what those notes say. If the answer is not in them, say so in one sentence "
    "rather than guessing. When the answer comes from a particular note, name that note's title in your answer so "
    "they can go and read it. Be brief: a couple of sentences unless the question needs more. Return only what was "
    "asked for, with no preamble, no sign-off and no quotation marks around the whole answer.");

}  // namespace

TEST(NoteFailureTest, MessagesAndEquality) {
    EXPECT_EQ(Failure::of(Kind::consentRequired).message(),
              QStringLiteral("Sending this is off. Turn it on in About, under What leaves this device."));
    EXPECT_EQ((Failure{Kind::service, QStringLiteral("HTTP 500")}).message(),
              QStringLiteral("Something went wrong on our side. Try again in a moment."));
    EXPECT_EQ((Failure{Kind::service, "a"}), (Failure{Kind::service, "a"}));
    EXPECT_NE((Failure{Kind::service, "a"}), (Failure{Kind::service, "b"}));
    EXPECT_EQ(Failure::of(Kind::offline), Failure::of(Kind::offline));
    EXPECT_NE(Failure::of(Kind::offline), Failure::of(Kind::timedOut));
}

TEST(AskTextsTest, InstructionPerScope) {
    EXPECT_EQ(askInstruction(AskScope::wholeNote),
              QStringLiteral("You are given one of the user's own notes, in full.") + answeringRules);
    EXPECT_EQ(
        askInstruction(AskScope::noteExtracts),
        QStringLiteral("You are given extracts from one of the user's own notes, chosen for this question because "
                       "the note is too long to show in full. A line reading [...] is where text was left out, so "
                       "treat the note as continuing past what you can see rather than as ending there.") +
            answeringRules);
    EXPECT_EQ(askInstruction(AskScope::severalNotes),
              QStringLiteral("You are given passages from several of the user's own notes, each under a heading giving "
                             "its title and date. The passages are extracts chosen for this question, not whole notes: "
                             "a line reading [...] is where text was left out, so treat a note as continuing past what "
                             "you can see rather than as ending there.") +
                  answeringRules);
}

TEST(AskTextsTest, NoteContextHoldsEverySectionAndTheCapturedText) {
    Note note = makeNote(QStringLiteral("Trip"), QStringLiteral("  Pack light.  "));
    note.summary =
        NoteSummary{std::nullopt, QStringLiteral("Overview."), {QStringLiteral("Point")}, {}, created, std::nullopt};
    note.transcript = {NoteSegment{}, NoteSegment{}};
    note.transcript[0].text = QStringLiteral("We leave");
    note.transcript[1].text = QStringLiteral("at six.");
    NoteSource source;
    source.kind = NoteSourceKind::browser;
    source.extractedText = QStringLiteral("Page text.");
    note.source = source;
    EXPECT_EQ(noteContext(note), QStringLiteral("# Trip\n\n") + recorded() +
                                     QStringLiteral("\n\n## Summary\nOverview.\n- Point\n\n## Written by the user\n"
                                                    "Pack light.\n\n## What was said\nWe leave at six.\n\n"
                                                    "## What was captured\nPage text."));
    EXPECT_EQ(noteContext(makeNote(QString(), QString())), QStringLiteral("# \n\n") + recorded());
}

TEST(AskTextsTest, PassageBlockMarksGaps) {
    const Note n = makeNote(QStringLiteral("Long"), QString());
    EXPECT_EQ(passageBlock({}), QString());
    EXPECT_EQ(passageBlock({chunk(n, 0, QStringLiteral("Sum."), true), chunk(n, 2, QStringLiteral("Two")),
                            chunk(n, 3, QStringLiteral("Three")), chunk(n, 7, QStringLiteral("Seven"))}),
              QStringLiteral("# Long\n\n") + recorded() +
                  QStringLiteral("\n\n## Summary\nSum.\n\n## Excerpts\nTwo\n\nThree\n\n[...]\n\nSeven"));
}

TEST(AskTextsTest, PassageContextMergesSkipsAndHonoursBothBudgets) {
    const Note a = makeNote(QStringLiteral("A"), QString());
    const Note b = makeNote(QStringLiteral("B"), QString());
    const QString question = QStringLiteral("Why?");
    const QString blockA = passageBlock({chunk(a, 1, QStringLiteral("a1")), chunk(a, 4, QStringLiteral("a4"))});
    const QString blockB = passageBlock({chunk(b, 0, QStringLiteral("b0"))});
    // A later chunk joins its note's block, which keeps its place; the separator costs two.
    const qsizetype exact = graphemeCount(blockA) + 2 + graphemeCount(blockB) + 200 + graphemeCount(question);
    const QList<NoteChunk> ranked = {chunk(a, 4, QStringLiteral("a4")), chunk(b, 0, QStringLiteral("b0")),
                                     chunk(a, 1, QStringLiteral("a1"))};
    PassageContext fitted = passageContext(ranked, question, {exact, 40000});
    EXPECT_EQ(fitted.text, blockA + QStringLiteral("\n\n") + blockB);
    EXPECT_EQ(fitted.noteIDs, (QList<QUuid>{a.id, b.id}));
    // One character less: the last chunk no longer fits and is skipped.
    PassageContext tight = passageContext(ranked, question, {exact - 1, 40000});
    EXPECT_EQ(tight.noteIDs, (QList<QUuid>{a.id, b.id}));
    EXPECT_FALSE(tight.text.contains(QStringLiteral("a1")));
    // A chunk too long is skipped and a shorter one after it still taken.
    const QList<NoteChunk> longFirst = {chunk(a, 0, QString(u'x').repeated(500)), chunk(b, 0, QStringLiteral("b0"))};
    EXPECT_EQ(passageContext(longFirst, question, {400, 40000}).noteIDs, QList<QUuid>{b.id});
    // Emoji are one character but two UTF-16 units: the client's unit cut counts too.
    const QList<NoteChunk> emoji = {chunk(a, 0, QStringLiteral("\U0001F600").repeated(300))};
    EXPECT_FALSE(passageContext(emoji, question, {1000, 1000}).text.isEmpty());
    EXPECT_TRUE(passageContext(emoji, question, {1000, 700}).text.isEmpty());
    // No room at all.
    EXPECT_TRUE(passageContext(ranked, QString(u'q').repeated(35800), {}).noteIDs.isEmpty());
}

TEST(AskAboutNoteTest, WholeNoteUpToTheRoomThenExtracts) {
    tessaline::ManualClock clock;
    Recorder service;
    NoteIntelligence intelligence(service.generate(), {}, clock, indexGiving(std::nullopt));
    const QString question = QStringLiteral("When do we leave?");
    Note note = makeNote(QStringLiteral("Trip"), QString());
    const qsizetype frame = graphemeCount(noteContext(note) + QStringLiteral("\n\n## Written by the user\n"));
    const qsizetype room = 35800 - graphemeCount(question);
    note.body = QStringLiteral("We leave at six. ") + QString(u'w').repeated(room - frame - 17);
    ASSERT_EQ(graphemeCount(noteContext(note)), room);

    auto answer = await(intelligence.askAboutNote(question, note));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, QStringLiteral("The answer."));
    EXPECT_TRUE(
        service.prompts.last().startsWith(QStringLiteral("You are given one of the user's own notes, in full.")));
    EXPECT_EQ(service.messages.last(), noteContext(note) + QStringLiteral("\n\n---\n\nQuestion: ") + question);

    note.body += u'w';
    const auto extracted = await(intelligence.askAboutNote(question, note));
    ASSERT_TRUE(extracted.has_value());
    EXPECT_TRUE(service.prompts.last().startsWith(QStringLiteral("You are given extracts")));
    EXPECT_TRUE(service.messages.last().endsWith(QStringLiteral("\n\n---\n\nQuestion: ") + question));

    // Within the characters but over the client's UTF-16 cut: extracts, so the question is not cut off.
    note.body = QStringLiteral("\U0001F600").repeated(20000);
    ASSERT_TRUE(await(intelligence.askAboutNote(question, note)).has_value());
    EXPECT_TRUE(service.prompts.last().startsWith(QStringLiteral("You are given extracts")));
    EXPECT_LE(service.messages.last().size(), 40000);

    const qsizetype sent = service.messages.size();
    EXPECT_EQ(
        await(intelligence.askAboutNote(question, makeNote(QStringLiteral("Empty"), QStringLiteral("  ")))).error(),
        Failure::of(Kind::nothingToWorkFrom));
    EXPECT_EQ(await(intelligence.askAboutNote(QString(u'q').repeated(35800), makeNote("A", "text"))).error(),
              Failure::of(Kind::nothingToWorkFrom));
    EXPECT_EQ(service.messages.size(), sent);
    service.answer = QStringLiteral(" \n ");
    EXPECT_EQ(await(intelligence.askAboutNote(question, makeNote("A", "text"))).error(), Failure::of(Kind::refused));
}

TEST(AskAcrossNotesTest, FallsBackWhenTheIndexFailsAndNamesItsSources) {
    tessaline::ManualClock clock;
    Recorder service;
    const QList<Note> notes = {makeNote(QStringLiteral("Garden"), QStringLiteral("Tomatoes need sun.")),
                               makeNote(QStringLiteral("River"), QStringLiteral("Boats on the river.")),
                               makeNote(QStringLiteral("Sun"), QStringLiteral("The sun rose; tomatoes again."))};
    NoteIntelligence fallback(service.generate(), {}, clock, indexGiving(std::nullopt));
    const auto answer = await(fallback.askAcrossNotes(QStringLiteral("tomatoes"), notes));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->text, QStringLiteral("The answer."));
    QStringList titles;
    for (const Note& n : answer->sources) titles.append(n.title);
    const PassageContext expected =
        passageContext(chooseChunksForQuestion(notes, QStringLiteral("tomatoes"), 60, 8), QStringLiteral("tomatoes"));
    EXPECT_EQ(service.messages.last(), expected.text + QStringLiteral("\n\n---\n\nQuestion: tomatoes"));
    EXPECT_EQ(titles.size(), expected.noteIDs.size());
    EXPECT_FALSE(titles.contains(QStringLiteral("River")));
    EXPECT_TRUE(service.prompts.last().startsWith(QStringLiteral("You are given passages from several")));

    // An empty list from the index is an answer, not a failure of the index: nothing to work from.
    NoteIntelligence empty(service.generate(), {}, clock, indexGiving(QList<NoteChunk>{}));
    EXPECT_EQ(await(empty.askAcrossNotes(QStringLiteral("tomatoes"), notes)).error(),
              Failure::of(Kind::nothingToWorkFrom));
}

namespace {

struct ClientFixture {
    std::shared_ptr<FakeHttpSession> session = std::make_shared<FakeHttpSession>();
    tessaline::ManualClock clock;
    bool askAllowed = true;
    EnhancementClient client;
    ClientFixture() {
        client.session = session;
        client.clock = &clock;
        client.secret = QStringLiteral("key");
        client.baseURL = QUrl(QStringLiteral("https://api.example.test"));
        client.deviceIDProvider = [] { return QStringLiteral("0123456789abcdef0123456789abcdef"); };
        client.consent = [this](EnhancementClient::Purpose) { return askAllowed; };
    }
};

}  // namespace

TEST(NoteRequestTest, TimeLimitConsentEmptyAnswersAndServerErrors) {
    ClientFixture f;
    NoteIntelligence intelligence(f.client, {}, f.clock, indexGiving(std::nullopt));
    const Note note = makeNote(QStringLiteral("A"), QStringLiteral("text"));

    // Held past 120 seconds: timed out, and the late answer is dropped.
    auto pending = intelligence.askAboutNote(QStringLiteral("q"), note);
    ASSERT_TRUE(testsupport::spinUntil([&] { return f.session->held.size() == 1; }));
    f.clock.advance(std::chrono::seconds(119));
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.session->held[0]->cancelled);
    f.clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(await(std::move(pending)).error(), Failure::of(Kind::timedOut));
    EXPECT_TRUE(f.session->held[0]->cancelled);

    const QJsonObject sent = QJsonDocument::fromJson(f.session->requests.at(0).body).object();
    EXPECT_EQ(sent.value(QStringLiteral("model")).toString(), QStringLiteral("deep"));
    EXPECT_EQ(sent.value(QStringLiteral("maxTokens")).toInt(), 2048);

    f.session->script.push_back(FakeHttpSession::status(200, R"({"text":"  \n "})"));
    EXPECT_EQ(await(intelligence.askAboutNote(QStringLiteral("q"), note)).error(), Failure::of(Kind::refused));

    f.session->script.push_back(FakeHttpSession::status(500, "boom"));
    const auto failed = await(intelligence.askAboutNote(QStringLiteral("q"), note));
    EXPECT_EQ(failed.error().kind, Kind::service);
    EXPECT_FALSE(failed.error().text.isEmpty());

    f.askAllowed = false;
    const size_t before = f.session->requests.size();
    EXPECT_EQ(await(intelligence.askAboutNote(QStringLiteral("q"), note)).error(), Failure::of(Kind::consentRequired));
    EXPECT_EQ(f.session->requests.size(), before);

    // Allowed, but this copy has no server: the answer says so instead of blaming the service.
    f.askAllowed = true;
    f.client.baseURL.reset();
    NoteIntelligence serverless(f.client, {}, f.clock, indexGiving(std::nullopt));
    const auto unsent = await(serverless.askAboutNote(QStringLiteral("q"), note));
    EXPECT_EQ(unsent.error(), Failure::of(Kind::notConfigured));
    EXPECT_EQ(unsent.error().message(), QStringLiteral("This copy of Corvella has no server to send this to."));
    EXPECT_EQ(f.session->requests.size(), before);
}
