#include "Corvella/tasks/TaskIntelligence.h"
#include "Corvella/taskviews/TaskRows.h"
#include "Corvella/taskviews/TaskViewsServices.h"
#include "Corvella/taskviews/TasksPaneModel.h"
#include "Corvella/taskviews/TodayPaneModel.h"
#include "platform/calendar/FakeCalendarStore.h"
#include "tests/Corvella/taskviews/FakeTaskRecording.h"
#include "tests/Corvella/taskviews/FakeTodayCalendar.h"
#include "tests/Corvella/tasks/TasksFixture.h"

#include <QUndoStack>
#include <deque>

using namespace corvella;
using namespace corvella::testing;

namespace {

// A coach that answers from a script, or refuses as the server does without consent.
struct ScriptedCoach {
    std::deque<QString> answers;
    bool consent = true;
    int requests = 0;
    TaskIntelligence::Generate generate() {
        return [this](QString, QString, bool, EnhancementClient::Purpose purpose, int,
                      tessaline::CancellationToken) -> QCoro::Task<QString> {
            ++requests;
            if (!consent) throw EnhancementClient::ClientError::consentRequired(purpose);
            QString next = answers.empty() ? QString() : answers.front();
            if (!answers.empty()) answers.pop_front();
            co_return next;
        };
    }
};

}  // namespace

class TaskViewsTest : public TasksTest {
protected:
    ScriptedCoach coach;
    std::unique_ptr<TaskIntelligence> intelligence;
    platform::FakeCalendarStore calendar;
    FakeTodayCalendar day;
    QUndoStack undo;

    void SetUp() override {
        TasksTest::SetUp();
        open();
        intelligence = std::make_unique<TaskIntelligence>(coach.generate(), clock);
        auto& s = TaskViewsServices::current();
        s = TaskViewsServices{};
        s.library = library.get();
        s.intelligence = intelligence.get();
        s.preferences = &prefs;
        s.undo = &undo;
        s.calendar = &day;
        library->setCalendarStore(&calendar);
        calendar.sourceList = {{u"l"_qs, platform::CalendarSource::Kind::local, u"Local"_qs}};
    }
    void TearDown() override {
        TaskViewsServices::current() = TaskViewsServices{};
        TasksTest::TearDown();
    }
    void setWork(const QString& whatYouDo) {
        Profile p = library->profile();
        p.whatYouDo = whatYouDo;
        library->setProfile(p);
    }
    TaskItem add(const QString& title, TaskBucket bucket = TaskBucket::next) {
        TaskItem t = makeTask(title, tasksStart.addSecs(library->tasks().size()), bucket);
        library->saveTask(t, false);
        return t;
    }
};

TEST_F(TaskViewsTest, TodayPhasesFromTheGateToACommitment) {
    library->saveFocus(makeDay(daysAgo(1)));
    TodayPaneModel today;
    EXPECT_EQ(today.phase(), u"gate"_qs);
    EXPECT_EQ(today.yesterdayOutcome(), u"Ship "_qs + daysAgo(1));
    today.closeYesterday(false);
    EXPECT_EQ(today.feedbackKind(), u"warning"_qs);
    EXPECT_EQ(today.phase(), u"asking"_qs);
    EXPECT_EQ(today.keptLine(), u"You have kept 0% of your last 1 commitments."_qs);

    setWork(u"Runs a studio"_qs);
    const TaskItem pitch = add(u"Send the pitch"_qs);
    const TaskItem call = add(u"Call Ana"_qs);
    coach.answers = {u"OUTCOME\nSend the pitch and call Ana\nFROM\n1\nSACRIFICE\nNo email\nALONGSIDE\n2"_qs};
    auto asking = today.askCoach();
    testsupport::await(std::move(asking));
    EXPECT_EQ(today.phase(), u"proposal"_qs);
    EXPECT_TRUE(today.proposalMap().value(u"joinsSeveral"_qs).toBool());
    EXPECT_TRUE(today.lastPayload().contains(u"1. [Next] Send the pitch"_qs));
    EXPECT_EQ(today.numberedForCoach().size(), 2);

    today.commitProposal();
    EXPECT_EQ(today.phase(), u"committed"_qs);
    EXPECT_EQ(library->todayFocus()->taskID, pitch.id);
    EXPECT_EQ(library->todayFocus()->supporting, (QList<QUuid>{call.id}));
    EXPECT_EQ(today.progressLine(), u"0 of 1 done"_qs);
    today.closeToday(true);
    EXPECT_EQ(library->task(pitch.id)->bucket, TaskBucket::done);
    EXPECT_EQ(today.focus().value(u"status"_qs), u"done"_qs);
    EXPECT_EQ(today.feedbackKind(), u"success"_qs);
}

TEST_F(TaskViewsTest, CoachFailuresShowTheirMessage) {
    TodayPaneModel today;
    add(u"a"_qs);
    // No "What you do" and nothing to draft it from: the profile step fails first.
    auto noProfile = today.askCoach();
    testsupport::await(std::move(noProfile));
    EXPECT_EQ(today.failure(), u"Corvella doesn't know your work yet. Record a few notes, or fill in About you."_qs);
    EXPECT_EQ(today.phase(), u"asking"_qs);
    EXPECT_EQ(coach.requests, 0);

    setWork(u"Runs a studio"_qs);
    coach.consent = false;
    auto refused = today.askCoach();
    testsupport::await(std::move(refused));
    EXPECT_EQ(today.failure(), u"Sending this is off. Turn it on in About, under What leaves this device."_qs);
    EXPECT_FALSE(today.lastPayload().isEmpty());  // kept although the request failed
    EXPECT_FALSE(today.isThinking());

    // The coach decides by itself only when both switches are on and nothing else is showing.
    coach.consent = true;
    coach.answers = {u"OUTCOME\nx"_qs};
    prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::coachDecidesToday), true);
    testsupport::await(today.autoStart());
    EXPECT_EQ(today.phase(), u"asking"_qs);  // coach_enabled is off
    prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::coachEnabled), true);
    testsupport::await(today.autoStart());
    EXPECT_EQ(today.phase(), u"asking"_qs);  // a failure is showing
}

TEST_F(TaskViewsTest, ClosingYesterdayLeavesTheCoachForTheNextShowing) {
    prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::coachEnabled), true);
    prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::coachDecidesToday), true);
    library->saveFocus(makeDay(daysAgo(1)));
    coach.answers = {u"OUTCOME\nSend the pitch"_qs};
    TodayPaneModel today;
    today.appear();
    setWork(u"Runs a studio"_qs);  // after the reload that showing the pane makes
    add(u"Send the pitch"_qs);
    EXPECT_EQ(today.phase(), u"gate"_qs);  // no run while the gate shows
    today.closeYesterday(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(coach.requests, 0);
    EXPECT_FALSE(today.isThinking());
    EXPECT_EQ(today.phase(), u"asking"_qs);

    TodayPaneModel shownAgain;
    testsupport::await(shownAgain.autoStart());
    EXPECT_EQ(coach.requests, 1) << shownAgain.failure().toStdString();
    EXPECT_EQ(shownAgain.phase(), u"proposal"_qs);
}

TEST_F(TaskViewsTest, TheButtonAsksOnceWhenTheCoachMayDecideTheDay) {
    // "coach decides today" on, "coach enabled" off: the button switches the coach on, which is also a
    // reason for the automatic start; still one request, and its answer stays.
    prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::coachDecidesToday), true);
    setWork(u"Runs a studio"_qs);
    add(u"Send the pitch"_qs);
    coach.answers = {u"OUTCOME\nfirst"_qs, u"OUTCOME\nsecond"_qs};
    TodayPaneModel today;
    today.askFromButton();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !today.isThinking(); }, std::chrono::seconds(5)));
    QCoreApplication::processEvents();
    EXPECT_EQ(coach.requests, 1);
    EXPECT_EQ(today.proposalMap().value(u"outcome"_qs).toString(), u"first"_qs);
    EXPECT_TRUE(prefs.boolValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::coachEnabled)));
}

TEST_F(TaskViewsTest, TheCoachNumbersAtMostSixtyOpenTasks) {
    setWork(u"Runs a studio"_qs);
    for (int i = 0; i < 75; ++i) add(u"task %1"_qs.arg(i));
    add(u"done"_qs, TaskBucket::done);
    coach.answers = {u"OUTCOME\nx\nFROM\n60"_qs};
    TodayPaneModel today;
    testsupport::await(today.askCoach());
    ASSERT_EQ(today.numberedForCoach().size(), 60);
    EXPECT_EQ(today.numberedForCoach().last().title, u"task 59"_qs);
    today.commitProposal();
    EXPECT_EQ(library->todayFocus()->taskID, library->tasks()[59].id);
}

TEST_F(TaskViewsTest, TypedTasksListsAndDeletingWithUndo) {
    TodayPaneModel today;
    today.setLane(u"done"_qs);
    today.setTyped(u" \n "_qs);
    today.addTypedTask();
    EXPECT_TRUE(library->tasks().isEmpty());
    EXPECT_EQ(today.typed(), u" \n "_qs);  // the field keeps its blanks
    today.setTyped(u"Book the venue"_qs);
    today.addTypedTask();
    EXPECT_EQ(today.lane(), u"next"_qs);
    EXPECT_EQ(today.typed(), QString());
    ASSERT_EQ(today.laneRows().size(), 1);
    const QString id = today.laneRows()[0].toMap().value(u"id"_qs).toString();
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(today.lanes()[0].toMap().value(u"label"_qs), u"Next 1"_qs);
    EXPECT_EQ(today.lanes()[1].toMap().value(u"label"_qs), u"Waiting 0"_qs);

    today.deleteTask(id);
    EXPECT_TRUE(library->tasks().isEmpty());
    EXPECT_EQ(today.feedbackKind(), u"impact"_qs);
    undo.undo();
    EXPECT_EQ(library->tasks().size(), 1);
    today.setLane(u"waiting"_qs);
    EXPECT_EQ(today.laneEmptyMessage(), u"You are not waiting on anybody."_qs);
}

TEST_F(TaskViewsTest, DroppingATaskOnTheTimelineMakesABlock) {
    prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::calendarEnabled), true);
    const TaskItem t = add(u"Write"_qs);
    TodayPaneModel today;
    ASSERT_TRUE(today.showsDayShape());
    EXPECT_EQ(today.dayShapeHint(), u"Drag anything from Next onto an hour to set that time aside."_qs);
    EXPECT_EQ(today.hourLabels().size(), 10);
    EXPECT_FALSE(today.dropOnTimeline(u"not an id"_qs, 70));
    EXPECT_TRUE(today.dropOnTimeline(TaskRows::idText(t.id) + u"\n"_qs + TaskRows::idText(QUuid::createUuid()), 70));
    const TaskItem blocked = *library->task(t.id);
    ASSERT_TRUE(blocked.scheduledStart);
    EXPECT_EQ(blocked.scheduledStart->toLocalTime().time(), QTime(9, 15));
    EXPECT_TRUE(blocked.blockEventID);
    EXPECT_EQ(today.dayShapeHint(), u"Move a block in your Calendar app and Corvella follows it."_qs);
    ASSERT_EQ(today.blockBoxes().size(), 1);
    EXPECT_DOUBLE_EQ(today.blockBoxes()[0].toMap().value(u"y"_qs).toDouble(), 70);
    today.removeBlock(TaskRows::idText(t.id));
    EXPECT_TRUE(today.blockBoxes().isEmpty());
    EXPECT_TRUE(calendar.eventList.isEmpty());

    prefs.remove(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::calendarEnabled));
    EXPECT_FALSE(today.showsDayShape());
}

TEST_F(TaskViewsTest, TasksPaneLinesSearchAndFilter) {
    TasksPaneModel pane;
    EXPECT_EQ(pane.openLine(), u"Nothing owed. Say what needs doing and it lands here."_qs);
    add(u"done one"_qs, TaskBucket::done);
    EXPECT_EQ(pane.openLine(), u"Nothing owed. Say what needs doing and it lands here."_qs);
    TaskItem waiting = add(u"quote"_qs, TaskBucket::waiting);
    EXPECT_EQ(pane.openLine(), u"1 thing open"_qs);
    for (int i = 0; i < 4; ++i) add(u"t%1"_qs.arg(i));
    EXPECT_EQ(pane.openLine(), u"5 things open"_qs);
    EXPECT_FALSE(pane.showsSearch());
    add(u"seventh"_qs);
    EXPECT_TRUE(pane.showsSearch());

    pane.setBucket(u"waiting"_qs);
    ASSERT_EQ(pane.rows().size(), 1);
    EXPECT_TRUE(pane.rows()[0].toMap().value(u"needsWaitingOn"_qs).toBool());
    waiting.waitingOn = u"Sam"_qs;
    waiting.effort = TaskEffort::quick;
    waiting.lifeArea = u"Work"_qs;
    library->saveTask(waiting, false);
    EXPECT_EQ(pane.rows()[0].toMap().value(u"subtitle"_qs), u"Quick · Waiting on Sam · Work"_qs);

    pane.setQuery(u"nothing like it"_qs);
    EXPECT_EQ(pane.emptyState().value(u"title"_qs), u"Nothing here matches that."_qs);
    pane.setQuery(QString());
    pane.setBucket(u"later"_qs);
    EXPECT_EQ(pane.emptyState().value(u"title"_qs), u"Nothing put off for now."_qs);
    EXPECT_EQ(pane.emptyState().value(u"symbol"_qs), u"moon.zzz"_qs);

    TaskItem p = add(u"in project"_qs);
    p.project = u"Launch"_qs;
    library->saveTask(p, false);
    pane.setBucket(u"next"_qs);
    pane.setProjectFilter(u"Launch"_qs);
    EXPECT_EQ(pane.rows().size(), 1);
    pane.setQuery(u"proj"_qs);
    pane.setBucket(u"waiting"_qs);
    EXPECT_EQ(pane.projectFilter(), QString());  // another list: all projects again
    EXPECT_EQ(pane.query(), u"proj"_qs);         // the search stays
}

TEST_F(TaskViewsTest, CaptureBarReadsARecordingIntoTheTriageSheet) {
    FakeTaskRecording recorder(u"Call the venue and ask Sam for the quote"_qs);
    recorder.install();
    TasksPaneModel pane;
    pane.setTyped(u"  "_qs);
    pane.submitTyped();
    EXPECT_TRUE(library->tasks().isEmpty());
    EXPECT_EQ(pane.typed(), QString());  // emptied even when nothing was saved
    pane.setBucket(u"done"_qs);
    pane.setTyped(u"typed one"_qs);
    pane.submitTyped();
    EXPECT_EQ(library->tasks().at(0).bucket, TaskBucket::next);

    coach.answers = {
        u"ROLE: taskOnly\nTASK: Call the venue\nEFFORT: quick\nAREA:  Health \nTASK: Get the quote\n"
        u"BUCKET: waiting\nWAITING ON: Sam\nTASK: Tidy up"_qs};
    pane.record();
    EXPECT_TRUE(recorder.recording);
    testsupport::await(pane.stopAndRead());
    ASSERT_TRUE(pane.showsTriage());
    ASSERT_EQ(pane.proposalList().size(), 3);
    EXPECT_EQ(pane.proposals()[0].toMap().value(u"detail"_qs), u"Quick · Health"_qs);
    EXPECT_EQ(pane.proposals()[1].toMap().value(u"detail"_qs), u"waiting on Sam"_qs);
    EXPECT_EQ(pane.addLabel(), u"Add 3"_qs);
    pane.toggleProposal(2);
    EXPECT_EQ(pane.addLabel(), u"Add 2"_qs);
    pane.setProposalBucket(0, u"later"_qs);
    pane.setProposalBucket(2, u"waiting"_qs);  // unticked: its menu is off
    pane.setProposalBucket(1, u"done"_qs);     // never offered
    pane.addAccepted();
    EXPECT_FALSE(pane.showsTriage());
    const QList<TaskItem> fromNote = library->tasksForNote(recorder.note.id);
    ASSERT_EQ(fromNote.size(), 2);
    EXPECT_EQ(fromNote[0].title, u"Call the venue"_qs);
    EXPECT_EQ(fromNote[0].bucket, TaskBucket::later);
    EXPECT_EQ(fromNote[1].bucket, TaskBucket::waiting);

    // A reading that fails shows its message until put away or the next recording.
    coach.consent = false;
    pane.record();
    testsupport::await(pane.stopAndRead());
    EXPECT_EQ(pane.captureFailure(), u"Sending this is off. Turn it on in About, under What leaves this device."_qs);
    pane.record();
    EXPECT_EQ(pane.captureFailure(), QString());
}

TEST(TaskMenu, OffersTheOtherOpenListsButNeverDone) {
    struct Case {
        TaskBucket bucket;
        QStringList targets;
    } cases[] = {
        {TaskBucket::next, {u"waiting"_qs, u"later"_qs}},
        {TaskBucket::waiting, {u"next"_qs, u"later"_qs}},
        {TaskBucket::later, {u"next"_qs, u"waiting"_qs}},
        {TaskBucket::done, {u"next"_qs, u"waiting"_qs, u"later"_qs}},
    };
    for (const Case& c : cases) {
        TaskItem task;
        task.id = QUuid::createUuid();
        task.bucket = c.bucket;
        QStringList buckets;
        for (const QVariant& target : TaskRows::fileTargets(task)) {
            const QVariantMap entry = target.toMap();
            const TaskBucket b = *TaskBuckets::fromRaw(entry.value(u"bucket"_qs).toString());
            EXPECT_EQ(entry.value(u"title"_qs).toString(), TaskBuckets::title(b));
            EXPECT_EQ(entry.value(u"symbol"_qs).toString(), TaskBuckets::systemImage(b));
            buckets << entry.value(u"bucket"_qs).toString();
        }
        EXPECT_EQ(buckets, c.targets) << TaskBuckets::rawValue(c.bucket).toStdString();
        // The row hands the same entries to its menu.
        EXPECT_EQ(TaskRows::row(task, QString(), false).value(u"fileTargets"_qs).toList().size(), c.targets.size());
    }
}

TEST(TaskMenu, TheDragPayloadIsTheUpperCaseIdAndOnlyAnIdReadsBack) {
    const QUuid id = QUuid::createUuid();
    const QString payload = TaskRows::idText(id);
    EXPECT_EQ(payload.size(), 36);
    EXPECT_EQ(payload, payload.toUpper());
    EXPECT_EQ(TaskRows::idFrom(payload), id);
    for (const QString& refused : {QString(), u"Send the pitch"_qs, payload.left(35), u"{"_qs + payload + u"}"_qs})
        EXPECT_EQ(TaskRows::idFrom(refused), std::nullopt) << refused.toStdString();
}
