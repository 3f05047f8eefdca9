// The Today and Tasks panes on a real display: phases of the day with a scripted coach, a task dragged
// onto the timeline through the X server, the triage sheet adding what is ticked, the task menu and the
// Space menu.
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/tasks/TaskIntelligence.h"
#include "Corvella/taskviews/TaskRows.h"
#include "Corvella/taskviews/TaskViewsQml.h"
#include "Corvella/taskviews/TaskViewsServices.h"
#include "Corvella/taskviews/TasksPaneModel.h"
#include "Corvella/taskviews/TodayPaneModel.h"
#include "Corvella/window/LibraryState.h"
#include "platform/calendar/FakeCalendarStore.h"
#include "tests/Corvella/tasks/TasksFixture.h"
#include "tests/Corvella/taskviews/FakeTaskRecording.h"
#include "tests/Corvella/taskviews/FakeTodayCalendar.h"
#include "tests/support/DesignSystemCheck.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <deque>

// X11 last: its macros clash with Qt names.
#include "support/XTestDrag.h"

using namespace corvella;
using namespace corvella::testing;

namespace {

// Repeater items hang off their visual parent, not their QObject one.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

class TaskViewsE2E : public TasksTest {
protected:
    std::deque<QString> answers;
    std::unique_ptr<TaskIntelligence> intelligence;
    platform::FakeCalendarStore calendar;
    FakeTodayCalendar day;
    std::unique_ptr<QQuickView> view;

    void SetUp() override {
        TasksTest::SetUp();
        open();
        intelligence = std::make_unique<TaskIntelligence>(
            [this](QString, QString, bool, EnhancementClient::Purpose, int,
                   tessaline::CancellationToken) -> QCoro::Task<QString> {
                QString next = answers.empty() ? QString() : answers.front();
                if (!answers.empty()) answers.pop_front();
                co_return next;
            },
            clock);
        calendar.sourceList = {{u"l"_qs, platform::CalendarSource::Kind::local, u"Local"_qs}};
        library->setCalendarStore(&calendar);
        prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::calendarEnabled), true);
        auto& s = TaskViewsServices::current();
        s = TaskViewsServices{};
        s.library = library.get();
        s.intelligence = intelligence.get();
        s.preferences = &prefs;
        s.calendar = &day;
    }
    void TearDown() override {
        view.reset();
        TaskViewsServices::current() = TaskViewsServices{};
        TasksTest::TearDown();
    }
    QQuickItem* show(const QString& file) {
        view = std::make_unique<QQuickView>();
        registerTaskViewsQml(*view->engine());
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(900, 900);
        view->setSource(QUrl(u"qrc:/Corvella/Tasks/qml/"_qs + file));
        if (view->status() != QQuickView::Ready) {
            for (const auto& e : view->errors()) ADD_FAILURE() << e.toString().toStdString();
            return nullptr;
        }
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        return view->rootObject();
    }
    QPoint onScreen(QQuickItem* item, QPointF local) const {
        return view->mapToGlobal(item->mapToScene(local).toPoint());
    }
    // A component of the module made in the view's engine, with the given properties.
    QObject* make(const QByteArray& type, const QVariantMap& properties) {
        QQmlComponent component(view->engine());
        component.setData("import Corvella.Tasks\n" + type + " {}\n", QUrl(u"qrc:/made.qml"_qs));
        QObject* made = component.createWithInitialProperties(properties);
        if (!made) ADD_FAILURE() << component.errorString().toStdString();
        if (auto* item = qobject_cast<QQuickItem*>(made)) item->setParentItem(view->rootObject());
        if (made) made->setParent(view->rootObject());
        return made;
    }
    bool shows(const char* name) const {
        auto* object = view->rootObject()->findChild<QObject*>(QString::fromLatin1(name));
        if (!object) return false;
        if (auto* item = qobject_cast<QQuickItem*>(object)) return item->isVisible();
        return object->property("opened").toBool();  // a popup
    }
};

}  // namespace

TEST_F(TaskViewsE2E, TodayPhasesAndADropOnTheTimeline) {
    library->saveFocus(makeDay(daysAgo(1)));
    Profile p = library->profile();
    p.whatYouDo = u"Runs a studio"_qs;
    library->updateProfile(p);  // on disk: the pane reloads the library when it appears
    TaskItem pitch = makeTask(u"Send the pitch"_qs, tasksStart);
    library->saveTask(pitch, false);

    QQuickItem* root = show(u"TodayPane.qml"_qs);
    ASSERT_TRUE(root);
    auto* today = root->property("model").value<TodayPaneModel*>();
    ASSERT_TRUE(today);
    EXPECT_TRUE(testsupport::spinUntil([&] { return shows("yesterdayGate"); }, std::chrono::seconds(5)));
    EXPECT_FALSE(shows("day"));

    today->closeYesterday(true);
    EXPECT_TRUE(testsupport::spinUntil([&] { return shows("questionCard"); }, std::chrono::seconds(5)));
    EXPECT_FALSE(shows("yesterdayGate"));

    answers = {u"OUTCOME\nSend the pitch\nFROM\n1\nWHY\nIt is due"_qs};
    auto asking = today->askCoach();
    testsupport::await(std::move(asking));
    EXPECT_TRUE(testsupport::spinUntil([&] { return shows("proposalCard"); }, std::chrono::seconds(5)))
        << today->phase().toStdString() << " " << today->failure().toStdString();
    today->commitProposal();
    EXPECT_TRUE(testsupport::spinUntil([&] { return shows("committedFocus"); }, std::chrono::seconds(5)));
    EXPECT_EQ(library->todayFocus()->taskID, pitch.id);

    // A task dropped 70 points below the top of the timeline gets 09:15.
    ASSERT_TRUE(shows("dayShape"));
    auto* timeline = root->findChild<QQuickItem*>(u"timeline"_qs);
    ASSERT_TRUE(timeline);
    TaskItem write = makeTask(u"Write"_qs, tasksStart);
    library->saveTask(write, false);
    QMetaObject::invokeMethod(timeline, "dropText", Q_ARG(QVariant, TaskRows::idText(write.id)), Q_ARG(QVariant, 70.0));
    ASSERT_TRUE(library->task(write.id)->scheduledStart);
    EXPECT_EQ(library->task(write.id)->scheduledStart->toLocalTime().time(), QTime(9, 15));
    const QString blockName = u"block-"_qs + TaskRows::idText(write.id);
    EXPECT_TRUE(testsupport::spinUntil([&] { return findItem(root, blockName) != nullptr; }, std::chrono::seconds(5)));
    EXPECT_EQ(today->blockBoxes().size(), 1);
    EXPECT_EQ(calendar.eventList.size(), 1);
    // Only a task's id is taken: other text, or an id below another line, is refused.
    TaskItem other = makeTask(u"Other"_qs, tasksStart);
    library->saveTask(other, false);
    for (const QString& text : {u"Pick up milk"_qs, u"Pick up milk\n"_qs + TaskRows::idText(other.id), QString()}) {
        QVariant taken;
        QMetaObject::invokeMethod(timeline, "dropText", Q_RETURN_ARG(QVariant, taken), Q_ARG(QVariant, text),
                                  Q_ARG(QVariant, 70.0));
        EXPECT_FALSE(taken.toBool()) << text.toStdString();
    }
    EXPECT_FALSE(library->task(other.id)->scheduledStart);
    EXPECT_EQ(calendar.eventList.size(), 1);
}

// The monitor reading the calendar again while Today is open: the meeting added shows, then moves, with
// nothing else changing; access granted meanwhile brings the day's hours.
TEST_F(TaskViewsE2E, TodayFollowsTheCalendarWhileItIsOpen) {
    day.authorized = false;
    QQuickItem* root = show(u"TodayPane.qml"_qs);
    ASSERT_TRUE(root);
    EXPECT_EQ(day.refreshes, 1) << "showing the pane asks the monitor to read the calendar";
    QTest::qWait(100);
    EXPECT_FALSE(shows("dayShape"));

    day.authorized = true;
    day.tell();
    ASSERT_TRUE(testsupport::spinUntil([&] { return shows("dayShape"); }, std::chrono::seconds(5)));
    EXPECT_FALSE(findItem(root, u"meeting"_qs));

    const QDateTime ten(tasksStart.toLocalTime().date(), QTime(10, 0));
    day.meetings = {{u"Design review"_qs, ten, ten.addSecs(1800)}};
    day.tell();
    QQuickItem* meeting = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (meeting = findItem(root, u"meeting"_qs)) != nullptr; },
                                       std::chrono::seconds(5)));
    EXPECT_DOUBLE_EQ(meeting->y(), 2 * 56);  // two hours below 08:00
    testsupport::keepPicture(*view, u"today-meeting-added.png"_qs);

    day.meetings = {{u"Design review"_qs, ten.addSecs(3600), ten.addSecs(3600 + 1800)}};
    day.tell();
    EXPECT_TRUE(testsupport::spinUntil(
        [&] {
            QQuickItem* moved = findItem(root, u"meeting"_qs);
            return moved && moved->y() == 3 * 56;
        },
        std::chrono::seconds(5)));
}

// Through the day's phases Today shows only the design system's controls; a task typed and sent with
// Return leaves the field empty and with the keyboard, so the next one is simply typed.
TEST_F(TaskViewsE2E, TodayIsDrawnByTheDesignSystemAndTheTaskFieldEmptiesAfterAdding) {
    library->saveFocus(makeDay(daysAgo(1)));
    Profile p = library->profile();
    p.whatYouDo = u"Runs a studio"_qs;
    library->updateProfile(p);
    TaskItem pitch = makeTask(u"Send the pitch"_qs, tasksStart);
    library->saveTask(pitch, false);
    QQuickItem* root = show(u"TodayPane.qml"_qs);
    ASSERT_TRUE(root);
    auto* today = root->property("model").value<TodayPaneModel*>();
    ASSERT_TRUE(today);
    const auto check = [&](const char* phase, const char* shown) {
        EXPECT_TRUE(testsupport::spinUntil([&] { return shows(shown); }, std::chrono::seconds(5))) << phase;
        QTest::qWait(100);
        testsupport::keepPicture(*view, QStringLiteral("today-%1.png").arg(QLatin1String(phase)));
        EXPECT_EQ(testsupport::controlsNotFromDesignSystem(*view), QStringList()) << phase;
    };
    check("yesterday", "yesterdayGate");
    today->closeYesterday(true);
    check("question", "questionCard");
    answers = {u"OUTCOME\nSend the pitch\nFROM\n1\nWHY\nIt is due"_qs};
    auto asking = today->askCoach();
    testsupport::await(std::move(asking));
    check("proposal", "proposalCard");
    today->commitProposal();
    check("committed", "committedFocus");
    today->closeToday(false);
    check("missed", "notDone");

    auto* field = root->findChild<QQuickItem*>(u"newTaskField"_qs);
    ASSERT_TRUE(field);
    for (int round = 0; round < 2; ++round) {
        QQuickItem* input = nullptr;
        std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
            if (!input && item->inherits("QQuickTextEdit")) input = item;
            for (QQuickItem* child : item->childItems()) find(child);
        };
        find(field);
        ASSERT_TRUE(input);
        if (round == 0) input->forceActiveFocus();
        for (QChar c : round == 0 ? u"Book the room"_qs : u"Call Anna"_qs) QTest::keyClick(view.get(), c.toLatin1());
        QTest::keyClick(view.get(), Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(field->property("text").toString(), QString()) << "after task " << round + 1;
        EXPECT_TRUE(input->hasActiveFocus()) << "the field let the keyboard go after task " << round + 1;
    }
    EXPECT_TRUE(std::ranges::any_of(library->tasks(), [](const TaskItem& t) { return t.title == u"Call Anna"_qs; }));
    testsupport::keepPicture(*view, QStringLiteral("today-after-adding.png"));
}

TEST_F(TaskViewsE2E, TheTriageSheetAddsTheTickedProposals) {
    FakeTaskRecording recorder(u"Call the venue, book a room"_qs);
    recorder.install();
    QQuickItem* root = show(u"TasksPane.qml"_qs);
    ASSERT_TRUE(root);
    auto* pane = root->property("model").value<TasksPaneModel*>();
    ASSERT_TRUE(pane);
    answers = {u"TASK: Call the venue\nTASK: Book a room\nTASK: Tidy the desk"_qs};
    pane->record();
    testsupport::await(pane->stopAndRead());
    EXPECT_TRUE(testsupport::spinUntil([&] { return shows("triage"); }, std::chrono::seconds(5)));
    pane->toggleProposal(2);
    // The sheet and its list menu are the design system's, with the sheet's sub-heading.
    EXPECT_TRUE(shows("triageSubheading"));
    QTest::qWait(100);
    testsupport::keepPicture(*view, u"triage-sheet.png"_qs);
    EXPECT_EQ(testsupport::controlsNotFromDesignSystem(*view), QStringList());
    auto* sheet = view->rootObject()->findChild<QObject*>(u"triage"_qs);
    ASSERT_TRUE(sheet);
    QQuickItem* bucket = findItem(sheet->property("contentItem").value<QQuickItem*>(), u"bucketButton"_qs);
    ASSERT_TRUE(bucket);
    auto* menu = bucket->findChild<QObject*>(u"bucketMenu"_qs);
    ASSERT_TRUE(menu);
    QMetaObject::invokeMethod(bucket, "clicked");
    EXPECT_TRUE(testsupport::spinUntil([&] { return menu->property("opened").toBool(); }, std::chrono::seconds(2)));
    testsupport::keepPicture(*view, u"triage-bucket-menu.png"_qs);
    EXPECT_EQ(testsupport::controlsNotFromDesignSystem(*view), QStringList());
    QMetaObject::invokeMethod(menu, "close");
    ASSERT_TRUE(testsupport::spinUntil([&] { return !menu->property("visible").toBool(); }, std::chrono::seconds(2)));
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !pane->showsTriage(); }, std::chrono::seconds(5)));
    EXPECT_EQ(titles(library->tasksForNote(recorder.note.id)), (QStringList{u"Call the venue"_qs, u"Book a room"_qs}));

    // Escape closes without adding.
    answers = {u"TASK: One more"_qs};
    pane->record();
    testsupport::await(pane->stopAndRead());
    ASSERT_TRUE(testsupport::spinUntil([&] { return shows("triage"); }, std::chrono::seconds(5)));
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !pane->showsTriage(); }, std::chrono::seconds(5)));
    EXPECT_EQ(library->tasksForNote(recorder.note.id).size(), 2);
}

TEST_F(TaskViewsE2E, TheTasksHeadingGoesToTheWindowBarOnceScrolledAway) {
    for (int i = 0; i < 30; ++i) library->saveTask(makeTask(u"Task %1"_qs.arg(i), tasksStart.addSecs(i)), false);
    testsupport::await(library->drain());
    LibraryState navigation(prefs);
    QQuickItem* root = show(u"TasksPane.qml"_qs);
    ASSERT_TRUE(root);
    root->setProperty("navigation", QVariant::fromValue<QObject*>(&navigation));
    auto* scroll = root->findChild<QQuickItem*>(u"libraryPageScroll"_qs);
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(testsupport::spinUntil([&] { return scroll->property("contentHeight").toDouble() > 1000; },
                                       std::chrono::seconds(5)));
    scroll->setProperty("contentY", 200.0);
    EXPECT_TRUE(navigation.isHeadingScrolledAway());
    scroll->setProperty("contentY", 0.0);
    EXPECT_FALSE(navigation.isHeadingScrolledAway());
}

TEST_F(TaskViewsE2E, DraggingATaskOntoTheTimelineMakesABlock) {
    TaskItem write = makeTask(u"Write the brief"_qs, tasksStart);
    library->saveTask(write, false);
    QQuickItem* root = show(u"TodayPane.qml"_qs);
    ASSERT_TRUE(root);
    const QString rowName = u"task-"_qs + TaskRows::idText(write.id);
    ASSERT_TRUE(
        testsupport::spinUntil([&] { return shows("dayShape") && findItem(root, rowName); }, std::chrono::seconds(5)));
    QQuickItem* row = findItem(root, rowName);
    auto* column = root->findChild<QQuickItem*>(u"blockColumn"_qs);
    ASSERT_TRUE(column);
    // The title, away from the tick and the menu; the block column 70 points below its top (09:15).
    const QPoint from = onScreen(row, QPointF(60, row->height() / 2));
    const QPoint to = onScreen(column, QPointF(column->width() / 2, 70));
    const QRect shown(view->position(), view->size());
    ASSERT_TRUE(shown.contains(from) && shown.contains(to))
        << from.x() << "," << from.y() << " -> " << to.x() << "," << to.y();

    std::atomic<bool> released = false;
    std::thread hand = testsupport::xtestDragInBackground(from, to, released);
    const bool blocked = testsupport::spinUntil(
        [&] { return released && library->task(write.id)->scheduledStart.has_value(); }, std::chrono::seconds(15));
    hand.join();
    ASSERT_TRUE(blocked);
    EXPECT_EQ(library->task(write.id)->scheduledStart->toLocalTime().time(), QTime(9, 15));
    EXPECT_TRUE(testsupport::spinUntil(
        [&] { return findItem(root, u"block-"_qs + TaskRows::idText(write.id)) != nullptr; }, std::chrono::seconds(5)));
    EXPECT_EQ(calendar.eventList.size(), 1);
}

TEST_F(TaskViewsE2E, TheTaskMenuOffersOtherListsAndTakingOffOnlyWhereGiven) {
    ASSERT_TRUE(show(u"TasksPane.qml"_qs));
    struct Case {
        TaskBucket bucket;
        bool offersRemove;
        QStringList shown;
    } cases[] = {
        {TaskBucket::next, false, {u"file-waiting"_qs, u"file-later"_qs, u"deleteDivider"_qs, u"delete"_qs}},
        {TaskBucket::done,
         false,
         {u"file-next"_qs, u"file-waiting"_qs, u"file-later"_qs, u"deleteDivider"_qs, u"delete"_qs}},
        {TaskBucket::waiting,
         true,
         {u"file-next"_qs, u"file-later"_qs, u"removeDivider"_qs, u"takeOff"_qs, u"deleteDivider"_qs, u"delete"_qs}},
    };
    for (const Case& c : cases) {
        const TaskItem task = makeTask(u"Call Ana"_qs, tasksStart, c.bucket);
        QObject* actions = make("TaskActionsMenu", {{u"task"_qs, TaskRows::row(task, QString(), false)},
                                                    {u"offersRemove"_qs, c.offersRemove}});
        ASSERT_TRUE(actions);
        auto* menu = actions->property("menu").value<QObject*>();
        ASSERT_TRUE(menu);
        QMetaObject::invokeMethod(menu, "open");
        ASSERT_TRUE(testsupport::spinUntil([&] { return menu->property("opened").toBool(); }, std::chrono::seconds(5)));
        QStringList shown;
        for (int i = 0; i < menu->property("count").toInt(); ++i) {
            QQuickItem* entry = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
            if (entry && entry->isVisible()) shown << entry->objectName();
        }
        EXPECT_EQ(shown, c.shown) << TaskBuckets::rawValue(c.bucket).toStdString();
        delete actions;
    }
}

TEST_F(TaskViewsE2E, TheSpaceMenuNamesTheSpaceInOneShortLineAndTakesTheNoteOut) {
    NotesLibrary notes(NoteStore{home.path() + u"/library/Notes"_qs, false}, NotesLocation::local,
                       NotesLibrary::Environment{&clock, &prefs});
    TaskViewsServices::current().notesLibrary = &notes;
    const Space space = *notes.createSpace(QString(80, u'w'), std::nullopt, u"#2E6FD8"_qs);
    Note note;
    note.title = u"Plan"_qs;
    note.createdAt = note.updatedAt = tasksStart;
    note.spaceID = space.id;
    notes.saveNote(note, false);

    ASSERT_TRUE(show(u"TasksPane.qml"_qs));
    auto* menu = qobject_cast<QQuickItem*>(make("SpaceMenu", {{u"noteID"_qs, RecordCoders::encodeUuid(note.id)}}));
    ASSERT_TRUE(menu);
    auto* label = menu->findChild<QQuickItem*>(u"spaceLabel"_qs);
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->isVisible());
    EXPECT_LE(menu->implicitWidth(), 240);
    EXPECT_GT(menu->implicitWidth(), 100);
    EXPECT_EQ(label->property("name").toString(), QString(80, u'w'));

    auto* entries = menu->findChild<QObject*>(u"spaceMenuEntries"_qs);
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->property("count").toInt(), 3);  // "No Space", the divider, the Space
    QQuickItem* noSpace = nullptr;
    QMetaObject::invokeMethod(entries, "itemAt", Q_RETURN_ARG(QQuickItem*, noSpace), Q_ARG(int, 0));
    ASSERT_TRUE(noSpace);
    EXPECT_EQ(noSpace->objectName(), u"noSpace"_qs);
    QMetaObject::invokeMethod(noSpace, "triggered");
    EXPECT_EQ(notes.lookupNote(note.id)->spaceID, std::nullopt);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !label->isVisible(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(menu->findChild<QQuickItem*>(u"noSpaceLabel"_qs)->isVisible());
    delete menu;
    testsupport::await(notes.drain());
    TaskViewsServices::current().notesLibrary = nullptr;
}
