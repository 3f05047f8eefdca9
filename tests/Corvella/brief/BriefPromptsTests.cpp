#include "Corvella/brief/BriefReading.h"
#include "Corvella/brief/BriefText.h"

#include <gtest/gtest.h>

using namespace corvella;

namespace {
const QDateTime promptNow(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

qsizetype promptChars(const QString& text) {
    return BriefText::Graphemes(text).count();
}
}  // namespace

TEST(BriefInstructions, EveryInstructionStaysUnderTheClientsPromptCut) {
    for (const LiveLine::Slots& offered : {LiveLine::listeningSlots(), LiveLine::askedSlots()}) {
        const QString text = BriefReading::readingInstructions(offered);
        EXPECT_LT(text.size(), 4000);
        EXPECT_TRUE(text.endsWith(u"no quotation marks around the whole answer."_qs));
    }
    for (CallWho who : allCallWhos)
        for (CallPurpose purpose : allCallPurposes)
            EXPECT_LT(BriefReading::debriefInstructions(who, purpose).size(), 4000);
    const QString asked = BriefReading::readingInstructions(LiveLine::askedSlots());
    const QString listening = BriefReading::readingInstructions(LiveLine::listeningSlots());
    EXPECT_TRUE(asked.contains(u"FOLLOWUP: "_qs) && asked.contains(u"TERM: "_qs));
    EXPECT_FALSE(listening.contains(u"FOLLOWUP: "_qs) || listening.contains(u"TERM: "_qs));
    EXPECT_TRUE(listening.contains(u"\nCHECK-IN: a regular meeting on work under way\n"_qs));
    EXPECT_TRUE(BriefReading::debriefInstructions(CallWho::team, CallPurpose::other)
                    .contains(u"SCORE\nWrite -. This call is not scored.\n"_qs));
    EXPECT_TRUE(BriefReading::debriefInstructions(CallWho::client, CallPurpose::checkIn)
                    .contains(u"This was a CHECK-IN call. Judge it on what moved, what is blocked, and whether every "
                              u"next step has an owner.\n\nSCORE\nA single number"_qs));
}

TEST(BriefAnswers, ReadingsParseFromLooseMarkdown) {
    const QString answer =
        uR"(Sure, here it is.
**WHO:**
Client
## Purpose
check in
LABEL
- "Weekly sync with Acme team today"
CONFIDENCE
Medium
AIM
Agree the launch date
COVERED
3) “Dana signs it off”
2
0 | nope
ASK
1. [OPEN] Who owns the rollout?
- Q2
- Q3
- Q4
- Q5
- Q6
- Q7
- Q8
- Q9
LIVE
- term | CRM: customer database
- answer | Friday works
)"_qs;
    const BriefReading reading = BriefReading::parse(answer, LiveLine::askedSlots());
    EXPECT_EQ(reading.kind, (CallKind{CallWho::client, CallPurpose::checkIn, u"Weekly sync with Acme"_qs}));
    EXPECT_EQ(reading.confidence, BriefReading::Confidence::medium);
    EXPECT_EQ(reading.aim, u"Agree the launch date"_qs);
    EXPECT_EQ(reading.covered, (QList<BriefTick>{{3, u"Dana signs it off"_qs}}));
    ASSERT_EQ(reading.questions.size(), 8);
    EXPECT_EQ(reading.questions.first(), u"Who owns the rollout?"_qs);
    EXPECT_EQ(reading.live, (LiveLine{LiveLine::Slot::answer, {u"Friday works"_qs}})) << "answer wins over term";

    EXPECT_EQ(BriefReading::parse(answer, LiveLine::Slots{LiveLine::Slot::term}).live,
              (LiveLine{LiveLine::Slot::term, {u"CRM: customer database"_qs}}));
    EXPECT_EQ(BriefReading::parse(u"Just some prose.\nNothing else."_qs, LiveLine::askedSlots()), BriefReading{});
    EXPECT_EQ(BriefReading::parse(u"WHO\n-\nAIM\n-\nLIVE\n-"_qs, LiveLine::askedSlots()), BriefReading{});
    EXPECT_EQ(BriefReading::parse(u"CONFIDENCE\nhigh."_qs, {}).confidence, BriefReading::Confidence::low);
    EXPECT_EQ(BriefReading::parse(u"WHO: CLIENT\nAIM\nx"_qs, {}).kind.who, CallWho::other)
        << "a value on the heading's own line is no heading";

    const BriefReading follow = BriefReading::parse(
        u"LIVE\nFOLLOW-UP | One?\nfollowup|Two?\nFOLLOWUP | Three?\nFOLLOWUP | Four?\nFOLLOWUP | Five?"_qs,
        LiveLine::askedSlots());
    EXPECT_EQ(follow.live, (LiveLine{LiveLine::Slot::followUps, {u"One?"_qs, u"Two?"_qs, u"Three?"_qs}}));
}

TEST(BriefAnswers, LineReaders) {
    EXPECT_EQ(leadingPositiveInteger(u"12|x"_qs), 12);
    for (const QString& none : {u"0|x"_qs, u"|12"_qs, u"-3"_qs, u""_qs, u"99999999999999999999"_qs})
        EXPECT_FALSE(leadingPositiveInteger(none)) << none.toStdString();
    EXPECT_EQ(BriefReading::cleanItem(u"12. Item"_qs), u"Item"_qs);
    EXPECT_EQ(BriefReading::cleanItem(u"123. Item"_qs), u"123. Item"_qs);
    EXPECT_EQ(BriefReading::cleanItem(u"a. Item"_qs), u"a. Item"_qs);
    EXPECT_EQ(BriefReading::cleanItem(u"• [covered] \"Quoted\""_qs), u"Quoted"_qs);
    EXPECT_FALSE(BriefReading::parseTick(u"3"_qs));
    EXPECT_EQ(BriefReading::parseTick(u"4 - 'we will'"_qs), (BriefTick{4, u"we will"_qs}));
}

TEST(BriefMaterial, TranscriptWindowAndMarker) {
    const QString transcript = QString(4500, u'a');
    EXPECT_EQ(BriefReading::transcriptWindow(transcript, 200, 4000), QString(4000, u'a'));
    const QString window = BriefReading::transcriptWindow(transcript, 4400, 4000);
    EXPECT_EQ(window, QString(3900, u'a') + u"\n\n[new since you last looked]\n"_qs + QString(100, u'a'));
    EXPECT_EQ(BriefReading::transcriptWindow(u"   words"_qs, 3, 4000), u"words"_qs)
        << "a blank older part leaves no marker";
}

TEST(BriefMaterial, ReadingMaterialSections) {
    BriefReading::MaterialInput input;
    input.profile.whatYouDo = u"Builds shops"_qs;
    input.brief = MeetingBrief::empty(promptNow);
    input.noteTitle = u"Meeting"_qs;
    input.peopleOnCall = 1;
    input.transcript = u"Hello there"_qs;
    input.elapsed = 119;
    EXPECT_EQ(BriefReading::readingMaterial(input),
              u"# This conversation\nRunning for: 1 minutes\n\n# The brief so far\nNothing yet. This is the first "
              u"reading.\n\n# What has been said so far\nHello there"_qs);

    input.brief.kind = {CallWho::client, CallPurpose::other, {}};
    input.brief.aim = u"Close Q3"_qs;
    input.brief.points = {{QUuid::createUuid(), u"Who signs?"_qs, 3.0, {}, {}},
                          {QUuid::createUuid(), u"When?"_qs, {}, {}, {}}};
    input.noteTitle = u" Acme sync "_qs;
    input.peopleOnCall = 3;
    input.kindSettled = true;
    input.readLength = 5;
    input.lastCall = u"Date: 2026-02-01"_qs;
    const QString material = BriefReading::readingMaterial(input);
    EXPECT_TRUE(material.startsWith(u"# What they have written about themselves\n## What they do\nBuilds shops"_qs));
    EXPECT_TRUE(material.contains(u"What it is called: Acme sync\nPeople on the call: 3"_qs));
    EXPECT_TRUE(
        material.contains(u"# The brief so far\nWho: CLIENT. Purpose: OTHER. (settled, do not change it)\nAim: "
                          u"Close Q3\n1. [COVERED] Who signs?\n2. [OPEN] When?"_qs));
    EXPECT_TRUE(material.contains(u"# The last call with them\nDate: 2026-02-01"_qs));
    EXPECT_TRUE(material.contains(u"# What this call has to establish\nwhat moved, what is blocked"_qs));
    EXPECT_TRUE(material.contains(u"# The last few minutes\n"_qs));

    input.lastCall = QString(50000, u'x');
    input.transcript = QString(50000, u'y');
    input.brief.aim = QString(50000, u'z');
    EXPECT_LE(promptChars(BriefReading::readingMaterial(input)), 36000);
}

TEST(BriefMaterial, DebriefMaterialKeepsBothEndsOfALongCall) {
    MeetingBrief brief = MeetingBrief::empty(promptNow);
    brief.kind = {CallWho::team, CallPurpose::other, {}};
    brief.points = {{QUuid::createUuid(), u"A"_qs, 1.0, {}, {}},
                    {QUuid::createUuid(), u"B"_qs, {}, {}, {}},
                    {QUuid::createUuid(), u"C"_qs, 2.0, {}, {}}};
    Profile profile;
    profile.whatYouDo = u"Consulting"_qs;
    const QString short_ = BriefReading::debriefMaterial(profile, brief, u"all of it"_qs);
    EXPECT_EQ(short_,
              u"# The brief that was kept\nWho: TEAM. Purpose: OTHER.\n- [COVERED] A\n- [NEVER ASKED] B\n- "
              u"[COVERED] C\n\n# What was said\nall of it"_qs)
        << "no profile for a team call";

    const QString transcript = u"START"_qs + QString(60000, u'm') + u"END"_qs;
    const QString long_ = BriefReading::debriefMaterial(profile, brief, transcript);
    EXPECT_LE(promptChars(long_), 36000);
    EXPECT_TRUE(long_.contains(u"# What was said\nSTART"_qs));
    EXPECT_TRUE(long_.endsWith(u"END"_qs));
    EXPECT_TRUE(long_.contains(u"\n\n[the middle of the conversation is not included]\n\n"_qs));

    EXPECT_EQ(BriefReading::clipMiddle(QString(300, u'q'), 252), QString(252, u'q'));
    const QString clipped = BriefReading::clipMiddle(u"ab"_qs + QString(400, u'q') + u"yz"_qs, 253);
    EXPECT_EQ(clipped.size(), 253);
    EXPECT_TRUE(clipped.startsWith(u"abq"_qs) && clipped.endsWith(u"qyz"_qs));

    brief.aim = QString(35796, u'w');  // the sections before the transcript take 35,900 characters
    EXPECT_TRUE(BriefReading::debriefMaterial(profile, brief, u"said"_qs).endsWith(u"# What was said\n"_qs));
}

TEST(BriefAnswers, DebriefsParse) {
    struct Case {
        QString score;
        std::optional<qint64> expected;
    } scores[] = {{u"4/5"_qs, 4}, {u"0"_qs, std::nullopt}, {u"6"_qs, std::nullopt}, {u"-"_qs, std::nullopt}};
    for (const Case& c : scores)
        EXPECT_EQ(BriefReading::parseDebrief(u"SCORE\n"_qs + c.score + u"\nVERDICT\nok"_qs, promptNow).score,
                  c.expected)
            << c.score.toStdString();
    const Debrief debrief = BriefReading::parseDebrief(
        u"**Score:**\n3\n## Verdict\nThey agreed.\nOn Friday.\nWent well:\n- Named owners\n2. Kept time\nMISSED\n-\n"
        u"THEIR BUSINESS\n"_qs +
            QString(700, u'b'),
        promptNow);
    EXPECT_EQ(debrief.score, 3);
    EXPECT_EQ(debrief.verdict, u"They agreed. On Friday."_qs);
    EXPECT_EQ(debrief.wentWell, (QStringList{u"Named owners"_qs, u"Kept time"_qs}));
    EXPECT_TRUE(debrief.missed.isEmpty());
    EXPECT_EQ(debrief.business, QString(600, u'b'));
    EXPECT_EQ(debrief.writtenAt, promptNow);
}

TEST(BriefMaterial, LastCallSummary) {
    Note note;
    note.createdAt = QDateTime(QDate(2024, 5, 17), QTime(1, 30), QTimeZone(7200));
    EXPECT_EQ(BriefReading::lastCallSummary(note), QString());
    MeetingBrief brief = MeetingBrief::empty(promptNow);
    brief.kind = {CallWho::client, CallPurpose::checkIn, u"Weekly sync"_qs};
    brief.aim = u"Ship"_qs;
    brief.points = {{QUuid::createUuid(), u"Open one"_qs, {}, {}, {}}, {QUuid::createUuid(), u"Done"_qs, 1.0, {}, {}}};
    note.brief = toJson(brief);
    note.summary = NoteSummary{};
    note.summary->overview = u"Went fine"_qs;
    note.summary->actions = {u"Send deck"_qs};
    EXPECT_EQ(BriefReading::lastCallSummary(note),
              u"Date: 2024-05-16\nWho: CLIENT. Purpose: CHECK-IN. Label: Weekly sync.\nAim: Ship\nSummary: Went "
              u"fine\nNever asked:\n- Open one\nAction items:\n- Send deck"_qs);
}
