// The reader's To do tab: rows that outlive other rows' changes, and a bounded number of rows laid out.
#include "Corvella/reader/ReaderQml.h"
#include "TessalineUI/TessalineUiQml.h"
#include "tests/Corvella/reader/ReaderFixture.h"
#include "tests/support/QuickItems.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <functional>

namespace corvella::testing {
namespace {

class TodoListView : public ReaderTasks {
protected:
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<NoteReaderModel> model;
    std::unique_ptr<QQuickItem> list;

    void SetUp() override {
        ReaderTasks::SetUp();
        registerReaderQml();
        tessaline::registerTessalineUiQml(engine);
        engine.addImportPath(u"qrc:/"_qs);
    }
    void TearDown() override {
        list.reset();
        model.reset();
        ReaderTasks::TearDown();
    }
    TaskItem task(const Note& note, const QString& title) {
        TaskItem t;
        t.id = QUuid::createUuid();
        t.title = title;
        t.bucket = TaskBucket::next;
        t.createdAt = t.updatedAt = clock.now();
        t.noteID = note.id;
        tasks->saveTask(t, false);
        return t;
    }
    bool show(const Note& note) {
        model = reader(note.id);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Corvella.Reader\nNoteTodoList { width: 600 }", QUrl(u"qrc:/todo.qml"_qs));
        list.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{u"model"_qs, QVariant::fromValue(model.get())}})));
        if (!list) {
            ADD_FAILURE() << component.errorString().toStdString();
            return false;
        }
        testsupport::showInWindow(window, list.get(), {600, 800});
        return true;
    }
    template <typename F>
    QList<QQuickItem*> matching(const F& f) const {
        return testsupport::quickItems(list.get(), f);
    }
    QQuickItem* rowTitled(const QString& title) const { return testsupport::taskRowTitled(list.get(), title); }
    bool isDone(const TaskItem& t) const { return tasks->task(t.id) && tasks->task(t.id)->bucket == TaskBucket::done; }
};

TEST_F(TodoListView, TwoTicksAFifthOfASecondApartBothLand) {
    const Note note = add(written(u"Plan"_qs, u"words"_qs));
    const TaskItem first = task(note, u"Book the room"_qs), second = task(note, u"Send the agenda"_qs);
    ASSERT_TRUE(show(note));
    QQuickItem* firstRow = rowTitled(first.title);
    QQuickItem* secondRow = rowTitled(second.title);
    ASSERT_TRUE(firstRow && secondRow);
    testsupport::tickTwoRowsApart(firstRow, secondRow);
    ASSERT_TRUE(testsupport::spinUntil([&] { return isDone(first); }, std::chrono::seconds(2)));
    EXPECT_EQ(rowTitled(second.title), secondRow) << "the other row is kept";
    EXPECT_TRUE(testsupport::spinUntil([&] { return isDone(second); }, std::chrono::seconds(2)))
        << "the second tick is not lost";
}

// The row that was ticked goes before the delay ends: the tick still lands.
TEST_F(TodoListView, ATickLandsWhenTheReaderTurnsOrClosesDuringItsDelay) {
    const Note note = add(written(u"Plan"_qs, u"words"_qs));
    const Note other = add(written(u"Other"_qs, u"words"_qs));
    const struct {
        const char* name;
        std::function<void()> takeAway;
    } cases[] = {
        {"the reader turns to another note", [&] { model->setNoteID(other.id); }},
        {"the reader closes",
         [&] {
             list.reset();
             model.reset();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TaskItem t = task(note, QString::fromLatin1(c.name));
        ASSERT_TRUE(show(note));
        QQuickItem* row = rowTitled(t.title);
        ASSERT_TRUE(row);
        QMetaObject::invokeMethod(row, "tick");
        EXPECT_TRUE(row->property("pendingTick").toBool()) << "the tick shows at once";
        EXPECT_FALSE(isDone(t)) << "and lands only after the delay";
        c.takeAway();
        EXPECT_TRUE(testsupport::spinUntil([&] { return isDone(t); }, std::chrono::seconds(2)));
    }
}

TEST_F(TodoListView, ANoteWithThousandsOfToDosLaysOutAPageAtATime) {
    QStringList actions;
    for (int i = 0; i < 3000; ++i) actions << u"Item %1"_qs.arg(i);
    const Note note = withActions(actions);
    ASSERT_TRUE(show(note));
    const auto actionRows = [&] {
        return matching([](QQuickItem* item) {
            return item->property("modelData").isValid() && item->property("radius").isValid();
        });
    };
    EXPECT_EQ(actionRows().size(), 200);
    QQuickItem* more = testsupport::quickItemsNamed(list.get(), u"showMoreTodos"_qs).value(0);
    ASSERT_TRUE(more);
    EXPECT_TRUE(more->isVisible());
    EXPECT_EQ(more->property("text").toString(), u"Show 200 more"_qs);
    QMetaObject::invokeMethod(more, "clicked");
    QCoreApplication::processEvents();
    EXPECT_EQ(actionRows().size(), 400);
    EXPECT_EQ(actionRows().last()->property("modelData").toMap().value(u"text"_qs).toString(), u"Item 399"_qs);
}

}  // namespace
}  // namespace corvella::testing
