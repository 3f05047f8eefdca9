#include "tests/Corvella/brief/BriefFixture.h"

#include <gtest/gtest.h>

using namespace corvella;
using namespace corvella::testing;
using namespace std::chrono_literals;
using Kind = brief::BriefDirector::Stage::Kind;

TEST_F(BriefTest, TheBriefFollowsOnlyCallsAndOnlyWhenSwitchedOn) {
    prefs.setValue(u"meeting_brief_enabled"_qs, false);
    startMeeting();
    EXPECT_EQ(director->stage().kind, Kind::off);
    EXPECT_EQ(shown, 0);

    prefs.setValue(u"meeting_brief_enabled"_qs, true);
    recorder.call = false;
    director->followPhaseChange(MeetingRecorder::Phase::recording);
    EXPECT_EQ(director->stage().kind, Kind::off) << "a recording without a call gets no brief";
    corvella::BriefDirector& seam = *director;
    recorder.phaseNow = MeetingRecorder::Phase::paused;
    seam.followIfRecording();
    EXPECT_EQ(director->stage().kind, Kind::off) << "only a recording under way is followed";
    recorder.phaseNow = MeetingRecorder::Phase::recording;
    seam.followIfRecording();
    EXPECT_EQ(director->stage().kind, Kind::listening) << "a call began during it";
    EXPECT_EQ(shown, 1);
    seam.followIfRecording();
    EXPECT_EQ(shown, 1) << "a brief under way is not begun again";
}

TEST_F(BriefTest, ReadingTriggersOnNewSpeechAndTime) {
    startMeeting();
    say(399);
    advance(2s);
    EXPECT_TRUE(server.materials.isEmpty()) << "399 new characters ask for nothing";
    say(1);
    advance(2s);
    ASSERT_EQ(server.materials.size(), 1) << "400 do, on the next tick";
    EXPECT_TRUE(director->isThinking());
    advance(1s);
    EXPECT_FALSE(director->isThinking());

    say(250);
    advance(40s);
    EXPECT_EQ(server.materials.size(), 1) << "250 new characters within 45 s of the last reading wait";
    advance(6s);
    EXPECT_EQ(server.materials.size(), 2) << "and are read once 45 s have passed";
}

TEST_F(BriefTest, OneReadingAtATimeAndTwoAsksMakeOneMore) {
    server.readings = {{readingAnswer(u"Who signs?"_qs), 10s}, {readingAnswer(u"Who signs?"_qs), 1s}};
    startMeeting();
    say(500);
    advance(2s);
    ASSERT_EQ(server.materials.size(), 1);
    director->readNow();
    director->readNow();
    advance(4s);
    EXPECT_EQ(server.materials.size(), 1) << "no second reading while one is in flight";
    advance(6s);
    EXPECT_EQ(server.materials.size(), 2) << "the remembered ask is served when the reading ends";
    advance(2s);
    EXPECT_EQ(server.materials.size(), 2);
    EXPECT_TRUE(server.prompts.last().contains(u"FOLLOWUP: "_qs)) << "an asked reading offers every slot";
    EXPECT_EQ(director->stage().kind, Kind::live);
    ASSERT_EQ(director->brief().points.size(), 1);
    EXPECT_EQ(director->brief().points[0].text, u"Who signs?"_qs);
}

TEST_F(BriefTest, ThreeFailuresInARowStopTheLoopOnAnEmptyBrief) {
    server.readings = {{std::nullopt}, {std::nullopt}, {std::nullopt}};
    startMeeting();
    for (int i = 0; i < 2; ++i) {
        say(500);
        advance(47s);
        EXPECT_EQ(director->stage().kind, Kind::listening) << i;
    }
    say(500);
    advance(47s);
    EXPECT_EQ(director->stage(),
              (brief::BriefDirector::Stage{Kind::failed, std::nullopt, u"Something went wrong on our side."_qs}));
    EXPECT_FALSE(director->isLooping());
    say(500);
    advance(60s);
    EXPECT_EQ(server.materials.size(), 3);
}

TEST_F(BriefTest, ConsentRefusedStopsReadingsAtOnceAndDropsARememberedAsk) {
    server.readings = {{std::nullopt, 5s, EnhancementClient::ErrorKind::consentRequired}};
    startMeeting();
    say(500);
    advance(2s);
    director->readNow();
    advance(6s);
    EXPECT_EQ(director->stage().kind, Kind::failed);
    EXPECT_FALSE(director->isLooping());
    advance(10s);
    EXPECT_EQ(server.materials.size(), 1) << "the ask made during the reading was discarded";
}

TEST_F(BriefTest, WithoutAServerTheFirstReadingStopsTheLoopAndSaysWhy) {
    server.readings = {{std::nullopt, 1s, EnhancementClient::ErrorKind::notConfigured}};
    startMeeting();
    say(500);
    advance(47s);
    EXPECT_EQ(director->stage(),
              (brief::BriefDirector::Stage{Kind::failed, std::nullopt,
                                           u"This copy of Corvella has no server to send this to."_qs}));
    EXPECT_FALSE(director->isLooping());
    say(500);
    advance(60s);
    EXPECT_EQ(server.materials.size(), 1);
}

TEST_F(BriefTest, ALateReadingStillFillsTheBriefButNotTheCard) {
    server.readings = {{readingAnswer(u"Who signs?"_qs, u"LIVE\nANSWER | Friday"_qs), 16s},
                       {readingAnswer(u"Who signs?"_qs, u"LIVE\nANSWER | Friday"_qs), 2s}};
    startMeeting();
    say(500);
    director->readNow();
    advance(17s);
    EXPECT_EQ(director->brief().points.size(), 1);
    EXPECT_FALSE(director->live()) << "a live line after 15 s is dropped";
    director->readNow();
    advance(3s);
    EXPECT_EQ(director->live(), (LiveLine{LiveLine::Slot::answer, {u"Friday"_qs}}));
    director->hideCard();
    EXPECT_FALSE(director->live());
}

TEST_F(BriefTest, CoveredPointsNeedTheirQuoteSaidAfterThePointWentUp) {
    server.readings = {{readingAnswer(u"Who signs the contract?\nWhen is the launch?"_qs), 1s},
                       {readingAnswer(u"When is the launch?"_qs,
                                      u"COVERED\n1 | Dana signs the contract herself\n2 | we launch in May\n0 | x"_qs),
                        1s}};
    recorder.transcript = u"Earlier: we launch in May. "_qs + QString(400, u'w');
    startMeeting();
    recorder.elapsedNow = 30;
    advance(2s);
    advance(1s);
    ASSERT_EQ(director->brief().openPoints().size(), 2);
    recorder.transcript += u" Dana signs the contract herself. "_qs + QString(300, u'w');
    recorder.elapsedNow = 80;
    advance(48s);
    const auto covered = director->brief().coveredPoints();
    ASSERT_EQ(covered.size(), 1) << "the launch date was said before the point went up";
    EXPECT_EQ(covered[0].text, u"Who signs the contract?"_qs);
    EXPECT_EQ(covered[0].quote, u"Dana signs the contract herself"_qs);
    EXPECT_EQ(covered[0].coveredAt, 30) << "stamped with the stretch that heard it";
}

TEST_F(BriefTest, AnAskThatBringsNothingShowsTheQuietCardForFourSeconds) {
    server.readings = {{readingAnswer(u"A?"_qs), 1s}, {readingAnswer(u"A?"_qs), 1s}};
    startMeeting();
    say(50);
    director->readNow();
    advance(1s);
    EXPECT_TRUE(director->nothingNow());
    advance(2s);
    director->readNow();
    advance(1s);
    advance(3s);
    EXPECT_TRUE(director->nothingNow()) << "a second empty ask restarts the four seconds";
    advance(1s);
    EXPECT_FALSE(director->nothingNow());
}

TEST_F(BriefTest, SellingCallsGetCuesWhenCoachingIsOnAndTheKindIsKnown) {
    prefs.setValue(u"meeting_coach_enabled"_qs, true);
    server.readings = {{readingAnswer(u"A?"_qs), 1s}, {readingAnswer(u"A?"_qs), 1s}, {readingAnswer(u"A?"_qs), 1s}};
    server.cues = {CoachCue{u"price"_qs, u"Say the value"_qs, u"Ask the budget"_qs}};
    startMeeting();
    say(50);
    director->readNow();
    advance(2s);
    EXPECT_EQ(server.cueRequests, 0) << "the kind is still open";
    director->chooseKind(CallWho::prospect, CallPurpose::propose);
    director->readNow();
    advance(2s);
    EXPECT_EQ(server.cueRequests, 1);
    EXPECT_EQ(director->cue()->say, u"Say the value"_qs);
    director->chooseKind(CallWho::team, std::nullopt);
    director->readNow();
    advance(2s);
    EXPECT_EQ(server.cueRequests, 1) << "no cue for a team call";
    EXPECT_FALSE(director->cue()) << "every reading in time replaces the cue";
}

TEST_F(BriefTest, TheEndWritesTheCallRecordTheBriefAndTheDebrief) {
    server.readings = {{readingAnswer(u"Who signs?"_qs), 1s}};
    server.debriefs = {
        {u"SCORE\n4\nVERDICT\nA date was set.\nWENT WELL\n- Named owners\nTHEIR BUSINESS\nWeb shops"_qs, 5s}};
    recorder.domains = {u"client.io"_qs};
    const QUuid id = startMeeting();
    EXPECT_EQ(director->guessedKind(), (CallKind{CallWho::client, CallPurpose::checkIn, {}}))
        << "a client's domain and a title with \"sync\"";
    say(500);
    advance(3s);
    stopMeeting();
    EXPECT_EQ(director->stage().kind, Kind::rating);
    const Note note = *library->lookupNote(id);
    ASSERT_TRUE(note.callRecord);
    EXPECT_EQ(note.callRecord->value(u"guess"_qs).toObject().value(u"who"_qs).toString(), u"client"_qs);
    EXPECT_EQ(note.callRecord->value(u"attendeeCount"_qs).toInt(), 1);
    ASSERT_TRUE(storedBrief(id));
    EXPECT_FALSE(storedBrief(id)->debrief);

    advance(5s);
    ASSERT_EQ(director->stage().kind, Kind::rated);
    EXPECT_EQ(storedBrief(id)->debrief->score, 4);
    EXPECT_EQ(storedBrief(id)->debrief->verdict, u"A date was set."_qs);
    ASSERT_EQ(profileUpdates.size(), 1);
    EXPECT_EQ(profileUpdates[0].whatYouDo, u"Web shops"_qs);
    advance(44s);
    EXPECT_EQ(director->stage().kind, Kind::rated);
    advance(1s);
    EXPECT_EQ(director->stage().kind, Kind::off);
    EXPECT_EQ(hidden, 1);
}

TEST_F(BriefTest, EndingsWithoutADebrief) {
    // A memo: nothing is written.
    QUuid id = startMeeting();
    Note memo = *library->lookupNote(id);
    memo.kind = NoteKind::memo;
    library->saveNote(memo, false);
    stopMeeting();
    EXPECT_EQ(director->stage().kind, Kind::off);
    EXPECT_FALSE(library->lookupNote(id)->callRecord);

    // A meeting whose brief has no content: the call record only.
    id = startMeeting();
    stopMeeting();
    EXPECT_EQ(director->stage().kind, Kind::off);
    EXPECT_TRUE(library->lookupNote(id)->callRecord);
    EXPECT_FALSE(library->lookupNote(id)->brief);

    // A team call: stored without a score, the profile untouched.
    server.readings = {{u"WHO\nTEAM\nASK\nWho owns it?"_qs, 1s}};
    server.debriefs = {{u"SCORE\n5\nVERDICT\nFine.\nTHEIR BUSINESS\nShops"_qs, 1s}};
    id = startMeeting();
    say(500);
    advance(3s);
    stopMeeting();
    advance(1s);
    EXPECT_FALSE(storedBrief(id)->debrief->score);
    EXPECT_TRUE(profileUpdates.isEmpty());
}

TEST_F(BriefTest, AMalformedCallRecordIsReplacedAndAGoodOneKeepsItsFields) {
    QUuid id = startMeeting();
    Note note = *library->lookupNote(id);
    note.callRecord =
        QJsonObject{{u"eventTitle"_qs, u"Acme"_qs}, {u"app"_qs, u"Call app"_qs}, {u"attendeeCount"_qs, 3}};
    library->saveNote(note, false);
    director->chooseKind(CallWho::vendor, std::nullopt);
    stopMeeting();
    QJsonObject record = *library->lookupNote(id)->callRecord;
    EXPECT_EQ(record.value(u"app"_qs).toString(), u"Call app"_qs);
    EXPECT_EQ(record.value(u"attendeeCount"_qs).toInt(), 3);
    EXPECT_TRUE(record.value(u"userChangedKind"_qs).toBool());
    EXPECT_EQ(record.value(u"settled"_qs).toObject().value(u"who"_qs).toString(), u"vendor"_qs);

    id = startMeeting();
    note = *library->lookupNote(id);
    note.callRecord = QJsonObject{{u"attendeeCount"_qs, u"three"_qs}};
    library->saveNote(note, false);
    stopMeeting();
    record = *library->lookupNote(id)->callRecord;
    EXPECT_EQ(record.value(u"attendeeCount"_qs).toInt(), 1);
    EXPECT_EQ(record.value(u"eventTitle"_qs).toString(), QString());
}

TEST_F(BriefTest, ALateDebriefLandsOnlyInItsOwnMeetingsNote) {
    server.readings = {{readingAnswer(u"Who signs?"_qs), 1s}, {readingAnswer(u"Other question?"_qs), 1s}};
    server.debriefs = {{u"SCORE\n4\nVERDICT\nFirst call verdict."_qs, 30s}};
    const QUuid first = startMeeting();
    say(500);
    advance(3s);
    stopMeeting();
    ASSERT_EQ(director->stage().kind, Kind::rating);
    director->close();
    EXPECT_EQ(director->stage().kind, Kind::off);

    recorder.transcript.clear();
    const QUuid second = startMeeting(u"Next call"_qs);
    say(500);
    advance(3s);
    ASSERT_EQ(director->brief().points.size(), 1);
    advance(30s);
    EXPECT_EQ(director->stage().kind, Kind::live) << "the new meeting's stage is untouched";
    EXPECT_FALSE(director->brief().debrief);
    EXPECT_EQ(director->brief().points[0].text, u"Other question?"_qs);
    ASSERT_TRUE(storedBrief(first)->debrief);
    EXPECT_EQ(storedBrief(first)->debrief->verdict, u"First call verdict."_qs);
    EXPECT_FALSE(library->lookupNote(second)->brief);
}

TEST_F(BriefTest, AStaleReadingNeverReachesTheNextMeeting) {
    server.readings = {{readingAnswer(u"Old question?"_qs, u"LIVE\nANSWER | Old"_qs), 10s},
                       {readingAnswer(u"New question?"_qs), 20s}};
    startMeeting();
    say(500);
    advance(2s);
    ASSERT_TRUE(director->isThinking());
    director->close();
    recorder.transcript.clear();
    startMeeting(u"Next call"_qs);
    say(500);
    advance(2s);
    ASSERT_TRUE(director->isThinking());
    advance(8s);
    EXPECT_TRUE(director->brief().points.isEmpty()) << "the old meeting's reading is dropped";
    EXPECT_FALSE(director->live());
    EXPECT_TRUE(director->isThinking()) << "the new meeting's reading is still in flight";
    advance(20s);
    ASSERT_EQ(director->brief().points.size(), 1);
    EXPECT_EQ(director->brief().points[0].text, u"New question?"_qs);
}

TEST_F(BriefTest, KindPicksAreRememberedAndStartTheNextMeetingChosen) {
    recorder.keys = {u"event:E1"_qs};
    startMeeting(u"Weekly sync"_qs);
    EXPECT_EQ(director->brief().kind, (CallKind{CallWho::other, CallPurpose::checkIn, {}}));
    EXPECT_EQ(director->kindState(), brief::BriefDirector::KindState::open);
    director->chooseKind(std::nullopt, CallPurpose::checkIn);
    EXPECT_FALSE(director->userChangedKind()) << "the kind shown, picked again";
    director->chooseKind(CallWho::client, std::nullopt);
    EXPECT_TRUE(director->userChangedKind());
    EXPECT_EQ(director->brief().kind, (CallKind{CallWho::client, CallPurpose::checkIn, {}}));
    director->close();

    startMeeting(u"Weekly sync"_qs);
    EXPECT_EQ(director->kindState(), brief::BriefDirector::KindState::chosen);
    EXPECT_EQ(director->settledKind(), (CallKind{CallWho::client, CallPurpose::checkIn, {}}));
}

TEST(BriefEarlierCalls, SameDomainsOrSameSpaceOldestFirst) {
    const QDateTime t(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    const QUuid space = QUuid::createUuid();
    const auto noteWith = [&](int day, QStringList domains, std::optional<QUuid> in) {
        Note n;
        n.createdAt = t.addDays(day);
        MeetingBrief b = MeetingBrief::empty(t);
        b.domains = domains;
        n.brief = toJson(b);
        n.spaceID = in;
        return n;
    };
    const Note sameDomain = noteWith(3, {u"acme.com"_qs}, space);
    const Note sameSpace = noteWith(1, {u"other.com"_qs}, space);
    const Note unrelated = noteWith(2, {u"other.com"_qs}, std::nullopt);
    Note own = noteWith(4, {u"acme.com"_qs}, std::nullopt);
    Note noBrief = noteWith(0, {}, space);
    noBrief.brief.reset();
    const QList<Note> found =
        brief::BriefDirector::earlierCalls({u"acme.com"_qs}, {sameDomain, sameSpace, unrelated, own, noBrief}, own.id);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].id, sameSpace.id);
    EXPECT_EQ(found[1].id, sameDomain.id);
    EXPECT_TRUE(brief::BriefDirector::earlierCalls({}, {sameDomain}, std::nullopt).isEmpty());
}
