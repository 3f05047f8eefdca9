#include "Corvella/reader/ReaderQml.h"
#include "Corvella/window/LibraryWindow.h"
#include "tests/Corvella/reader/ReaderFixture.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

namespace corvella::testing {
namespace {

class ReaderView : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        QAccessible::setActive(true);
        registerReaderQml();
    }
    std::unique_ptr<LibraryWindow> openReader(const Note& note) {
        LibraryWindow::Seams seams;
        seams.library = [this]() -> NotesLibrary& { return *library; };
        auto controller = std::make_unique<LibraryWindow>(prefs, seams);
        controller->setPane(u"reader"_qs, readerPaneUrl());
        controller->show(std::nullopt, note.id);
        QCoreApplication::processEvents();
        return controller;
    }
    // Views made by Loaders and Repeaters are found through the visual tree, not the object tree.
    static QQuickItem* findIn(QQuickItem* from, const QString& name) {
        if (!from) return nullptr;
        if (from->objectName() == name) return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* hit = findIn(child, name)) return hit;
        return nullptr;
    }
    QQuickItem* find(LibraryWindow& controller, const QString& name) {
        return controller.window() ? findIn(controller.window()->contentItem(), name) : nullptr;
    }
    static QList<QQuickItem*> findAll(QQuickItem* from, const QString& name) {
        QList<QQuickItem*> out;
        if (from->objectName() == name) out << from;
        for (QQuickItem* child : from->childItems()) out << findAll(child, name);
        return out;
    }
    static QAccessibleInterface* accessible(QObject* item) { return QAccessible::queryAccessibleInterface(item); }
};

TEST_F(ReaderView, OpeningANoteShowsItsReaderWithPlainTexts) {
    Note meeting = makeNote(u"<b>Weekly</b> sync"_qs, clock.now());
    meeting.kind = NoteKind::meeting;
    meeting.body = u"# Agenda\n- <img src=x> item\n[site](javascript:alert(1))"_qs;
    meeting.transcript = {NoteSegment{QUuid::createUuid(), u"Hello."_qs, 0, 2, std::nullopt}};
    meeting = add(meeting);
    auto controller = openReader(meeting);
    ASSERT_TRUE(controller->window());
    QQuickItem* reader = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (reader = find(*controller, u"noteReader"_qs)) != nullptr; }));
    auto* model = reader->property("model").value<NoteReaderModel*>();
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->found());

    QQuickItem* title = find(*controller, u"readerTitle"_qs);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), u"<b>Weekly</b> sync"_qs);
    EXPECT_EQ(title->property("textFormat").toInt(), 0);  // Text.PlainText

    model->chooseTab(u"note"_qs);
    QCoreApplication::processEvents();
    const QList<QQuickItem*> blocks = findAll(reader, u"markdownBlock"_qs);
    EXPECT_FALSE(blocks.isEmpty());
    for (QQuickItem* block : blocks) {
        const QString html = block->property("text").toString();
        EXPECT_FALSE(html.contains(u"<img"_qs)) << html.toStdString();
        EXPECT_FALSE(html.contains(u"javascript"_qs)) << html.toStdString();
    }

    // Back returns to the list and keeps the note.
    QQuickItem* back = find(*controller, u"readerBack"_qs);
    ASSERT_TRUE(back);
    QMetaObject::invokeMethod(back, "clicked");
    EXPECT_FALSE(controller->state().openNote());
    EXPECT_TRUE(library->lookupNote(meeting.id));
}

TEST_F(ReaderView, AccessibilityNamesOfTheChrome) {
    Note memo = written(u"Memo"_qs, u"text"_qs);
    memo.summary = NoteSummary{};
    memo.summary->actions = {u"Call Anna"_qs};
    memo = add(memo);
    auto controller = openReader(memo);
    ASSERT_TRUE(testsupport::spinUntil([&] { return find(*controller, u"noteReader"_qs) != nullptr; }));
    controller->window()->resize(1400, 800);
    QCoreApplication::processEvents();

    QAccessibleInterface* back = accessible(find(*controller, u"readerBack"_qs));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text(QAccessible::Name), u"Back to your notes"_qs);
    QAccessibleInterface* actions = accessible(find(*controller, u"noteActions"_qs));
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->text(QAccessible::Name), u"Note actions"_qs);

    struct TabCase {
        const char* object;
        const char* name;
        bool selected;
    };
    for (const TabCase& c : {TabCase{"tab-summary", "Summary", true}, TabCase{"tab-todo", "To do", false},
                             TabCase{"tab-note", "Note", false}, TabCase{"tab-creations", "Creations", false}}) {
        SCOPED_TRACE(c.object);
        QAccessibleInterface* tab = accessible(find(*controller, QLatin1String(c.object)));
        ASSERT_TRUE(tab);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->text(QAccessible::Name), QLatin1String(c.name));
        EXPECT_EQ(tab->state().selected, c.selected);
    }
    EXPECT_FALSE(find(*controller, u"tab-transcript"_qs));

    // Wide enough: the inspector switch is offered and names the stored choice.
    QQuickItem* inspector = find(*controller, u"inspectorSwitch"_qs);
    ASSERT_TRUE(inspector);
    EXPECT_TRUE(inspector->isVisible());
    EXPECT_EQ(accessible(inspector)->text(QAccessible::Name), u"Show info"_qs);
    QMetaObject::invokeMethod(inspector, "clicked");
    EXPECT_TRUE(prefs.boolValue(NoteReaderModel::inspectorKey()));
    EXPECT_EQ(accessible(inspector)->text(QAccessible::Name), u"Hide info"_qs);
}

}  // namespace
}  // namespace corvella::testing
