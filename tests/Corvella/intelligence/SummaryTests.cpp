#include "Corvella/intelligence/NoteIntelligence.h"
#include "Corvella/intelligence/SummaryTexts.h"
#include "Corvella/notes/NoteSource.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;
using Failure = NoteIntelligence::Failure;
using Kind = Failure::Kind;
using testsupport::await;

namespace {

const QDateTime summaryTestCreated(QDate(2026, 3, 4), QTime(14, 30), Qt::UTC);

Note summaryNote(const QString& body, NoteKind kind = NoteKind::memo) {
    Note n;
    n.kind = kind;
    n.title = QStringLiteral("Memo");
    n.body = body;
    n.createdAt = n.updatedAt = summaryTestCreated;
    return n;
}

QString wordsText(int count) {
    QStringList words;
    for (int i = 0; i < count; ++i) words.append(QStringLiteral("word%1").arg(i));
    return words.join(u' ');
}

Space space(const QString& name) {
    Space s;
    s.id = QUuid::createUuid();
    s.name = name;
    return s;
}

// A language service that keeps every request and answers from a queue (the last answer repeats).
struct SummaryService {
    struct Sent {
        QString prompt, message;
        bool deep;
        NoteIntelligence::Purpose purpose;
        int maxTokens;
    };
    QList<Sent> sent;
    QStringList answers{QStringLiteral("An answer.")};
    std::optional<EnhancementClient::ErrorKind> failAt;  // thrown on the request numbered `failIndex`
    qsizetype failIndex = 0;
    NoteIntelligence::Generate generate() {
        return [this](QString prompt, QString message, bool deep, NoteIntelligence::Purpose purpose, int maxTokens,
                      tessaline::CancellationToken) -> QCoro::Task<QString> {
            const qsizetype index = sent.size();
            sent.append({prompt, message, deep, purpose, maxTokens});
            if (failAt && index == failIndex) throw EnhancementClient::ClientError(*failAt);
            co_return QString(answers.value(index, answers.last()));
        };
    }
};

struct Intelligence {
    tessaline::ManualClock clock{summaryTestCreated};
    SummaryService service;
    bool organising = true;
    NoteIntelligence make() {
        NoteIntelligence ni(service.generate(), {}, clock, {});
        ni.setOrganisationSetting([this] { return organising; });
        return ni;
    }
};

}  // namespace

TEST(SummaryTexts, SplitsWithinBothLimitsAtLinesAndSentenceEnds) {
    const QString exact(36000, u'a');
    EXPECT_EQ(splitForSummary(exact, 36000), QStringList{exact});
    EXPECT_TRUE(splitForSummary(QString(), 36000).isEmpty());

    const QString over = QString(20000, u'b') + u'\n' + QString(16000, u'c');
    const QStringList overParts = splitForSummary(over, 36000);
    ASSERT_GE(overParts.size(), 2);
    for (const QString& part : overParts) EXPECT_LE(graphemeCount(part), 36000);
    EXPECT_EQ(overParts.join(u'\n'), over);

    const QString flat(40000, u'd');
    EXPECT_EQ(splitLongLine(flat, 36000), (QStringList{QString(36000, u'd'), QString(4000, u'd')}));
    const QString stopped = QString(19999, u'e') + u'.' + QString(20000, u'f');
    const QStringList pieces = splitLongLine(stopped, 36000);
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0].size(), 20000);
    EXPECT_TRUE(pieces[0].endsWith(u'.'));
    // Below half a part a sentence end does not close the piece.
    EXPECT_EQ(splitLongLine(QStringLiteral("ab.cdefgh"), 8), (QStringList{QStringLiteral("ab.cdefg"), "h"}));

    // Characters outside the basic plane take two UTF-16 units: the client's other cut still holds.
    QString wide;
    for (int i = 0; i < 30000; ++i) wide += QStringLiteral("\U0001F600");
    const QStringList wideParts = splitForSummary(wide, 36000);
    ASSERT_GE(wideParts.size(), 2);
    for (const QString& part : wideParts) EXPECT_LE(part.size(), 40000);
    EXPECT_EQ(wideParts.join(QString()), wide);
    EXPECT_EQ(leadingWithin(wide, {36000, 40000}).size(), 40000);
}

TEST(SummaryTexts, InstructionTexts) {
    const QString names = QStringLiteral("Spell these names exactly so, however the words spell them: Corvella.");
    const QString rule = QStringLiteral(
        "Return only what was asked for, with no preamble, no sign-off and no quotation marks around the whole "
        "answer.");
    EXPECT_EQ(fixedNamesSentence(), names);
    EXPECT_EQ(
        summaryInstruction(NoteKind::meeting),
        QStringLiteral(
            "You are given a recording of a conversation. Summarise it under exactly these four headings, each on its "
            "own line, in this order:\n\nTITLE\nOne line naming the specific subject, under 68 characters, no "
            "quotation marks, no trailing punctuation.\n\nOVERVIEW\nTwo to four sentences saying what this was about "
            "and what came of it.\n\nKEY POINTS\nBetween three and six lines, each starting with \"- \", covering the "
            "points worth remembering. Leave this heading with nothing under it if there are none.\n\nACTIONS\nOne "
            "line per thing somebody agreed to do, each starting with \"- \" and naming who, if the recording says "
            "who. Leave this heading with nothing under it if nobody agreed to anything.\n\n\nWork only from what is "
            "here. Do not invent names, numbers, decisions or outcomes. Write in the same language the words are "
            "in. ") +
            names + u' ' + rule);
    const QString memo = summaryInstruction(NoteKind::memo);
    EXPECT_TRUE(memo.startsWith(QStringLiteral("You are given a memo the user recorded for themselves. ")));
    EXPECT_TRUE(memo.contains(QStringLiteral(
        "and never write \"None\" or a word like it.\n\nThe memo is the user's own, in their own voice, and they are "
        "the only person in it.")));
    EXPECT_TRUE(memo.contains(QStringLiteral("use the first person where it does not.\nWork only from what is here.")));
    EXPECT_EQ(mergeInstruction(NoteKind::meeting),
              QStringLiteral("You are given several summaries of consecutive parts of one conversation, in order. "
                             "Combine them into a single summary under exactly these four headings, each on its own "
                             "line, in this order:\n\nTITLE\nOVERVIEW\nKEY POINTS\nACTIONS\n\nMerge points that "
                             "repeat, keep the order things happened in, and do not add anything that is not in the "
                             "parts you were given.  ") +
                  names + u' ' + rule);
    EXPECT_EQ(titleInstruction(NoteKind::memo),
              QStringLiteral("You are given a note somebody wrote or dictated to themselves. Write a short title for "
                             "it: plain text, no quotation marks, no trailing punctuation, under 68 characters. Name "
                             "the specific subject rather than the kind of note it is. Write in the same language the "
                             "words are in. ") +
                  names + u' ' + rule);
    EXPECT_EQ(spaceSection({}), QString());
    EXPECT_EQ(spaceSection({space("Work"), space("Home")}),
              QStringLiteral("\n\nAfter those, add one more heading on its own line:\n\nSPACE\nThe one name from this "
                             "list that this belongs to, copied exactly, or None when no name clearly fits:\n- Work\n- "
                             "Home"));
    QList<Space> many;
    for (int i = 0; i < 100; ++i) many.append(space(QString(30, u'x')));
    // 36 whole lines of 33 characters, then the start of the next.
    EXPECT_TRUE(spaceSection(many).endsWith(QStringLiteral("x\n- ") + QString(10, u'x')));
}

TEST(SummaryTexts, ReadsAnswersUnderDecoratedHeadings) {
    const QList<Space> offered{space("Work"), space("None of these")};
    const QDateTime at = summaryTestCreated;
    const NoteSummary s = parseSummary(QStringLiteral("Lead-in text.\n**Title:**\n\"Budget review.\"\n"
                                                      "## overview\n  First.  \n\nSecond.\nKEY POINTS: and more\n"
                                                      "Key Points\n- one\n• two\n-\nActions:\n– call Ann\n"
                                                      "SPACE\n\"work\".\n- Home"),
                                       offered, at);
    EXPECT_EQ(s.title, QStringLiteral("Budget review"));
    // A heading with more text on its line is content of the section it falls in.
    EXPECT_EQ(s.overview, QStringLiteral("Lead-in text. First. Second. KEY POINTS: and more"));
    EXPECT_EQ(s.keyPoints, (QStringList{"one", "two", "-"}));
    EXPECT_EQ(s.actions, QStringList{"call Ann"});
    EXPECT_EQ(s.spaceID, offered[0].id);
    EXPECT_EQ(s.generatedAt, at);

    const NoteSummary plain = parseSummary(QStringLiteral("Just prose.\nMore prose."), offered, at);
    EXPECT_EQ(plain.overview, QStringLiteral("Just prose. More prose."));
    EXPECT_FALSE(plain.title);
    EXPECT_TRUE(plain.keyPoints.isEmpty() && plain.actions.isEmpty() && !plain.spaceID);

    // Without offered Spaces a SPACE heading is ordinary text.
    const NoteSummary unoffered = parseSummary(QStringLiteral("ACTIONS\n- go\nSPACE\n- Work"), {}, at);
    EXPECT_EQ(unoffered.actions, (QStringList{"go", "SPACE", "Work"}));
    EXPECT_FALSE(unoffered.spaceID);
    EXPECT_FALSE(parseSummary(QStringLiteral("SPACE\nNone"), offered, at).spaceID);
    const QList<Space> named{space("None")};
    EXPECT_EQ(parseSummary(QStringLiteral("SPACE\nNone."), named, at).spaceID, named[0].id);
}

TEST(SummaryTexts, CleansAndCutsTitles) {
    EXPECT_EQ(cleanTitle(QStringLiteral("  \u201CQuarterly plan.\u201D "), 68), QStringLiteral("Quarterly plan"));
    // Each mark in turn: the single quotes go, the double quotes inside them stay.
    EXPECT_EQ(cleanTitle(QStringLiteral("'\"Mixed\"'"), 68), QStringLiteral("\"Mixed\""));
    const QString spaced = QStringLiteral(
        "Alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi "
        "omicron pi rho");
    ASSERT_GT(spaced.size(), 68);
    const QString cut = cleanTitle(spaced, 68);
    EXPECT_EQ(cut, QStringLiteral("Alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu\u2026"));
    EXPECT_EQ(cleanTitle(QString(90, u'z'), 68), QString(68, u'z') + QChar(0x2026));
    // The only space lies before the middle: the cut stays at the limit.
    EXPECT_EQ(cleanTitle(QStringLiteral("ab ") + QString(87, u'y'), 68),
              QStringLiteral("ab ") + QString(65, u'y') + QChar(0x2026));
}

TEST(SummaryTexts, RefusalsMatchWholeWordsAndGradeTheirSignal) {
    struct Case {
        const char* text;
        RefusalSignal signal;
    };
    const Case cases[] = {
        {"Sorry, there is nothing here.", RefusalSignal::strong},
        {"SORRY", RefusalSignal::strong},
        {"I\u2019m not able to summarise that.", RefusalSignal::strong},
        {"Could you share the memo?", RefusalSignal::strong},
        {"This looks like a bare link.", RefusalSignal::strong},
        {"Send me a memo to summarize.", RefusalSignal::strong},
        {"Please paste the text.", RefusalSignal::weak},
        {"There is no memo here.", RefusalSignal::weak},
        {"I see nothing in this conversation.", RefusalSignal::weak},
        {"This conversation covered the budget and the hiring plan.", RefusalSignal::none},
        {"They had no memory of the call.", RefusalSignal::none},
        {"Buy toothpaste and soap.", RefusalSignal::none},
        {"Sorrento trip planned for May.", RefusalSignal::none},
        {"Planned the sprint; Ann is sorry she missed it.", RefusalSignal::none},
        {"   ", RefusalSignal::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusalSignal(QString::fromUtf8(c.text)), c.signal) << c.text;
        EXPECT_EQ(looksLikeRefusal(QString::fromUtf8(c.text)), c.signal != RefusalSignal::none) << c.text;
    }
}

TEST(SummaryTexts, TitleRepeatsTextOnlyForPlaceholders) {
    Note n = summaryNote(QStringLiteral("Call the plumber about the leak under the sink tomorrow"));
    n.title = QStringLiteral("Call the plumber about\u2026");
    EXPECT_TRUE(titleRepeatsText(n, n.body));
    n.title = QStringLiteral("Plumbing");
    EXPECT_FALSE(titleRepeatsText(n, n.body));
    n.title = QString();
    EXPECT_FALSE(titleRepeatsText(n, n.body));
}

TEST(NoteSummarize, WordFloorLinksAndSpacesOnOffer) {
    Intelligence in;
    NoteIntelligence ni = in.make();
    const QList<Space> spaces{space("Work")};

    EXPECT_EQ(
        await(ni.summarize(summaryNote(wordsText(24) + QStringLiteral(" https://example.com/a")), spaces)).error(),
        Failure::of(Kind::tooShortToSummarise));
    EXPECT_EQ(await(ni.summarize(summaryNote(QStringLiteral("https://example.com/only")), spaces)).error(),
              Failure::of(Kind::nothingToWorkFrom));
    EXPECT_TRUE(in.service.sent.isEmpty());

    in.service.answers = {QStringLiteral("TITLE\nA plan\nOVERVIEW\nWe planned.\nSPACE\nwork")};
    const auto summary = await(ni.summarize(summaryNote(wordsText(25)), spaces));
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->title, QStringLiteral("A plan"));
    EXPECT_EQ(summary->spaceID, spaces[0].id);
    ASSERT_EQ(in.service.sent.size(), 1);
    EXPECT_EQ(in.service.sent[0].prompt, summaryInstruction(NoteKind::memo) + spaceSection(spaces));
    EXPECT_TRUE(in.service.sent[0].deep);
    EXPECT_EQ(in.service.sent[0].maxTokens, 2048);
    EXPECT_EQ(in.service.sent[0].purpose, NoteIntelligence::Purpose::summaries);

    // Filed already, or filing off: no Spaces offered, and a SPACE line is plain overview text.
    Note filed = summaryNote(wordsText(30));
    filed.spaceID = QUuid::createUuid();
    const auto kept = await(ni.summarize(filed, spaces));
    EXPECT_EQ(in.service.sent.last().prompt, summaryInstruction(NoteKind::memo));
    EXPECT_FALSE(kept->spaceID);
    in.organising = false;
    (void)await(ni.summarize(summaryNote(wordsText(30)), spaces));
    EXPECT_EQ(in.service.sent.last().prompt, summaryInstruction(NoteKind::memo));
}

TEST(NoteSummarize, LongNotesGoInPartsThenOneMerge) {
    Intelligence in;
    NoteIntelligence ni = in.make();
    const QString long1 = wordsText(4000);  // about 31,000 characters per paragraph
    const Note note = summaryNote(long1 + u'\n' + long1, NoteKind::meeting);
    in.service.answers = {QStringLiteral("part one"), QStringLiteral("part two"),
                          QStringLiteral("TITLE\nMerged\nOVERVIEW\nAll of it.")};
    const auto summary = await(ni.summarize(note, {}));
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->overview, QStringLiteral("All of it."));
    ASSERT_EQ(in.service.sent.size(), 3);
    EXPECT_FALSE(in.service.sent[0].deep);
    EXPECT_EQ(in.service.sent[0].maxTokens, 1024);
    EXPECT_EQ(in.service.sent[0].prompt, summaryInstruction(NoteKind::meeting));
    EXPECT_EQ(in.service.sent[2].prompt, mergeInstruction(NoteKind::meeting));
    EXPECT_EQ(in.service.sent[2].message, QStringLiteral("part one\n\n---\n\npart two"));
    EXPECT_TRUE(in.service.sent[2].deep);

    // A failed part ends the whole request; nothing further is sent.
    Intelligence failing;
    failing.service.failAt = EnhancementClient::ErrorKind::offline;
    NoteIntelligence nf = failing.make();
    EXPECT_EQ(await(nf.summarize(note, {})).error(), Failure::of(Kind::offline));
    EXPECT_EQ(failing.service.sent.size(), 1);
}

TEST(NoteSummarize, AnOverviewThatTalksToTheUserIsRefused) {
    Intelligence in;
    NoteIntelligence ni = in.make();
    for (const char* answer : {"OVERVIEW\nsorry, I need more.", "Please share the whole memo."}) {
        in.service.answers = {QString::fromUtf8(answer)};
        EXPECT_EQ(await(ni.summarize(summaryNote(wordsText(40)), {})).error(), Failure::of(Kind::summaryRefused));
    }
    in.service.answers = {QStringLiteral("TITLE\nOnly a title")};
    const auto empty = await(ni.summarize(summaryNote(wordsText(40)), {}));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->overview, QString());
}

TEST(NoteTitle, RequestsCleansAndRefuses) {
    Intelligence in;
    NoteIntelligence ni = in.make();
    EXPECT_EQ(await(ni.title(summaryNote(QStringLiteral("www.example.com")))).error(),
              Failure::of(Kind::nothingToWorkFrom));
    EXPECT_TRUE(in.service.sent.isEmpty());

    in.service.answers = {QStringLiteral("\"Groceries.\"")};
    EXPECT_EQ(await(ni.title(summaryNote(QStringLiteral("Buy milk")))), QStringLiteral("Groceries"));
    ASSERT_EQ(in.service.sent.size(), 1);
    EXPECT_EQ(in.service.sent[0].prompt, titleInstruction(NoteKind::memo));
    EXPECT_FALSE(in.service.sent[0].deep);
    EXPECT_EQ(in.service.sent[0].maxTokens, 60);

    for (const char* answer : {"Sorry, I can't.", "What would you like to title it?"}) {
        in.service.answers = {QString::fromUtf8(answer)};
        EXPECT_EQ(await(ni.title(summaryNote(QStringLiteral("Buy milk")))).error(), Failure::of(Kind::refused));
    }
}
