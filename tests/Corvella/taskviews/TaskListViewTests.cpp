// The task list keeps each row while its task is listed, so a tick waiting out its delay is not lost
// when another row is ticked off meanwhile.
#include "Corvella/taskviews/TasksPaneModel.h"
#include "Corvella/taskviews/TodayPaneModel.h"
#include "TessalineUtils/SettingsKey.h"
#include "Corvella/taskviews/TaskViewsQml.h"
#include "Corvella/taskviews/TaskViewsServices.h"
#include "tests/Corvella/tasks/TasksFixture.h"
#include "tests/support/QuickItems.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QUndoStack>

using namespace corvella;
using namespace corvella::testing;

namespace {

class TaskListView : public TasksTest {
protected:
    QUndoStack undo;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> pane;

    void SetUp() override {
        TasksTest::SetUp();
        open();
        auto& s = TaskViewsServices::current();
        s = TaskViewsServices{};
        s.library = library.get();
        s.preferences = &prefs;
        s.undo = &undo;
        registerTaskViewsQml(engine);
    }
    void TearDown() override {
        pane.reset();
        TaskViewsServices::current() = TaskViewsServices{};
        TasksTest::TearDown();
    }
    TaskItem add(const QString& title) {
        TaskItem t = makeTask(title, tasksStart.addSecs(library->tasks().size()), TaskBucket::next);
        library->saveTask(t, false);
        return t;
    }
    bool load(const QByteArray& type = "TasksPane") {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Corvella.Tasks\n" + type + " { width: 600; height: 800 }",
                          QUrl(u"qrc:/pane.qml"_qs));
        pane.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!pane) {
            ADD_FAILURE() << component.errorString().toStdString();
            return false;
        }
        testsupport::showInWindow(window, pane.get(), {600, 800});
        return true;
    }
    QQuickItem* rowTitled(const QString& title) const { return testsupport::taskRowTitled(pane.get(), title); }
    bool isDone(const QUuid& id) const {
        const auto task = library->task(id);
        return task && task->bucket == TaskBucket::done;
    }
};

}  // namespace

TEST_F(TaskListView, TwoTicksAFifthOfASecondApartBothLand) {
    const TaskItem first = add(u"Call the plumber"_qs), second = add(u"Send the invoice"_qs),
                   third = add(u"Water the plants"_qs);
    ASSERT_TRUE(load());
    QQuickItem* firstRow = rowTitled(first.title);
    QQuickItem* secondRow = rowTitled(second.title);
    ASSERT_TRUE(firstRow && secondRow);

    testsupport::tickTwoRowsApart(firstRow, secondRow);
    EXPECT_TRUE(secondRow->property("pendingTick").toBool());
    ASSERT_TRUE(testsupport::spinUntil([&] { return isDone(first.id); }, std::chrono::seconds(2)));
    // The first task has left the open list; the second row waits on.
    ASSERT_EQ(rowTitled(second.title), secondRow) << "the other rows are kept";
    EXPECT_TRUE(secondRow->property("pendingTick").toBool());
    EXPECT_TRUE(testsupport::spinUntil([&] { return isDone(second.id); }, std::chrono::seconds(2)))
        << "the second tick is not lost";
    EXPECT_FALSE(isDone(third.id));
}

// A filter typed during the delay takes the row away; the tick still lands, and shows as pending on the
// row when the filter is cleared before it does.
TEST_F(TaskListView, ATickLandsWhenAFilterHidesItsRowDuringTheDelay) {
    const TaskItem plumber = add(u"Call the plumber"_qs), invoice = add(u"Send the invoice"_qs);
    ASSERT_TRUE(load());
    auto* model = pane->findChild<TasksPaneModel*>();
    ASSERT_TRUE(model);
    QQuickItem* row = rowTitled(plumber.title);
    ASSERT_TRUE(row);
    QMetaObject::invokeMethod(row, "tick");
    model->setQuery(u"invoice"_qs);
    QCoreApplication::processEvents();
    EXPECT_EQ(rowTitled(plumber.title), nullptr) << "the filter hides the ticked row";
    model->setQuery(QString());
    QCoreApplication::processEvents();
    QQuickItem* again = rowTitled(plumber.title);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->property("pendingTick").toBool()) << "a new row shows the tick still waiting";
    model->setQuery(u"invoice"_qs);
    EXPECT_TRUE(testsupport::spinUntil([&] { return isDone(plumber.id); }, std::chrono::seconds(2)));
    EXPECT_FALSE(isDone(invoice.id));
}

// Without a server Today says so where the coach would be offered, offers no coach and does not start
// it by itself.
TEST_F(TaskListView, WithoutAServerTodaySaysSoInsteadOfOfferingTheCoach) {
    const QString noServer = u"This copy of Corvella has no server to send this to."_qs;
    prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::coachEnabled), true);
    prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::coachDecidesToday), true);
    const auto before = TaskViewsServices::current().noServer;
    const auto restore = qScopeGuard([&] { TaskViewsServices::current().noServer = before; });
    for (const QString& said : {noServer, QString()}) {
        SCOPED_TRACE(said.isEmpty() ? "a server" : "no server");
        TaskViewsServices::current().noServer = [said] { return said; };
        ASSERT_TRUE(load("TodayPane"));
        auto* today = pane->findChild<TodayPaneModel*>();
        ASSERT_TRUE(today);
        QCoreApplication::processEvents();
        QQuickItem* ask = testsupport::quickItemsNamed(pane.get(), u"askCoach"_qs).value(0);
        QQuickItem* told = testsupport::quickItemsNamed(pane.get(), u"coachNoServer"_qs).value(0);
        ASSERT_TRUE(ask && told);
        EXPECT_EQ(ask->isVisible(), said.isEmpty());
        EXPECT_EQ(told->isVisible(), !said.isEmpty());
        if (said.isEmpty()) continue;
        EXPECT_EQ(told->property("text").toString(), noServer);
        today->askFromButton();
        QCoreApplication::processEvents();
        EXPECT_FALSE(today->isThinking());
        EXPECT_TRUE(today->failure().isEmpty()) << "nothing was asked that could fail";
    }
}
