#include "Corvella/intelligence/IdeaRequests.h"
#include "Corvella/intelligence/NoteIntelligence.h"
#include "Corvella/intelligence/RepurposeTexts.h"
#include "Corvella/notes/LocalizedDates.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;
using Failure = NoteIntelligence::Failure;
using Kind = Failure::Kind;
using testsupport::await;

namespace {

const QString ideaNoteText = QStringLiteral(
    "Small teams ship faster because every extra person adds a conversation. We keep the design system in one place "
    "so screens never drift apart. Also buy milk.");

Idea keptIdea(const QString& sentence) {
    return Idea{QUuid::createUuid(), sentence, std::nullopt, {}};
}

QString item(const QString& sentence, const QString& extra = {}) {
    return QStringLiteral("{\"sentence\": \"%1\", \"quotes\": [\"every extra person adds a conversation\"]%2}")
        .arg(sentence, extra);
}

}  // namespace

TEST(IdeaAnswers, ReadsLooseJsonItemByItem) {
    const QUuid shown = QUuid::createUuid();
    const QString fenced =
        QStringLiteral("Here you go:\n```json\n[") + item("Small teams ship faster") +
        QStringLiteral(", {\"kind\": \"InStRuCtIoN\", \"sentence\": \"Use tabs\"}, ") +
        item("Small  teams ship faster!", ",\"kind\":\"belief\"") + QStringLiteral(", ") + item(QString(281, u'x')) +
        QStringLiteral(", ") + item(QString(280, u'y')) +
        QStringLiteral(", {\"sentence\": \"Unfounded\", \"quotes\": [\"not in the note at all\"]}, ") +
        item("Conversations cost time", ",\"sameAs\":\" " + QUuid::createUuid().toString(QUuid::WithoutBraces) + "\"") +
        QStringLiteral(", ") + item("One more past the limit") + QStringLiteral("]\n```");
    const auto proposals = parseIdeaProposals(fenced, ideaNoteText, {shown});
    ASSERT_TRUE(proposals);
    ASSERT_EQ(proposals->size(), 3);
    EXPECT_EQ((*proposals)[0].sentence, QStringLiteral("Small teams ship faster"));
    EXPECT_EQ((*proposals)[0].quotes, QStringList{"every extra person adds a conversation"});
    EXPECT_EQ((*proposals)[1].sentence, QString(280, u'y'));
    // An idea that was not shown with the note cannot be named.
    EXPECT_EQ((*proposals)[2].sentence, QStringLiteral("Conversations cost time"));
    EXPECT_FALSE((*proposals)[2].sameAs);

    const QString single = QStringLiteral(
                               "{\"sentence\": \"Design lives in one place\", \"quote\": \"design system in "
                               "one place\", \"sameAs\": \"") +
                           shown.toString(QUuid::WithoutBraces).toLower() +
                           QStringLiteral("\", \"title\": \"One design system for every screen we build.\"}");
    const auto one = parseIdeaProposals(single, ideaNoteText, {shown});
    ASSERT_EQ(one->size(), 1);
    EXPECT_EQ(one->first().sameAs, shown);
    EXPECT_EQ(one->first().title, QStringLiteral("One design system for every screen"));

    const auto wrapped =
        parseIdeaProposals(QStringLiteral("{\"ideas\": [") + item("Small teams ship faster") + "]}", ideaNoteText, {});
    EXPECT_EQ(wrapped->size(), 1);
    EXPECT_EQ(parseIdeaProposals(QStringLiteral("[]"), ideaNoteText, {}), QList<IdeaProposal>{});
    EXPECT_FALSE(parseIdeaProposals(QStringLiteral("No ideas here."), ideaNoteText, {}));
    EXPECT_FALSE(parseIdeaProposals(QStringLiteral("[{\"sentence\": }]"), ideaNoteText, {}));
}

TEST(IdeaAnswers, TitlesAndGroupsKeepOnlyWhatWasSent) {
    const Idea a = keptIdea("A"), b = keptIdea("B"), c = keptIdea("C");
    const QString answer =
        QStringLiteral(
            "Sure! {\" %1 \": \"Teams stay small.\", \"%2\": \"Supercalifragilisticexpialidocious\", "
            "\"%3\": \"Not sent\", \"%4\": 7}")
            .arg(a.id.toString(QUuid::WithoutBraces).toLower(), b.id.toString(QUuid::WithoutBraces),
                 QUuid::createUuid().toString(QUuid::WithoutBraces), c.id.toString());
    const auto titles = parseIdeaTitles(answer, {a.id, b.id, c.id});
    ASSERT_TRUE(titles);
    EXPECT_EQ(titles->size(), 2);
    EXPECT_EQ(titles->value(a.id), QStringLiteral("Teams stay small"));
    EXPECT_EQ(titles->value(b.id), QStringLiteral("Supercalifragilistic"));
    EXPECT_FALSE(parseIdeaTitles(QStringLiteral("[1]"), {a.id}));

    const QList<Idea> listed{a, b, c};
    struct Case {
        const char* answer;
        QList<QList<QUuid>> groups;
    };
    const Case cases[] = {
        {"[[1,2],[2,3]]", {{a.id, b.id}}},
        {"[[1],[1,2]]", {}},
        {"[[0,-1,4,2,3]]", {{b.id, c.id}}},
        {"Groups: [[3, 1]] done", {{c.id, a.id}}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseIdeaGroups(QString::fromUtf8(c.answer), listed), c.groups) << c.answer;
    EXPECT_FALSE(parseIdeaGroups(QStringLiteral("{}"), listed));
}

TEST(IdeaTexts, InputsWithinTheirBudgets) {
    Note note;
    note.title = QStringLiteral("Team size");
    note.body = QString(200, u'n');
    note.createdAt = note.updatedAt = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
    const Idea kept = keptIdea("Small teams ship faster");
    const QString whole = ideaProposalInput(note, {kept});
    EXPECT_EQ(whole, noteContext(note) + QStringLiteral("\n\n---\n\n# Ideas already kept\nid: ") +
                         kept.id.toString(QUuid::WithoutBraces).toUpper() +
                         QStringLiteral("\nSmall teams ship faster"));
    const QString cut = ideaProposalInput(note, {}, 150);
    EXPECT_TRUE(cut.startsWith(
        QStringLiteral("# Team size\n\n## The note's own words (the start; the note continues past the end)\nnnn")));
    EXPECT_TRUE(cut.endsWith(QStringLiteral("\n\n---\n\n# Ideas already kept\nNone yet.")));
    EXPECT_LE(graphemeCount(cut), 150);

    const IdeaGroupingInput grouping = ideaGroupingInput({keptIdea("One"), keptIdea("Two"), keptIdea("Three")}, 14);
    EXPECT_EQ(grouping.text, QStringLiteral("1. One\n2. Two"));
    EXPECT_EQ(grouping.listed.size(), 2);
    EXPECT_TRUE(ideaGroupingInput({keptIdea(QString(36000, u'z')), keptIdea("Two")}).listed.isEmpty());

    Idea idea = keptIdea("Small teams ship faster");
    const QUuid older = QUuid::createUuid(), newer = QUuid::createUuid();
    const QDateTime early(QDate(2025, 4, 1), QTime(8, 0), Qt::UTC), late(QDate(2026, 4, 1), QTime(8, 0), Qt::UTC);
    idea.sources = {{newer, QStringLiteral("Retro"), late, QStringLiteral("first quote")},
                    {older, QStringLiteral("Kickoff"), early, QStringLiteral("second quote")},
                    {newer, QStringLiteral("Retro"), late, QStringLiteral("third quote")}};
    const QString yMMMd = QStringLiteral("yMMMd");
    EXPECT_EQ(ideaEvidenceInput(idea),
              QStringLiteral("# The idea\nSmall teams ship faster\n\n# Where they said it\n\n## Kickoff, ") +
                  LocalizedDates::withSkeleton(early, yMMMd) + QStringLiteral("\n> second quote\n\n## Retro, ") +
                  LocalizedDates::withSkeleton(late, yMMMd) + QStringLiteral("\n> first quote\n\n> third quote"));
}

TEST(IdeaRequestsTest, SendsWithTheirSettingsAndRefusesUnreadableAnswers) {
    tessaline::ManualClock clock;
    QString answer = QStringLiteral("[") + item("Small teams ship faster") + u']';
    QStringList prompts;
    QList<bool> depths;
    NoteIntelligence ni(
        [&](QString prompt, QString, bool deep, NoteIntelligence::Purpose, int,
            tessaline::CancellationToken) -> QCoro::Task<QString> {
            prompts.append(prompt);
            depths.append(deep);
            co_return QString(answer);
        },
        {}, clock, {});
    Note note;
    note.body = ideaNoteText;
    EXPECT_EQ(await(ni.proposeIdeas(note, {}))->size(), 1);
    EXPECT_EQ(prompts.last(), ideaProposalInstruction());
    answer = QStringLiteral("I found nothing worth keeping.");
    EXPECT_EQ(await(ni.proposeIdeas(note, {})).error(), Failure::of(Kind::refused));
    EXPECT_EQ(await(ni.proposeIdeas(Note{}, {})).error(), Failure::of(Kind::nothingToWorkFrom));
    EXPECT_EQ(await(ni.nameIdeas({})).error(), Failure::of(Kind::nothingToWorkFrom));
    EXPECT_EQ(await(ni.groupIdeas({keptIdea("Only one")})).error(), Failure::of(Kind::nothingToWorkFrom));
    const Idea first = keptIdea("Small teams ship faster"), second = keptIdea("Teams ship faster when small");
    answer = QStringLiteral("[[2, 1]]");
    EXPECT_EQ(await(ni.groupIdeas({first, second})), (QList<QList<QUuid>>{{second.id, first.id}}));
    EXPECT_EQ(prompts.last(), ideaGroupingInstruction());

    const qsizetype before = prompts.size();
    EXPECT_EQ(await(ni.writeFromIdea(keptIdea("  "), RepurposeTarget::article)).error(),
              Failure::of(Kind::nothingToWorkFrom));
    EXPECT_EQ(prompts.size(), before);
    answer = QStringLiteral(" A post. ");
    EXPECT_EQ(await(ni.writeFromIdea(keptIdea("Small teams ship faster"), RepurposeTarget::socialPost)),
              QStringLiteral("A post."));
    EXPECT_EQ(prompts.last(), ideaEvidenceLead + repurposeInstruction(RepurposeTarget::socialPost));
    EXPECT_FALSE(depths.last());
}
