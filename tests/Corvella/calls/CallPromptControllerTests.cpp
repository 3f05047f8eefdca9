#include "Corvella/calls/CallPromptController.h"
#include "Corvella/notes/CallRecord.h"
#include "Corvella/notes/RecordCoders.h"
#include "platform/calendar/FakeCalendarStore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace corvella::calls {
namespace {

using namespace std::chrono_literals;
using Phase = CallRecorder::Phase;

class FakeRecorder final : public CallRecorder {
public:
    Phase phaseNow = Phase::idle;
    std::optional<tessaline::Duration> started;
    std::optional<QUuid> note;
    QList<StartRequest> starts;
    QStringList callsNoted;
    int stops = 0;
    Phase phase() const override { return phaseNow; }
    std::optional<tessaline::Duration> startedAt() const override { return started; }
    std::optional<QUuid> noteID() const override { return note; }
    bool noteCallStarted(const QString& app) override {
        callsNoted << app;
        return phaseNow != Phase::idle;
    }
    void start(StartRequest request) override { starts << request; }
    void stop() override { ++stops; }
};

class FakePanel final : public CallPromptPresenter {
public:
    explicit FakePanel(QStringList& log) : log_(log) {}
    void present() override { log_ << u"present"_qs; }
    void orderOut() override { log_ << u"orderOut"_qs; }

private:
    QStringList& log_;
};

// The app-wide brief director as the prompt reaches it through the shell's seam.
class FakeDirector final : public corvella::BriefDirector {
public:
    int follows = 0;
    void readNow() override {}
    void followPhaseChange(MeetingRecorder::Phase) override {}
    void followIfRecording() override { ++follows; }
};

class PromptResolver final : public ApplicationResolver {
public:
    std::optional<DesktopApplication> applicationFor(std::int64_t pid) override {
        if (pid == 7) return DesktopApplication{u"zoom"_qs, u"Zoom"_qs, u"Zoom"_qs};
        return std::nullopt;
    }
    std::optional<DesktopApplication> application(const QString&) override { return std::nullopt; }
};

class CallPromptTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.path() + u"/prefs.conf"_qs};
    tessaline::ManualClock clock;
    std::shared_ptr<platform::audio::FakeCaptureClientList> clients =
        std::make_shared<platform::audio::FakeCaptureClientList>();
    CallDetector detector{{clients, std::make_shared<PromptResolver>(), &clock, 1}, 6s, 20s};
    platform::FakeCalendarStore store;
    CalendarMonitor monitor{std::make_shared<StoreCalendarAccess>(store), prefs, &clock};
    FakeRecorder recorder;
    bool hasRecorder = true;
    QStringList panelLog;
    QList<QUuid> stoppedNotes;
    FakeDirector director;
    bool hasDirector = true;
    std::unique_ptr<CallPromptController> controller;

    void SetUp() override {
        CallPromptController::Dependencies deps;
        deps.detector = &detector;
        deps.monitor = &monitor;
        deps.prefs = &prefs;
        deps.clock = &clock;
        deps.recorder = [this]() -> CallRecorder* { return hasRecorder ? &recorder : nullptr; };
        deps.clientFor = [](const MeetingEvent&) { return std::optional(u"Acme"_qs); };
        deps.memoryKeys = [](const QString& id, const QStringList&) { return QStringList{u"event:"_qs + id}; };
        deps.iconFor = [](const QString& id) { return id == u"zoom"_qs ? u"Zoom"_qs : QString(); };
        deps.briefDirector = [this]() -> corvella::BriefDirector* { return hasDirector ? &director : nullptr; };
        deps.makePanel = [this](CallPromptModel&, std::function<void()>, std::function<void()>) {
            return std::make_unique<FakePanel>(panelLog);
        };
        controller = std::make_unique<CallPromptController>(std::move(deps));
        controller->onRecordingStopped = [this](QUuid id) { stoppedNotes << id; };
    }
    void micTaken(bool taken) {
        clients->clients.clear();
        if (taken) clients->clients.push_back({0, 7, true, true});
        clients->emitChange();
    }
    MeetingEvent meeting(int people, bool accepted = true) {
        MeetingEvent m;
        m.id = u"m1"_qs;
        m.title = u"Roadmap"_qs;
        for (int i = 0; i < people; ++i) m.attendees << QStringLiteral("p%1@d%1.com").arg(i);
        m.ownDomain = u"d0.com"_qs;
        m.isOwnOrAccepted = accepted;
        return m;
    }
};

TEST_F(CallPromptTest, ADetectedCallIsOfferedAndWithdrawnAfterTwentySeconds) {
    micTaken(true);
    clock.advance(6s);
    EXPECT_TRUE(controller->isOffering());
    EXPECT_EQ(controller->model().detail(), u"Zoom is using your microphone."_qs);
    EXPECT_EQ(controller->model().icon(), u"Zoom"_qs);
    EXPECT_EQ(recorder.callsNoted, QStringList{u"Zoom"_qs});
    clock.advance(19s);
    EXPECT_TRUE(controller->isOffering());
    clock.advance(1s);
    EXPECT_FALSE(controller->isOffering());
    EXPECT_EQ(panelLog, (QStringList{u"present"_qs, u"orderOut"_qs}));
}

TEST_F(CallPromptTest, ACallDuringARecordingShowsNoPanelButFilesTheRecordingAsACall) {
    recorder.phaseNow = Phase::recording;
    micTaken(true);
    clock.advance(6s);
    EXPECT_FALSE(controller->isOffering());
    EXPECT_TRUE(panelLog.isEmpty());
    EXPECT_EQ(recorder.callsNoted, QStringList{u"Zoom"_qs});
    EXPECT_EQ(director.follows, 1) << "the brief follows the recording that just became a call";
}

TEST_F(CallPromptTest, TheBriefIsToldOnlyWhenARecordingBecameACall) {
    micTaken(true);
    clock.advance(6s);
    EXPECT_EQ(recorder.callsNoted, QStringList{u"Zoom"_qs});
    EXPECT_EQ(director.follows, 0) << "no recording was under way";

    micTaken(false);
    clock.advance(20s);
    recorder.phaseNow = Phase::recording;
    hasDirector = false;
    micTaken(true);
    clock.advance(6s);
    EXPECT_EQ(recorder.callsNoted.size(), 2) << "the recorder is told even before the director exists";
    EXPECT_EQ(director.follows, 0);
}

TEST_F(CallPromptTest, AcceptingACallRecordsItAsACallWithoutMeetingData) {
    micTaken(true);
    clock.advance(6s);
    controller->record();
    ASSERT_EQ(recorder.starts.size(), 1);
    EXPECT_EQ(recorder.starts.first(),
              (CallRecorder::StartRequest{QString(), std::nullopt, 1, {}, std::nullopt, {}, true}));
    EXPECT_FALSE(controller->isOffering());
}

TEST_F(CallPromptTest, TheStopRuleMeasuresFromTheLatestCallsStart) {
    struct Case {
        const char* what;
        Phase phase;
        std::optional<tessaline::Duration> startedAt;
        bool stops;
    };
    const tessaline::Duration began = 1000s;
    for (const Case& c : std::vector<Case>{{"started 3 min before", Phase::recording, began - 180s, false},
                                           {"started exactly 120 s before", Phase::recording, began - 120s, true},
                                           {"started 120.001 s before", Phase::recording, began - 120001ms, false},
                                           {"started 1 min before", Phase::paused, began - 60s, true},
                                           {"started after", Phase::starting, began + 5s, true},
                                           {"finishing", Phase::finishing, began, false},
                                           {"idle", Phase::idle, began, false},
                                           {"no start time", Phase::recording, std::nullopt, false}})
        EXPECT_EQ(CallPromptController::shouldStop(c.phase, c.startedAt, began), c.stops) << c.what;

    // Through the detector: a recording begun 60 s before the call stops when it ends, note first.
    clock.advance(1000s);
    recorder.phaseNow = Phase::recording;
    recorder.started = clock.continuous() - 60s;
    recorder.note = QUuid::createUuid();
    micTaken(true);
    clock.advance(6s);
    micTaken(false);
    clock.advance(20s);
    EXPECT_EQ(recorder.stops, 1);
    EXPECT_EQ(stoppedNotes, QList<QUuid>{*recorder.note});
}

TEST_F(CallPromptTest, MeetingOffersAndTheirTexts) {
    struct Case {
        int people;
        QString detail;
    };
    for (const Case& c : std::vector<Case>{{0, u"Roadmap"_qs}, {1, u"Roadmap"_qs}, {5, u"Roadmap, with 5 people."_qs}})
        EXPECT_EQ(CallPromptController::meetingDetail(meeting(c.people)), c.detail);

    controller->meetingBegan(meeting(3));
    EXPECT_TRUE(controller->isOffering());
    EXPECT_EQ(controller->model().icon(), QString());
    clock.advance(20s);
    EXPECT_TRUE(monitor.armed().contains(u"m1"_qs)) << "an offer that timed out is not made again";

    controller->meetingBegan(meeting(3));
    controller->record();
    ASSERT_EQ(recorder.starts.size(), 1);
    const CallRecorder::StartRequest& r = recorder.starts.first();
    EXPECT_EQ(r.title, u"Roadmap"_qs);
    EXPECT_EQ(r.client, u"Acme"_qs);
    EXPECT_EQ(r.participantCount, 3);
    EXPECT_EQ(r.attendeeDomains, (QStringList{u"d0.com"_qs, u"d1.com"_qs, u"d2.com"_qs}));
    EXPECT_EQ(r.ownDomain, u"d0.com"_qs);
    EXPECT_EQ(r.memoryKeys, QStringList{u"event:m1"_qs});
}

TEST_F(CallPromptTest, ArmingToRecordRecordsOnlyMeetingsTheUserTookOn) {
    prefs.setValue(u"calendar_arming"_qs, u"record"_qs);
    controller->meetingBegan(meeting(3, true));
    EXPECT_EQ(recorder.starts.size(), 1);
    EXPECT_FALSE(controller->isOffering());

    controller->meetingBegan(meeting(3, false));
    EXPECT_EQ(recorder.starts.size(), 1) << "an invitation never answered is offered, not recorded";
    EXPECT_TRUE(controller->isOffering());
}

TEST_F(CallPromptTest, ACallEndingOrTheSettingTurnedOffTakesTheOfferAway) {
    micTaken(true);
    clock.advance(6s);
    ASSERT_TRUE(controller->isOffering());
    controller->callEnded();
    EXPECT_FALSE(controller->isOffering()) << "the call's end withdraws at once";
    micTaken(false);
    clock.advance(20s);

    micTaken(true);
    clock.advance(6s);
    ASSERT_TRUE(controller->isOffering());
    prefs.setValue(u"notetaker_offers_to_record_calls"_qs, false);
    EXPECT_FALSE(controller->isOffering());
    EXPECT_FALSE(detector.isWatching());
    prefs.setValue(u"notetaker_offers_to_record_calls"_qs, true);
    EXPECT_TRUE(detector.isWatching());
    clock.advance(6s);
    EXPECT_TRUE(controller->isOffering()) << "the holder already there is offered 6 s later";
}

TEST_F(CallPromptTest, WithoutARecorderOffersStillShow) {
    hasRecorder = false;
    micTaken(true);
    clock.advance(6s);
    EXPECT_TRUE(controller->isOffering());
    controller->record();
    EXPECT_TRUE(recorder.starts.isEmpty());
}

TEST(CallRecords, Coding) {
    EXPECT_EQ(CallRecord::fromJson(QJsonObject{}), CallRecord{});
    EXPECT_EQ(CallRecord::fromJson(QJsonObject{{u"attendeeCount"_qs, QJsonValue::Null}}).attendeeCount, 1);
    EXPECT_THROW(CallRecord::fromJson(QJsonObject{{u"attendeeCount"_qs, u"3"_qs}}), RecordDecodingError);
    EXPECT_EQ(RecordCoders::encode(toJson(CallRecord{})),
              QByteArray("{\n  \"attendeeCount\" : 1,\n  \"attendeeDomains\" : [],\n  \"eventTitle\" : \"\",\n"
                         "  \"userChangedKind\" : false\n}"));

    CallRecord full{u"Plan"_qs,
                    4,
                    {u"b.com"_qs, u"a.com"_qs},
                    u"a.com"_qs,
                    u"Zoom"_qs,
                    QJsonObject{{u"who"_qs, u"client"_qs}},
                    std::nullopt,
                    QJsonObject{{u"who"_qs, u"team"_qs}},
                    true};
    EXPECT_EQ(CallRecord::fromJson(toJson(full)), full);
    EXPECT_FALSE(toJson(full).contains(u"firstRead"_qs));
    CallRecord swapped = full;
    swapped.attendeeDomains = {u"a.com"_qs, u"b.com"_qs};
    EXPECT_NE(swapped, full);
}

}  // namespace
}  // namespace corvella::calls
