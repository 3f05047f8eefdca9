#include "Corvella/tasks/TaskTicks.h"
#include "TasksFixture.h"
#include "tests/support/QuitAsTheApp.h"

#include <QUndoStack>

using namespace corvella;
using namespace corvella::testing;

TEST_F(TasksTest, SavingClipsRefusesBlankTitlesAndKeepsPlaces) {
    open();
    TaskItem a = makeTask(u"first"_qs, tasksStart);
    TaskItem b = makeTask(u"second"_qs, tasksStart.addSecs(1));
    library->saveTask(a, false);
    library->saveTask(b, false);
    TaskItem blank = makeTask(u" \n "_qs, tasksStart);
    library->saveTask(blank, true);
    a.title = QString(200, u'x');
    clock.advance(std::chrono::seconds(30));
    library->saveTask(a, true);
    drain();

    ASSERT_EQ(library->tasks().size(), 2);
    EXPECT_EQ(library->tasks()[0].id, a.id);  // replaced in place
    EXPECT_EQ(library->tasks()[0].title, QString(120, u'x') + QChar(0x2026));
    EXPECT_EQ(library->tasks()[0].updatedAt, clock.now());
    EXPECT_EQ(onDisk(localRoot(), a.id)->title, library->tasks()[0].title);
    EXPECT_FALSE(QFileInfo::exists(taskFile(localRoot(), blank.id)));
}

TEST_F(TasksTest, MovingBetweenBuckets) {
    open();
    TaskItem t = makeTask(u"ship"_qs, tasksStart);
    t.scheduledStart = tasksStart.addSecs(3600);
    t.blockEventID = u"evt"_qs;
    TaskItem plain = makeTask(u"plain"_qs, tasksStart);
    plain.scheduledStart = tasksStart.addSecs(7200);
    library->saveTask(t, false);
    library->saveTask(plain, false);

    clock.advance(std::chrono::minutes(5));
    library->moveTask(t.id, TaskBucket::next);  // already there
    EXPECT_EQ(library->task(t.id)->updatedAt, tasksStart);

    library->moveTask(t.id, TaskBucket::done);
    EXPECT_EQ(library->task(t.id)->completedAt, clock.now());
    // Calendar writing is off here; the block goes with the task's time anyway.
    EXPECT_EQ(library->task(t.id)->blockEventID, std::nullopt);
    EXPECT_EQ(library->task(t.id)->scheduledStart, std::nullopt);
    library->moveTask(plain.id, TaskBucket::done);
    EXPECT_EQ(library->task(plain.id)->scheduledStart, tasksStart.addSecs(7200));

    library->moveTask(t.id, TaskBucket::later);
    EXPECT_EQ(library->task(t.id)->completedAt, std::nullopt);
    library->moveTask(QUuid::createUuid(), TaskBucket::done);  // no such task: nothing
    drain();
    EXPECT_EQ(onDisk(localRoot(), t.id)->bucket, TaskBucket::later);
}

// What the user ticked is done once the application has quit: a tick still in its delay when the quit
// begins, and one made while the quit is under way, after the stage that lands the waiting ones.
TEST_F(TasksTest, TicksLandWhenTheApplicationQuits) {
    open();
    const TaskItem waiting = makeTask(u"waiting"_qs, tasksStart);
    const TaskItem late = makeTask(u"late"_qs, tasksStart);
    library->saveTask(waiting, false);
    library->saveTask(late, false);
    TaskTicks& ticks = TaskTicks::of(*library);
    ticks.tickOff(waiting.id.toString());
    auto lateTick = tessaline::QuitSequence::add(tessaline::QuitSequence::Stage::release, u"a late tick"_qs,
                                                 [&]() -> QCoro::Task<> {
                                                     ticks.tickOff(late.id.toString());
                                                     co_return;
                                                 });
    const testsupport::QuitAsTheApp quit;
    quit();
    EXPECT_EQ(library->task(waiting.id)->bucket, TaskBucket::done);
    EXPECT_EQ(library->task(late.id)->bucket, TaskBucket::done);
}

TEST_F(TasksTest, UndoAndRedoOfADeleteAlternate) {
    open();
    TaskItem t = makeTask(u"call the bank"_qs, tasksStart);
    t.blockEventID = u"evt"_qs;
    t.scheduledStart = tasksStart.addSecs(600);
    library->saveTask(t, false);
    QUndoStack undo;
    library->deleteTask(t);
    library->registerDeleteUndo(t, &undo);
    drain();
    EXPECT_EQ(undo.undoText(), u"Delete Task"_qs);
    EXPECT_FALSE(library->task(t.id));
    EXPECT_FALSE(QFileInfo::exists(taskFile(localRoot(), t.id)));

    for (int round = 0; round < 2; ++round) {
        clock.advance(std::chrono::minutes(1));
        undo.undo();
        drain();
        ASSERT_TRUE(library->task(t.id)) << round;
        EXPECT_EQ(library->task(t.id)->updatedAt, tasksStart);  // not stamped
        EXPECT_EQ(library->task(t.id)->blockEventID, std::nullopt);
        EXPECT_EQ(library->task(t.id)->scheduledStart, std::nullopt);
        EXPECT_TRUE(QFileInfo::exists(taskFile(localRoot(), t.id)));
        EXPECT_EQ(undo.redoText(), u"Delete Task"_qs);
        undo.redo();
        drain();
        EXPECT_FALSE(library->task(t.id)) << round;
        EXPECT_FALSE(QFileInfo::exists(taskFile(localRoot(), t.id)));
    }
    library->registerDeleteUndo(t, nullptr);  // no manager: nothing to register
}

TEST_F(TasksTest, ProposedTasksAndPlacements) {
    open();
    const QUuid note = QUuid::createUuid();
    QList<ProposedTask> proposals{
        {.id = QUuid::createUuid(), .title = u"Book the room"_qs, .project = u"  Offsite "_qs, .isForToday = true},
        {.id = QUuid::createUuid(), .title = u"  "_qs},
        {.id = QUuid::createUuid(),
         .title = u"Wait for quote"_qs,
         .bucket = TaskBucket::waiting,
         .waitingOn = u" Ana "_qs,
         .effort = TaskEffort::quick,
         .lifeArea = u" "_qs},
    };
    const QList<TaskItem> added = library->addProposedTasks(proposals, note);
    ASSERT_EQ(added.size(), 2);
    EXPECT_EQ(added[0].project, u"Offsite"_qs);
    EXPECT_EQ(added[0].date, library->todayStart());
    EXPECT_EQ(added[0].noteID, note);
    EXPECT_EQ(added[1].waitingOn, u"Ana"_qs);
    EXPECT_EQ(added[1].lifeArea, std::nullopt);
    EXPECT_EQ(added[1].date, std::nullopt);
    EXPECT_EQ(titles(library->tasksForNote(note)), (QStringList{u"Book the room"_qs, u"Wait for quote"_qs}));

    TaskItem tomorrow = makeTask(u"tomorrow"_qs, tasksStart);
    tomorrow.date = library->todayStart().addDays(1);
    library->saveTask(tomorrow, false);
    library->applyPlacements({{added[0].id, false, u"not today"_qs},
                              {tomorrow.id, false, std::nullopt},
                              {added[1].id, true, u"Ana needs it"_qs},
                              {QUuid::createUuid(), true, std::nullopt}});
    EXPECT_EQ(library->task(added[0].id)->date, std::nullopt);
    EXPECT_EQ(library->task(added[0].id)->placementReason, u"not today"_qs);
    EXPECT_EQ(library->task(tomorrow.id)->date, tomorrow.date);
    EXPECT_EQ(library->task(added[1].id)->date, library->todayStart());
}

TEST_F(TasksTest, DisplayOrdersAndProjectFilter) {
    open();
    auto add = [&](const QString& title, qint64 createdSecs, TaskBucket bucket, std::optional<QString> project = {}) {
        TaskItem t = makeTask(title, tasksStart.addSecs(createdSecs), bucket);
        t.project = project;
        library->saveTask(t, false);
        return t;
    };
    add(u"old"_qs, -7200, TaskBucket::next, u"Launch"_qs);
    TaskItem datedToday = add(u"today, newer"_qs, -60, TaskBucket::next);
    add(u"new"_qs, -30, TaskBucket::next, u"  launch  "_qs);
    TaskItem datedOld = add(u"today, older"_qs, -3600, TaskBucket::next);
    for (TaskItem* t : {&datedToday, &datedOld}) {
        t->date = library->todayStart();
        library->saveTask(*t, false);
    }
    EXPECT_EQ(titles(library->tasksInBucket(TaskBucket::next, QString())),
              (QStringList{u"today, older"_qs, u"today, newer"_qs, u"old"_qs, u"new"_qs}));
    EXPECT_EQ(titles(library->tasksInBucket(TaskBucket::next, QString(), u" LAUNCH "_qs)),
              (QStringList{u"old"_qs, u"new"_qs}));
    EXPECT_EQ(titles(library->tasksInBucket(TaskBucket::next, QString(), u"  "_qs)),
              (QStringList{u"today, older"_qs, u"today, newer"_qs}));
    EXPECT_EQ(titles(library->tasksInBucket(TaskBucket::next, u"NEW"_qs)),
              (QStringList{u"today, newer"_qs, u"new"_qs}));

    TaskItem yesterday = add(u"done yesterday"_qs, -90000, TaskBucket::done);
    yesterday.completedAt = clock.now().addDays(-1);
    library->saveTask(yesterday, false);
    TaskItem minuteAgo = add(u"done a minute ago"_qs, -100000, TaskBucket::done);
    minuteAgo.completedAt = clock.now().addSecs(-60);
    library->saveTask(minuteAgo, false);
    TaskItem noCompletion = add(u"done, no date"_qs, -100, TaskBucket::done);
    noCompletion.updatedAt = clock.now().addSecs(-3600);
    library->saveTask(noCompletion, false);
    EXPECT_EQ(titles(library->tasksInBucket(TaskBucket::done, QString())),
              (QStringList{u"done a minute ago"_qs, u"done, no date"_qs, u"done yesterday"_qs}));
    EXPECT_EQ(library->countInBucket(TaskBucket::done), 3);
    EXPECT_EQ(library->projects(), (QStringList{u"Launch"_qs}));
}

TEST_F(TasksTest, ProjectsAndLifeAreasAreCountedCaseBlind) {
    open();
    auto add = [&](std::optional<QString> project, std::optional<QString> area, qint64 secs) {
        TaskItem t = makeTask(u"t"_qs, tasksStart.addSecs(secs));
        t.project = project;
        t.lifeArea = area;
        library->saveTask(t, false);
    };
    add(u"Beta"_qs, u"Health"_qs, 0);
    add(u"alpha"_qs, u"work"_qs, 10);
    add(u" ALPHA"_qs, u"Work "_qs, -10);
    add(u"Gamma"_qs, std::nullopt, 0);
    add(u"  "_qs, u"Family"_qs, -100);
    EXPECT_EQ(library->projects(), (QStringList{u"alpha"_qs, u"Beta"_qs, u"Gamma"_qs}));
    EXPECT_EQ(lifeAreasByRecentUse(library->tasks()), (QStringList{u"work"_qs, u"Health"_qs, u"Family"_qs}));
}

TEST_F(TasksTest, FocusDaysProfileAndClients) {
    open();
    library->saveFocus(makeDay(daysAgo(1)));
    library->saveFocus(makeDay(today()));
    library->saveFocus(makeDay(daysAgo(5)));
    DailyFocus changed = makeDay(daysAgo(1), FocusStatus::done);
    library->saveFocus(changed);
    ASSERT_EQ(library->days().size(), 3);
    EXPECT_EQ(library->days()[0].day, today());
    EXPECT_EQ(library->days()[1], changed);
    EXPECT_EQ(library->days()[2].day, daysAgo(5));
    EXPECT_TRUE(QFileInfo::exists(localRoot() + u"/Focus/"_qs + today() + u".json"_qs));
    // A key that is no day stays in memory but never becomes a path.
    library->saveFocus(makeDay(u"../../escape"_qs));
    EXPECT_FALSE(QFileInfo::exists(localRoot() + u"/Focus/../../escape.json"_qs));
    EXPECT_TRUE(QDir(localRoot() + u"/Focus"_qs).entryList({u"*.json"_qs}).size() == 3);

    Profile mine = library->profile();
    mine.whoYouAre = u"A designer"_qs;
    mine.shortTermGoals = u"Ship"_qs;
    mine.longTermGoals = u"Grow"_qs;
    library->setProfile(mine);
    Profile blank = Profile::empty(clock.now());
    QSignalSpy profileSpy(library.get(), &TasksLibrary::profileChanged);
    library->updateProfile(blank);
    EXPECT_EQ(profileSpy.count(), 0);
    EXPECT_FALSE(QFileInfo::exists(localRoot() + u"/Profile/profile.json"_qs));
    Profile full{u"other"_qs, u"Makes tools"_qs, u"x"_qs, u"y"_qs, u"never this"_qs, clock.now()};
    library->updateProfile(full);
    EXPECT_EQ(library->profile().whoYouAre, u"A designer"_qs);
    EXPECT_EQ(library->profile().whatYouDo, u"Makes tools"_qs);
    EXPECT_EQ(library->profile().avoid, QString());
    EXPECT_EQ(library->profileStore().load().whatYouDo, u"Makes tools"_qs);

    ClientDirectory clients;
    clients.setClient(u"Acme"_qs, u"acme.org"_qs);
    library->updateClients(clients);
    const QString clientsFile = localRoot() + u"/Profile/clients.json"_qs;
    QFile::remove(clientsFile);
    QSignalSpy clientSpy(library.get(), &TasksLibrary::clientsChanged);
    library->updateClients(clients);
    EXPECT_EQ(clientSpy.count(), 0);
    EXPECT_TRUE(QFileInfo::exists(clientsFile));  // rewritten though unchanged

    open();  // everything reads back
    EXPECT_EQ(library->days().size(), 3);
    EXPECT_EQ(library->clients(), clients);
    EXPECT_EQ(library->profile().whatYouDo, u"Makes tools"_qs);
}

TEST_F(TasksTest, FocusFilesNotNamedByTheirDayAreSkipped) {
    const QString focus = localRoot() + u"/Focus/"_qs;
    putFile(focus + daysAgo(2) + u".json"_qs, RecordCoders::encode(toJson(makeDay(daysAgo(2)))));
    putFile(focus + daysAgo(3) + u".json"_qs, RecordCoders::encode(toJson(makeDay(daysAgo(2)))));  // a copy
    putFile(focus + u"x.json"_qs, RecordCoders::encode(toJson(makeDay(u"../x"_qs))));
    putFile(focus + daysAgo(4) + u".json"_qs, "{not json");
    putFile(focus + daysAgo(1) + u".json"_qs, RecordCoders::encode(toJson(makeDay(daysAgo(1)))));
    putFile(focus + daysAgo(6) + u".JSON"_qs, RecordCoders::encode(toJson(makeDay(daysAgo(6)))));
    open();
    ASSERT_EQ(library->days().size(), 2);
    EXPECT_EQ(library->days()[0].day, daysAgo(1));
    EXPECT_EQ(library->days()[1].day, daysAgo(2));
}

TEST_F(TasksTest, AnUnreadableFocusOrClientsFileIsCopiedAsideBeforeItIsReplaced) {
    struct Case {
        const char* what;
        QString file;  // under the local root
        QByteArray damaged;
        std::function<void()> write;
    };
    ClientDirectory clients;
    clients.setClient(u"Acme"_qs, u"acme.org"_qs);
    const QList<Case> cases{
        {"a clients list that is no JSON", u"/Profile/clients.json"_qs,
         "{\"domains\": {\"acme.org\": ", [this, clients] { library->updateClients(clients); }},
        {"a clients list of the wrong shape", u"/Profile/clients.json"_qs, "{\"domains\": [\"acme.org\"]}",
         [this, clients] { library->updateClients(clients); }},
        {"today's focus cut short", u"/Focus/"_qs + today() + u".json"_qs, "{\"day\": \"" + today().toUtf8(),
         [this] { library->saveFocus(makeDay(today())); }},
        {"today's focus holding another day", u"/Focus/"_qs + today() + u".json"_qs,
         RecordCoders::encode(toJson(makeDay(daysAgo(1)))), [this] { library->saveFocus(makeDay(today())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(localRoot()).removeRecursively();
        const QString path = localRoot() + c.file;
        putFile(path, c.damaged);
        open();
        QSignalSpy told(library.get(), &TasksLibrary::keptUnreadableFile);
        c.write();
        c.write();  // a second save finds the new file readable: no second copy, nothing more to tell
        const QFileInfo info(path);
        const QStringList kept =
            info.dir().entryList({info.completeBaseName() + u" (unreadable *).json"_qs}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        QFile copy(info.dir().filePath(kept.first()));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), c.damaged);
        ASSERT_EQ(told.count(), 1);
        EXPECT_TRUE(told.first().first().toString().contains(kept.first()));
        EXPECT_EQ(library->lastError(), told.first().first().toString());
        open();  // the new file reads back
        EXPECT_EQ(library->clients().domains.isEmpty(), !c.file.contains(u"clients"_qs));
        EXPECT_EQ(library->todayFocus().has_value(), c.file.contains(u"Focus"_qs));
    }
}

TEST_F(TasksTest, CommittingAProposal) {
    open();
    TaskItem a = makeTask(u"a"_qs, tasksStart), b = makeTask(u"b"_qs, tasksStart), c = makeTask(u"c"_qs, tasksStart),
             d = makeTask(u"d"_qs, tasksStart), deep = makeTask(u"deep"_qs, tasksStart);
    deep.effort = TaskEffort::deep;
    const QList<TaskItem> numbered{a, b, c, d, deep};
    for (const TaskItem& t : numbered) library->saveTask(t, false);

    EXPECT_FALSE(library->commitProposal({.outcome = u"  \n"_qs}, numbered));
    EXPECT_FALSE(library->todayFocus());

    // The outcome's own task may support it; deep work, a duplicate, numbers outside the list and a
    // fourth task are passed over.
    CoachProposal p{u" Finish a "_qs, u"email"_qs, u"because"_qs, 1, {5, 1, 0, 9, 1, 2, 3, 4}};
    EXPECT_TRUE(library->commitProposal(p, numbered));
    const DailyFocus focus = *library->todayFocus();
    EXPECT_EQ(focus.outcome, u"Finish a"_qs);
    EXPECT_EQ(focus.taskID, a.id);
    EXPECT_TRUE(focus.proposedByCoach);
    EXPECT_EQ(focus.status, FocusStatus::committed);
    EXPECT_EQ(focus.supporting, (QList<QUuid>{a.id, b.id, c.id}));
    EXPECT_EQ(library->supportingProgress(), (QPair<int, int>{0, 3}));
    // One commitment a day.
    EXPECT_FALSE(library->commitProposal({.outcome = u"other"_qs}, numbered));

    for (std::optional<int> n : {std::optional<int>(0), std::optional<int>(6), std::optional<int>()}) {
        QFile::remove(localRoot() + u"/Focus/"_qs + today() + u".json"_qs);
        open();
        ASSERT_TRUE(library->commitProposal({.outcome = u"x"_qs, .outcomeNumber = n}, numbered));
        EXPECT_EQ(library->todayFocus()->taskID, std::nullopt);
    }
}

TEST_F(TasksTest, ClosingAndTheDayQueries) {
    open();
    TaskItem focusTask = makeTask(u"focus"_qs, tasksStart);
    TaskItem support = makeTask(u"support"_qs, tasksStart);
    support.effort = TaskEffort::quick;
    TaskItem due = makeTask(u"due"_qs, tasksStart);
    TaskItem deep = makeTask(u"deep"_qs, tasksStart);
    deep.effort = TaskEffort::deep;
    TaskItem shortOld = makeTask(u"short old"_qs, tasksStart.addSecs(-60));
    shortOld.effort = TaskEffort::short_;
    TaskItem shortNew = makeTask(u"short new"_qs, tasksStart.addSecs(-30));
    shortNew.effort = TaskEffort::short_;
    TaskItem none = makeTask(u"none"_qs, tasksStart.addSecs(-120));
    for (TaskItem* t : {&focusTask, &support, &due}) t->date = library->todayStart();
    for (const TaskItem& t : {focusTask, support, due, deep, shortOld, shortNew, none}) library->saveTask(t, false);

    DailyFocus yesterday = makeDay(daysAgo(1));
    library->saveFocus(yesterday);
    EXPECT_EQ(library->yesterdayFocus(), yesterday);
    library->closeFocus(yesterday, FocusStatus::missed);
    EXPECT_EQ(library->yesterdayFocus(), std::nullopt);  // closed
    EXPECT_EQ(library->days()[0].closedAt, clock.now());

    ASSERT_TRUE(library->commitProposal({u"focus"_qs, {}, {}, 1, {2}}, {focusTask, support}));
    EXPECT_EQ(titles(library->dueToday()), (QStringList{u"due"_qs}));
    EXPECT_EQ(titles(library->supportingTasks()), (QStringList{u"support"_qs}));
    EXPECT_EQ(titles(library->alongsideCandidates()),
              (QStringList{u"short new"_qs, u"short old"_qs, u"due"_qs, u"none"_qs}));

    library->closeFocus(*library->todayFocus(), FocusStatus::done);
    EXPECT_EQ(library->todayFocus()->status, FocusStatus::done);
    EXPECT_EQ(library->task(focusTask.id)->bucket, TaskBucket::done);
}
