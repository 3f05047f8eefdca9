#include "Corvella/brief/CallContext.h"
#include "Corvella/brief/CallKind.h"
#include "Corvella/brief/CallMemory.h"
#include "Corvella/brief/CallSignals.h"
#include "Corvella/brief/MeetingBrief.h"
#include "Corvella/notes/RecordCoders.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ToldUnreadable.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace corvella;

namespace {
const QDateTime briefNow(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

QJsonObject jsonOf(const char* text) {
    return RecordCoders::decodeObject(QByteArray(text));
}
}  // namespace

TEST(CallKinds, TitlesSymbolsAndPromptLines) {
    struct Case {
        CallKind kind;
        QString title, symbol, promptLine;
    } cases[] = {
        {{CallWho::client, CallPurpose::checkIn, {}},
         u"Client · Check-in"_qs,
         u"arrow.triangle.2.circlepath"_qs,
         u"Who: CLIENT. Purpose: CHECK-IN."_qs},
        {{CallWho::client, CallPurpose::other, {}}, u"Client"_qs, u"briefcase"_qs, u"Who: CLIENT. Purpose: OTHER."_qs},
        {{CallWho::other, CallPurpose::other, {}},
         u"Conversation"_qs,
         u"bubble.left.and.bubble.right.fill"_qs,
         u"Who: OTHER. Purpose: OTHER."_qs},
        {{CallWho::client, CallPurpose::checkIn, u"Weekly sync"_qs},
         u"Weekly sync"_qs,
         u"arrow.triangle.2.circlepath"_qs,
         u"Who: CLIENT. Purpose: CHECK-IN. Label: Weekly sync."_qs},
        {{CallWho::team, CallPurpose::other, {}}, u"Team"_qs, u"person.3.fill"_qs, u"Who: TEAM. Purpose: OTHER."_qs},
        {{CallWho::team, CallPurpose::review, {}},
         u"Team · Review"_qs,
         u"play.rectangle"_qs,
         u"Who: TEAM. Purpose: REVIEW."_qs},
        {{CallWho::other, CallPurpose::oneToOne, {}},
         u"One to one"_qs,
         u"person.2.fill"_qs,
         u"Who: OTHER. Purpose: ONE-TO-ONE."_qs},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.kind.title(), c.title);
        EXPECT_EQ(c.kind.symbol(), c.symbol);
        EXPECT_EQ(c.kind.promptLine(), c.promptLine);
    }
}

TEST(CallKinds, ModelWordsAreReadStrictlyForWhoAndLooselyForPurpose) {
    EXPECT_EQ(CallPurposes::fromModelWord(u" check-in "_qs), CallPurpose::checkIn);
    EXPECT_EQ(CallPurposes::fromModelWord(u"One to one"_qs), CallPurpose::oneToOne);
    EXPECT_EQ(CallPurposes::fromModelWord(u"wrap up"_qs), CallPurpose::wrapUp);
    EXPECT_EQ(CallPurposes::fromModelWord(u"checkin"_qs), CallPurpose::checkIn);
    EXPECT_EQ(CallPurposes::fromModelWord(u"DISCOVERY"_qs), CallPurpose::other);
    EXPECT_EQ(CallWhos::fromModelWord(u" prospect\n"_qs), CallWho::prospect);
    EXPECT_EQ(CallWhos::fromModelWord(u"client."_qs), CallWho::other);
}

TEST(CallKinds, LabelsMergingAndSelling) {
    EXPECT_EQ(CallKind::cleanLabel(u"  Quarterly budget review with finance team! "_qs),
              u"Quarterly budget review with"_qs);
    EXPECT_EQ(CallKind::cleanLabel(u" ?! "_qs), QString());
    const CallKind merged = CallKind{CallWho::prospect, CallPurpose::discover, u"Intro"_qs}.merging(
        CallKind{CallWho::other, CallPurpose::propose, {}});
    EXPECT_EQ(merged, (CallKind{CallWho::prospect, CallPurpose::propose, u"Intro"_qs}));
    EXPECT_FALSE((CallKind{CallWho::client, CallPurpose::checkIn, {}}).isSelling());
    EXPECT_TRUE((CallKind{CallWho::client, CallPurpose::decide, {}}).isSelling());
    EXPECT_TRUE((CallKind{CallWho::prospect, CallPurpose::other, {}}).isSelling());
    EXPECT_EQ((CallKind{CallWho::personal, CallPurpose::other, {}}).mustEstablish(),
              u"nothing: this is a conversation, not a meeting"_qs);
    EXPECT_EQ((CallKind{CallWho::personal, CallPurpose::review, {}}).mustEstablish(),
              CallPurposes::mustEstablish(CallPurpose::review));
}

TEST(CallKinds, UnknownCaseNamesDecodeAsOtherAndMissingKeysFail) {
    const CallKind kind = CallKind::fromJson(jsonOf(R"({"who":"boss","purpose":"review","label":""})"));
    EXPECT_EQ(kind, (CallKind{CallWho::other, CallPurpose::review, {}}));
    EXPECT_THROW(CallKind::fromJson(jsonOf(R"({"who":"client","purpose":"review"})")), RecordDecodingError);
    EXPECT_EQ(CallKind::fromLegacy(u"delivery"_qs), (CallKind{CallWho::client, CallPurpose::checkIn, {}}));
    EXPECT_EQ(CallKind::fromLegacy(u"Sales"_qs), CallKind{}) << "legacy names are case-sensitive";
}

TEST(MeetingBriefRecord, EncodesToTheStoredFormAndBack) {
    MeetingBrief brief = MeetingBrief::empty(briefNow);
    brief.kind = {CallWho::client, CallPurpose::checkIn, u"Weekly sync"_qs};
    brief.aim = u"Agree the launch date"_qs;
    brief.domains = {u"acme.com"_qs};
    brief.points = {
        {QUuid(u"11111111-2222-3333-4444-555555555555"_qs), u"Who signs off?"_qs, 42.5, u"Dana signs"_qs, 120},
        {QUuid(u"AAAAAAAA-2222-3333-4444-555555555555"_qs), u"What is blocked?"_qs, std::nullopt, std::nullopt,
         std::nullopt}};
    brief.debrief = Debrief{std::nullopt, u"Date agreed."_qs, {u"Named the owner"_qs}, {}, briefNow, u"Consulting"_qs};
    const QByteArray golden = R"({
  "call" : {
    "label" : "Weekly sync",
    "purpose" : "checkIn",
    "who" : "client"
  },
  "debrief" : {
    "missed" : [],
    "verdict" : "Date agreed.",
    "wentWell" : [
      "Named the owner"
    ],
    "writtenAt" : "2026-03-01T09:00:00Z"
  },
  "domains" : [
    "acme.com"
  ],
  "points" : [
    {
      "coveredAt" : 42.5,
      "heardFrom" : 120,
      "id" : "11111111-2222-3333-4444-555555555555",
      "quote" : "Dana signs",
      "text" : "Who signs off?"
    },
    {
      "id" : "AAAAAAAA-2222-3333-4444-555555555555",
      "text" : "What is blocked?"
    }
  ],
  "purpose" : "Agree the launch date",
  "updatedAt" : "2026-03-01T09:00:00Z"
})";
    const QByteArray written = RecordCoders::encode(toJson(brief));
    EXPECT_EQ(QString::fromUtf8(written).simplified(), QString::fromUtf8(golden).simplified());
    MeetingBrief back = MeetingBrief::fromJson(RecordCoders::decodeObject(written), briefNow.addDays(1));
    EXPECT_EQ(back.debrief->business, QString()) << "the business text is never stored";
    brief.debrief->business.clear();
    EXPECT_EQ(back, brief);
}

TEST(MeetingBriefRecord, LenientKindAndDefaults) {
    const QDateTime later = briefNow.addSecs(5);
    const MeetingBrief bare = MeetingBrief::fromJson(jsonOf("{}"), later);
    EXPECT_EQ(bare, MeetingBrief::empty(later));
    const MeetingBrief legacy =
        MeetingBrief::fromJson(jsonOf(R"({"call":{"who":"team","purpose":"work"},"kind":"sales"})"), later);
    EXPECT_EQ(legacy.kind, (CallKind{CallWho::prospect, CallPurpose::propose, {}}));
    const MeetingBrief unscored = MeetingBrief::fromJson(
        jsonOf(R"({"debrief":{"verdict":"ok","wentWell":[],"missed":[],"writtenAt":"2026-03-01T09:00:00Z"}})"), later);
    ASSERT_TRUE(unscored.debrief);
    EXPECT_FALSE(unscored.debrief->score);
    EXPECT_FALSE(toJson(*unscored.debrief).contains(u"score"_qs));
}

TEST(MeetingBriefRecord, AMalformedBriefReadsAsAbsent) {
    for (const char* stored : {R"({"points":[{"text":"no id"}]})", R"({"debrief":{"score":3}})",
                               R"({"updatedAt":"yesterday"})", R"({"domains":"acme.com"})"}) {
        EXPECT_FALSE(MeetingBrief::read(jsonOf(stored), briefNow)) << stored;
    }
    EXPECT_FALSE(MeetingBrief::read(std::nullopt, briefNow));
    EXPECT_TRUE(MeetingBrief::read(jsonOf(R"({"call":"garbled"})"), briefNow));
}

TEST(MeetingBriefPoints, AddingAndReplacingOpenPoints) {
    MeetingBrief brief = MeetingBrief::empty(briefNow);
    const QString ninety(90, u'a'), ninetyOne(91, u'b');
    brief.addPoints({ninetyOne, ninety, u"  "_qs}, 10);
    ASSERT_EQ(brief.points.size(), 1);
    EXPECT_EQ(brief.points[0].heardFrom, 10);

    brief.replaceOpenPoints({u"Who decides on the café?"_qs, u"What is the budget"_qs}, 20);
    ASSERT_EQ(brief.points.size(), 2) << "the 90-character point was not in the new list";
    const BriefPoint first = brief.points[0];
    brief.replaceOpenPoints({u"who decides on the CAFE"_qs, u"What is the budget?"_qs}, 30);
    ASSERT_EQ(brief.points.size(), 2);
    EXPECT_EQ(brief.points[0], first) << "case, accents and punctuation only: same id and heardFrom";

    brief.points[0].coveredAt = 12;
    brief.replaceOpenPoints({u"Who decides on the cafe"_qs}, 40);
    ASSERT_EQ(brief.points.size(), 1) << "a covered point stays and is not added again";
    EXPECT_TRUE(brief.points[0].coveredAt);

    QStringList many;
    for (int i = 0; i < 10; ++i) many << u"Question number %1"_qs.arg(i);
    brief.addPoints(many, 50);
    EXPECT_EQ(brief.openPoints().size(), 8);
    brief.addPoints({u"One more"_qs}, 60);
    EXPECT_EQ(brief.openPoints().size(), 8);
    brief.replaceOpenPoints({}, 70);
    EXPECT_EQ(brief.points.size(), 1);
}

TEST(MeetingBriefPoints, ClippingQuotesAndCoveredOrder) {
    const QString withSpace = QString(84, u'x') + u' ' + QString(35, u'y');
    EXPECT_EQ(BriefPoint::clipped(withSpace), QString(84, u'x'));
    EXPECT_EQ(BriefPoint::clipped(QString(95, u'z')), QString(90, u'z'));

    struct Case {
        QString quote, transcript;
        bool heard;
    } cases[] = {
        {u"abc def"_qs, u"we said abc def"_qs, false},  // 7 characters once normalised
        {u"Abc, defg"_qs, u"so abc defg it is"_qs, true},
        {u"we will ship it by friday"_qs, u"ok so will ship it by then"_qs, true},
        {u"ship it by fri"_qs, u"shipping it bye friday"_qs, false},
        {u"ship it by friday"_qs, u"reship it by friday"_qs, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BriefPoint::quoteHeard(c.quote, c.transcript), c.heard) << c.quote.toStdString();

    MeetingBrief brief = MeetingBrief::empty(briefNow);
    brief.points = {{QUuid::createUuid(), u"late"_qs, 720.0, {}, {}},
                    {QUuid::createUuid(), u"open"_qs, {}, {}, {}},
                    {QUuid::createUuid(), u"early"_qs, 30.0, {}, {}}};
    const auto covered = brief.coveredPoints();
    ASSERT_EQ(covered.size(), 2);
    EXPECT_EQ(covered[0].text, u"early"_qs);
    EXPECT_EQ(coachCueHeadline(CoachCue{u"budget"_qs, {}, {}}), u"They pushed back"_qs);
    EXPECT_EQ(coachCueHeadline(CoachCue{u"price"_qs, {}, {}}), u"They pushed back on price"_qs);
}

TEST(CallSignalsGuess, KindsFromTitlesDomainsHistoryAndMemory) {
    using W = CallWho;
    using P = CallPurpose;
    const QStringList outside{u"acme.com"_qs};
    struct Case {
        const char* name;
        CallSignals facts;
        std::optional<CallKind> guess;
    } cases[] = {
        {"remembered wins",
         {u"Interview"_qs, {}, {}, 1, {}, {}, CallKind{W::client, P::other, {}}},
         CallKind{W::client, P::other, {}}},
        {"unsure memory ignored",
         {u"Interview"_qs, {}, {}, 1, {}, {}, CallKind{}},
         CallKind{W::candidate, P::other, {}}},
        {"purpose and who from two rules", {u"Weekly sync - Client"_qs}, CallKind{W::client, P::checkIn, {}}},
        {"kick-off with outside domain", {u"Kick-off"_qs, outside}, CallKind{W::client, P::kickoff, {}}},
        {"kick-off alone", {u"Kick-off"_qs}, CallKind{W::other, P::kickoff, {}}},
        {"whole words only", {u"Prospects call"_qs}, std::nullopt},
        {"japanese inside words", {u"週次定例会"_qs}, CallKind{W::other, P::checkIn, {}}},
        {"internal pair", {u"Chat"_qs, {u"me.io"_qs}, u"me.io"_qs, 2}, CallKind{W::team, P::oneToOne, {}}},
        {"internal three", {u"Chat"_qs, {u"me.io"_qs}, u"me.io"_qs, 3}, CallKind{W::team, P::other, {}}},
        {"mail domain never internal", {u"Chat"_qs, {u"gmail.com"_qs}, u"gmail.com"_qs, 2}, std::nullopt},
        {"client domain", {u"Chat"_qs, outside, {}, 2, {}, {u"acme.com"_qs}}, CallKind{W::client, P::other, {}}},
        {"nothing known", {u"Chat"_qs, outside}, std::nullopt},
        {"first purpose rule wins", {u"Proposal review"_qs, outside}, CallKind{W::prospect, P::propose, {}}},
        {"prospect after discovery",
         {u"Prospect"_qs, outside, {}, 2, {CallKind{W::prospect, P::discover, {}}}},
         CallKind{W::prospect, P::propose, {}}},
        {"prospect after proposal",
         {u"Prospect"_qs, outside, {}, 2, {CallKind{W::prospect, P::propose, {}}}},
         CallKind{W::prospect, P::decide, {}}},
        {"who from history",
         {u"Chat"_qs, outside, {}, 2, {CallKind{W::vendor, P::other, {}}, CallKind{}}},
         CallKind{W::vendor, P::other, {}}},
        {"empty title", {}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.facts.guessKind(), c.guess) << c.name;
    EXPECT_EQ(CallSignals::kindFromTitle(u"Kick-off"_qs).purpose, CallPurpose::kickoff);
}

TEST(CallMemoryKeys, EventAndPeopleKeys) {
    const QString people =
        u"people:"_qs +
        QString::fromLatin1(QCryptographicHash::hash("a@x.com,b@y.com", QCryptographicHash::Sha256).left(12).toHex());
    EXPECT_EQ(CallMemory::keys(u"E1"_qs, {u"b@y.com"_qs, u" A@x.com"_qs}), (QStringList{u"event:E1"_qs, people}));
    EXPECT_EQ(CallMemory::keys(std::nullopt, {u"a@x.com"_qs, u"b@y.com"_qs}), QStringList{people});
    EXPECT_EQ(CallMemory::keys(std::nullopt, {u"a@x.com"_qs, u"\tA@X.com "_qs}), QStringList{});
    EXPECT_EQ(CallMemory::keys(u"E1"_qs, {u"a@x.com"_qs}), QStringList{u"event:E1"_qs});

    CallMemory memory;
    memory.remember(CallWho::client, CallPurpose::checkIn, {u"event:E1"_qs, people});
    EXPECT_EQ(memory.rememberedKind({u"event:E2"_qs, people}), (CallKind{CallWho::client, CallPurpose::other, {}}));
    EXPECT_EQ(memory.rememberedKind({u"event:E1"_qs}), (CallKind{CallWho::client, CallPurpose::checkIn, {}}));
    memory.remember(CallWho::team, CallPurpose::work, {people});
    EXPECT_EQ(memory.rememberedKind({u"event:E1"_qs, people})->who, CallWho::client) << "the event key comes first";
    EXPECT_EQ(CallMemory::fromJson(jsonOf(R"({"picks":{"k":{"who":"boss","purpose":"work"}}})")).picks[u"k"_qs].who,
              CallWho::other);
}

TEST(CallMemoryKeys, PicksKeptUnderOneOccurrenceStillServeTheirSeries) {
    const auto memory = CallMemory::fromJson(jsonOf(R"({"picks":{
        "event:W/2026-03-02T09:00:00Z":{"who":"client","purpose":"kickoff"},
        "event:W/2026-03-09T09:00:00Z":{"who":"client","purpose":"checkIn"},
        "event:W/x":{"who":"team","purpose":"work"},
        "event:V/2026-03-09T09:00:00Z":{"who":"team","purpose":"work"}}})"));
    // The latest occurrence's pick stands for the series; an id that goes on after a slash is another event.
    EXPECT_EQ(memory.rememberedKind({u"event:W"_qs}), (CallKind{CallWho::client, CallPurpose::checkIn, {}}));
    EXPECT_EQ(memory.rememberedKind({u"event:X"_qs}), std::nullopt);
    CallMemory picked = memory;
    picked.remember(CallWho::team, CallPurpose::review, {u"event:W"_qs});
    EXPECT_EQ(picked.rememberedKind({u"event:W"_qs}), (CallKind{CallWho::team, CallPurpose::review, {}}));
}

TEST(PrivateProfileFiles, AreKeptPrivateAndNeverWriteOverWhatCannotBeRead) {
    testsupport::IsolatedHome home;
    const QString folder = home.path() + u"/Profile"_qs;
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther);
    CallMemoryStore memory{folder};
    QFile damaged(memory.file());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(R"({"picks": 3})");
    damaged.close();
    EXPECT_EQ(memory.load(), CallMemory{});

    CallMemory picks;
    picks.remember(CallWho::client, CallPurpose::work, {u"event:E"_qs});
    testsupport::ToldUnreadable told;
    memory.save(picks);
    memory.save(picks);
    EXPECT_EQ(memory.load(), picks);
    EXPECT_EQ(told.take(),
              QStringList{u"“call-memory.json” could not be read; it was kept as “call-memory-unreadable.json”."_qs});
    QFile aside(folder + u"/call-memory-unreadable.json"_qs);
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray(R"({"picks": 3})"));
    EXPECT_EQ(QFileInfo(memory.file()).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOther), 0);

    CallContextStore context{folder};
    QFile onlyNotes(context.file());
    ASSERT_TRUE(onlyNotes.open(QIODevice::WriteOnly));
    onlyNotes.write(R"({"notes": {"prospect": "Ask about budget"}})");
    onlyNotes.close();
    EXPECT_EQ(context.load().notesFor(CallWho::prospect), u"Ask about budget"_qs) << "no \"files\": notes kept";
}

TEST(CoachSection, NotesForTheKindAndFilesWithinTheBudget) {
    CallContext context;
    EXPECT_EQ(context.coachSection(CallWho::client), QString());
    context.setNotes(u"Lead with the price"_qs, CallWho::prospect);
    ASSERT_TRUE(context.addFile(u"a.txt"_qs, QString(6000, u'a')));
    ASSERT_TRUE(context.addFile(u"b.txt"_qs, QString(6000, u'b')));
    ASSERT_TRUE(context.addFile(u"c.txt"_qs, QString(6000, u'c')));
    const QString head =
        u"# What they wrote for the coach\nTheir own script and files. Use them for the line they asked for, never quote them.\n\n"_qs;
    EXPECT_EQ(context.coachSection(CallWho::client),
              head + u"## File: a.txt\n"_qs + QString(6000, u'a') + u"\n\n## File: b.txt\n"_qs + QString(4000, u'b'));
    EXPECT_TRUE(context.coachSection(CallWho::prospect)
                    .startsWith(head + u"## For this kind of call\nLead with the price\n\n## File: a.txt"_qs));
}
