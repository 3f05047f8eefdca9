#include "Corvella/searchpanel/NoteSearchPanelController.h"
#include "Corvella/indicator/OverlayPanel.h"
#include "platform/pasteboard/Pasteboard.h"

#include <gtest/gtest.h>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickView>

using namespace corvella;

namespace {

Note note(const QString& title, const QString& body, int created) {
    Note n;
    n.title = title;
    n.body = body;
    n.createdAt = n.updatedAt = QDateTime(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC).addSecs(created * 60);
    return n;
}

}  // namespace

TEST(NoteSearchControllerTest, KeysOpenCopyMoveAndAreSwallowedWithoutResults) {
    platform::FakePasteboard pasteboard;
    QList<QUuid> opened;
    QList<Note> notes = {note(QStringLiteral("Empty"), QString(), 2),
                         note(QStringLiteral("Full"), QStringLiteral("Body text"), 1)};
    NoteSearchPanelController controller(
        {nullptr, [&] { return notes; }, [] { return QList<Space>{}; }}, [&](const QUuid& id) { opened.append(id); },
        &pasteboard);
    controller.model().load(notes, {});
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return controller.handleKey(&event);
    };
    EXPECT_FALSE(press(Qt::Key_A));
    EXPECT_TRUE(press(Qt::Key_Return, Qt::ControlModifier));
    EXPECT_EQ(pasteboard.string(), QStringLiteral("Empty"));  // no text: the title
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_TRUE(press(Qt::Key_Enter, Qt::ControlModifier));
    EXPECT_EQ(pasteboard.string(), QStringLiteral("Body text"));
    EXPECT_TRUE(press(Qt::Key_Return, Qt::ShiftModifier));  // only Ctrl copies
    EXPECT_EQ(opened, QList<QUuid>{notes[1].id});
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(controller.model().selection(), 0);
    controller.model().setQuery(QStringLiteral("zebra"));
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_EQ(opened.size(), 1);
}

// The key hints stand beside a highlighted note only: a query that matches nothing takes them away,
// and notes that land while the panel is open bring them back.
TEST(NoteSearchControllerTest, KeyHintsShowOnlyWhileANoteIsHighlighted) {
    platform::FakePasteboard pasteboard;
    QList<Note> notes;  // the library is still being read
    NoteSearchPanelController controller({nullptr, [&] { return notes; }, [] { return QList<Space>{}; }},
                                         [](const QUuid&) {}, &pasteboard);
    controller.show();
    ASSERT_TRUE(controller.panel());
    QQuickItem* root = controller.panel()->window()->rootObject();
    ASSERT_TRUE(root);
    auto* hints = root->findChild<QQuickItem*>(QStringLiteral("keyHints"));
    ASSERT_TRUE(hints);
    const auto shown = [&] { return hints->property("visible").toBool(); };
    EXPECT_FALSE(shown());
    notes = {note(QStringLiteral("Walrus counts"), QString(), 1), note(QStringLiteral("Other"), QString(), 2)};
    controller.notesArrived();
    EXPECT_TRUE(shown()) << "notes arrived under the open panel";
    controller.model().setQuery(QStringLiteral("zebra"));
    EXPECT_FALSE(shown()) << "beside \"No notes match\"";
    controller.model().setQuery(QStringLiteral("walrus"));
    EXPECT_TRUE(shown());
    controller.model().setQuery(QString());
    EXPECT_TRUE(shown());
}
