#include "Corvella/ideas/IdeasLibrary.h"
#include "Corvella/meetings/TranscriptRetryCard.h"
#include "Corvella/notelist/NoteListActions.h"
#include "Corvella/reader/NoteBodyDraft.h"
#include "Corvella/reader/NoteDraftKeeper.h"
#include "Corvella/taskviews/TaskTriage.h"
#include "Corvella/reader/ReaderQml.h"
#include "Corvella/window/LibrarySidebarModel.h"
#include "Corvella/window/LibraryWindow.h"
#include "tests/Corvella/reader/ReaderFixture.h"
#include "tests/support/LogCapture.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QFile>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QWheelEvent>
#include <QTest>

#include <cstring>
#include <functional>

namespace corvella::testing {
namespace {

// Pieces that a Qt Quick Controls style draws come from the style's own QML files; the design
// system's controls draw themselves.
QStringList drawnByAControlsStyle(QQuickItem* from, const QString& within = {}) {
    QStringList found;
    QString here = within;
    if (const QQmlContext* context = qmlContext(from)) {
        const QString file = context->baseUrl().toString();
        if (file.contains(u"/QtQuick/Controls/"_qs)) {
            found << file.section(u'/', -1) + u" in "_qs + within;
            return found;
        }
        here = file.section(u'/', -1);
    }
    for (QQuickItem* child : from->childItems()) found << drawnByAControlsStyle(child, here);
    return found;
}

// Saves the window as a PNG beside the test's files, and in CORVELLA_SCREENSHOT_DIR when that is set.
QImage keepShot(QQuickWindow* window, const QString& folder, const QString& name) {
    QTest::qWait(150);
    const QImage shot = window->grabWindow();
    shot.save(folder + u'/' + name);
    if (const QString dir = qEnvironmentVariable("CORVELLA_SCREENSHOT_DIR"); !dir.isEmpty())
        shot.save(dir + u'/' + name);
    return shot;
}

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
    static void typeInto(QWindow* window, const QString& text) {
        for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
    }

    struct Editing {
        std::unique_ptr<LibraryWindow> controller;
        NoteReaderModel* model = nullptr;
        QQuickItem* area = nullptr;  // none when the editor did not come up
    };
    // The note's body editor in focus, its caret not yet placed.
    Editing startEditing(const Note& note) {
        Editing e{openReader(note)};
        QQuickItem* reader = nullptr;
        if (!testsupport::spinUntil([&] { return (reader = find(*e.controller, u"noteReader"_qs)) != nullptr; }))
            return e;
        e.model = reader->property("model").value<NoteReaderModel*>();
        e.model->chooseTab(u"note"_qs);
        QCoreApplication::processEvents();
        QQuickItem* edit = find(*e.controller, u"editBody"_qs);
        if (!edit) return e;
        QMetaObject::invokeMethod(edit, "clicked");
        QQuickItem* area = find(*e.controller, u"bodyEditor"_qs);
        if (area && testsupport::spinUntil([&] { return area->hasActiveFocus(); })) e.area = area;
        return e;
    }
};

TEST_F(ReaderView, EveryTabOfTheReaderIsDrawnByTheDesignSystem) {
    // The check itself: a control left to the default style is caught.
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nItem { Button { text: \"x\" } }", QUrl());
        std::unique_ptr<QObject> made(component.create());
        auto* item = qobject_cast<QQuickItem*>(made.get());
        ASSERT_TRUE(item) << component.errorString().toStdString();
        EXPECT_FALSE(drawnByAControlsStyle(item).isEmpty());
    }

    const Space work = *library->createSpace(u"Work"_qs, std::nullopt, u"#2E6FD8"_qs);
    Note meeting = makeNote(u"Design review"_qs, clock.now());
    meeting.kind = NoteKind::meeting;
    meeting.body = u"Agenda: the reader, the trash."_qs;
    meeting.audioFileName = u"recording.wav"_qs;
    meeting.suggestedSpaceID = work.id;
    NoteSummary summary;
    summary.overview = u"We looked at the reader."_qs;
    summary.actions = {u"Send the notes"_qs};
    meeting.summary = summary;
    meeting = add(meeting);
    drain();
    QFile(folderOf(meeting.id) + u"/recording.wav"_qs).open(QIODevice::WriteOnly);
    NoteReaderServices::standard().makeTranscriptRetry = [](const Note& note, QObject* parent) -> QObject* {
        return new TranscriptRetryCard(note, nullptr, {}, parent);
    };

    auto controller = openReader(meeting);
    ASSERT_TRUE(controller->window());
    controller->window()->resize(1000, 760);
    QQuickItem* reader = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (reader = find(*controller, u"noteReader"_qs)) != nullptr; }));
    auto* model = reader->property("model").value<NoteReaderModel*>();
    ASSERT_TRUE(testsupport::spinUntil([&] {
        QQuickItem* line = find(*controller, u"spaceSuggestion"_qs);
        return line && line->isVisible() && line->height() > 0;
    }));
    for (const QVariant& tab : model->tabs()) {
        const QString name = tab.toMap().value(u"id"_qs, tab).toString();
        SCOPED_TRACE(name.toStdString());
        model->chooseTab(name);
        QCoreApplication::processEvents();
        if (name == u"transcript") {
            QQuickItem* retry = nullptr;
            ASSERT_TRUE(testsupport::spinUntil([&] { return (retry = find(*controller, u"transcribeAgain"_qs)); }));
            EXPECT_TRUE(retry->isVisible());
        }
        const QImage shot = keepShot(controller->window(), home.path(), u"reader-"_qs + name + u".png"_qs);
        ASSERT_EQ(shot.size(), controller->window()->size() * controller->window()->devicePixelRatio());
        EXPECT_NE(shot.pixel(40, 40), shot.pixel(shot.width() / 2, shot.height() / 2)) << "an empty picture";
        const QStringList styled = drawnByAControlsStyle(reader);
        EXPECT_TRUE(styled.isEmpty()) << styled.join(u'\n').toStdString();
    }
}

TEST_F(ReaderView, FilesDroppedOnTheOpenNoteAreAttached) {
    const Note note = add(written(u"Trip"_qs, u"tickets"_qs));
    const QString ticket = home.path() + u"/ticket.pdf"_qs;
    {
        QFile file(ticket);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4");
    }
    auto controller = openReader(note);
    ASSERT_TRUE(controller->window());
    controller->window()->resize(1000, 700);
    QQuickItem* area = nullptr;
    ASSERT_TRUE(
        testsupport::spinUntil([&] { return (area = find(*controller, u"readerDropArea"_qs)) && area->height() > 0; }));
    auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = area->mapToScene(QPointF(area->width() / 2, 40)).toPoint();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(controller->window(), &enter);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(controller->window(), &dropped);
        return dropped.isAccepted();
    };
    EXPECT_FALSE(drop({QUrl(u"https://example.org/ticket.pdf"_qs)}));
    EXPECT_TRUE(drop({QUrl(u"https://example.org/"_qs), QUrl::fromLocalFile(ticket)}));
    ASSERT_TRUE(library->lookupNote(note.id)->source);
    EXPECT_EQ(library->lookupNote(note.id)->source->attachmentNames, QStringList{u"ticket.pdf"_qs});
}

TEST_F(ReaderView, FilesDroppedOnTheEditorOrBelowAShortNoteAreAttachedToo) {
    // An empty written note opens with its editor, which takes dragged text but not files.
    const Note note = add(written(u"Short"_qs, QString()));
    QStringList files;
    for (const char* name : {"ticket.pdf", "map.pdf"}) {
        files << home.path() + u'/' + QLatin1String(name);
        QFile file(files.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4");
    }
    auto controller = openReader(note);
    ASSERT_TRUE(controller->window());
    controller->window()->resize(1000, 700);
    QQuickItem* editor = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (editor = find(*controller, u"bodyEditor"_qs)) && editor->isVisible(); }));
    QCoreApplication::processEvents();
    auto drop = [&](const QString& file, QPoint at) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        data.setText(file);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(controller->window(), &enter);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(controller->window(), &dropped);
        return dropped.isAccepted();
    };
    EXPECT_TRUE(drop(files[0], editor->mapToScene(QPointF(editor->width() / 2, 40)).toPoint()));
    // Near the window's bottom edge, well below the end of the note.
    EXPECT_TRUE(drop(files[1], QPoint(500, 690)));
    ASSERT_TRUE(library->lookupNote(note.id)->source);
    EXPECT_EQ(library->lookupNote(note.id)->source->attachmentNames, (QStringList{u"ticket.pdf"_qs, u"map.pdf"_qs}));
    EXPECT_TRUE(stored(note.id).body.isEmpty()) << "no path typed into the body";
}

TEST_F(ReaderView, TheMetaLineFilesTheNoteThroughItsSpaceMenu) {
    const Space work = *library->createSpace(u"Work"_qs, std::nullopt, u"#2E6FD8"_qs);
    const Space home_ = *library->createSpace(u"Home"_qs, std::nullopt, std::nullopt);
    Note note = written(u"Plan"_qs, u"the plan"_qs);
    note.spaceID = work.id;
    note = add(note);
    auto controller = openReader(note);
    ASSERT_TRUE(controller->window());
    controller->window()->resize(1000, 700);
    QQuickItem* menu = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (menu = find(*controller, u"spaceMenu"_qs)) != nullptr; }));
    EXPECT_TRUE(menu->isVisible());
    auto* menuModel = menu->property("model").value<QObject*>();
    ASSERT_TRUE(menuModel);
    EXPECT_EQ(menuModel->property("spaceName").toString(), u"Work"_qs);

    clock.advance(std::chrono::seconds(60));
    QMetaObject::invokeMethod(menuModel, "choose", Q_ARG(QString, RecordCoders::encodeUuid(home_.id)));
    EXPECT_EQ(stored(note.id).spaceID, home_.id);
    EXPECT_GT(stored(note.id).updatedAt, note.updatedAt);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menuModel->property("spaceName").toString(), u"Home"_qs);

    // Out of every Space: the line drops the menu.
    QMetaObject::invokeMethod(menuModel, "choose", Q_ARG(QString, QString()));
    EXPECT_FALSE(stored(note.id).spaceID);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !menu->isVisible(); }));

    // A narrow reader puts the menu on a line of its own, under the kind and date.
    QMetaObject::invokeMethod(menuModel, "choose", Q_ARG(QString, RecordCoders::encodeUuid(work.id)));
    QQuickItem* meta = menu->parentItem();
    ASSERT_TRUE(testsupport::spinUntil([&] { return menu->isVisible(); }));
    const qreal besideY = menu->y();
    meta->setWidth(80);
    QCoreApplication::processEvents();
    EXPECT_EQ(menu->x(), 0);
    EXPECT_GT(menu->y(), besideY);
}

TEST_F(ReaderView, TheBodyEditorFollowsItsFocus) {
    // A written note with an empty body and a summary: the first typed character keeps the editor.
    {
        Note note = written(u"Empty"_qs, QString());
        note.summary = NoteSummary{};
        note.summary->overview = u"Said before."_qs;
        note = add(note);
        auto controller = openReader(note);
        QQuickItem* reader = nullptr;
        ASSERT_TRUE(testsupport::spinUntil([&] { return (reader = find(*controller, u"noteReader"_qs)) != nullptr; }));
        auto* model = reader->property("model").value<NoteReaderModel*>();
        model->chooseTab(u"note"_qs);
        QCoreApplication::processEvents();
        QQuickItem* area = find(*controller, u"bodyEditor"_qs);
        ASSERT_TRUE(area);
        EXPECT_TRUE(area->isVisible());
        controller->window()->requestActivate();
        area->forceActiveFocus();
        ASSERT_TRUE(testsupport::spinUntil([&] { return area->hasActiveFocus(); }));
        QTest::keyClick(controller->window(), 'H');
        QTest::keyClick(controller->window(), 'i');
        QCoreApplication::processEvents();
        EXPECT_EQ(model->draftBody(), u"Hi"_qs);
        EXPECT_TRUE(area->isVisible());
        EXPECT_TRUE(area->hasActiveFocus());
    }
    // A note opened for writing: a click away from the editor shows what was written as read.
    {
        const Note note = add(written(u"New"_qs, QString()));
        auto controller = openReader(note);
        controller->window()->resize(1000, 700);
        controller->window()->show();
        controller->window()->requestActivate();
        QQuickItem* area = nullptr;
        ASSERT_TRUE(testsupport::spinUntil([&] {
            return (area = find(*controller, u"bodyEditor"_qs)) != nullptr && area->hasActiveFocus();
        }));
        typeInto(controller->window(), u"Milk"_qs);
        QCoreApplication::processEvents();
        QTest::mouseClick(controller->window(), Qt::LeftButton, Qt::NoModifier, QPoint(500, 680));
        EXPECT_TRUE(testsupport::spinUntil([&] { return !area->isVisible(); }));
        QQuickItem* edit = find(*controller, u"editBody"_qs);
        ASSERT_TRUE(edit);
        EXPECT_TRUE(edit->isVisible());
        // "Edit" is explicit: the editor stays through a click away until Done.
        QMetaObject::invokeMethod(edit, "clicked");
        ASSERT_TRUE(testsupport::spinUntil([&] { return area->isVisible() && area->hasActiveFocus(); }));
        QTest::mouseClick(controller->window(), Qt::LeftButton, Qt::NoModifier, QPoint(500, 680));
        QCoreApplication::processEvents();
        EXPECT_TRUE(area->isVisible());
    }
}

TEST_F(ReaderView, AHighlightCommentKeepsItsFocusWhenTheReaderRefreshesAndIsSavedWhenItTurns) {
    Note note = written(u"Read"_qs, u"A line worth keeping. And more."_qs);
    note.addHighlight(u"A line worth keeping."_qs, 0);
    note = add(note);
    auto controller = openReader(note);
    controller->window()->show();
    controller->window()->requestActivate();
    QQuickItem* reader = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (reader = find(*controller, u"noteReader"_qs)) != nullptr; }));
    auto* model = reader->property("model").value<NoteReaderModel*>();
    model->chooseTab(u"note"_qs);
    QCoreApplication::processEvents();
    QQuickItem* field = find(*controller, u"highlightComment"_qs);
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    ASSERT_TRUE(testsupport::spinUntil([&] { return field->hasActiveFocus(); }));
    typeInto(controller->window(), u"why"_qs);
    // What a change of the tasks library does to the reader; another note saved meanwhile; and this
    // note saved elsewhere with a second highlight.
    QMetaObject::invokeMethod(model, "changed");
    add(written(u"Other"_qs, u"elsewhere"_qs));
    Note changed = stored(note.id);
    changed.addHighlight(u"And more."_qs, 22);
    library->saveNote(changed, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(findAll(reader, u"highlightComment"_qs).size(), 2);
    typeInto(controller->window(), u" not"_qs);
    QCoreApplication::processEvents();
    QQuickItem* after = find(*controller, u"highlightComment"_qs);
    EXPECT_EQ(after, field);
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_EQ(field->property("text").toString(), u"why not"_qs);

    // Turned to another note in place (the search panel, Resurface), the comment not entered is saved on
    // its own note: its field goes only once the reader shows the other one.
    const Note other = add(written(u"Elsewhere"_qs, u"Something else."_qs));
    controller->show(std::nullopt, other.id);
    QCoreApplication::processEvents();
    ASSERT_EQ(find(*controller, u"noteReader"_qs)->property("model").value<NoteReaderModel*>(), model);
    EXPECT_EQ(stored(note.id).highlights.first().comment, u"why not"_qs);
    EXPECT_TRUE(stored(other.id).highlights.isEmpty());
}

TEST_F(ReaderView, TheTranscriptHeaderCountsSegmentsAndCopiesTheWholeTranscript) {
    struct Case {
        QList<NoteSegment> segments;
        const char* lines;
        const char* copied;
    };
    const Case cases[] = {
        {{NoteSegment{QUuid::createUuid(), u"Hello."_qs, 0, 2, std::nullopt},
          NoteSegment{QUuid::createUuid(), u"How are you?"_qs, 2.2, 4, std::nullopt},
          NoteSegment{QUuid::createUuid(), u"Fine."_qs, 6, 7, u"Ana"_qs}},
         "3 lines", "Hello. How are you? Fine."},
        {{NoteSegment{QUuid::createUuid(), u"Alone."_qs, 0, 2, std::nullopt}}, "1 line", "Alone."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Note note = makeNote(u"Call"_qs, clock.now());
        note.kind = NoteKind::meeting;
        note.transcript = c.segments;
        note = add(note);
        auto controller = openReader(note);
        QQuickItem* reader = nullptr;
        ASSERT_TRUE(testsupport::spinUntil([&] { return (reader = find(*controller, u"noteReader"_qs)) != nullptr; }));
        reader->property("model").value<NoteReaderModel*>()->chooseTab(u"transcript"_qs);
        QCoreApplication::processEvents();
        QQuickItem* count = find(*controller, u"transcriptLineCount"_qs);
        QQuickItem* copy = find(*controller, u"copyTranscript"_qs);
        ASSERT_TRUE(count && copy);
        EXPECT_TRUE(count->isVisible());
        EXPECT_EQ(count->property("text").toString(), QLatin1String(c.lines));
        EXPECT_EQ(accessible(copy)->text(QAccessible::Name), u"Copy the transcript"_qs);
        QMetaObject::invokeMethod(copy, "clicked");
        EXPECT_EQ(copied, QLatin1String(c.copied));
    }
}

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

    // The To do tab lists the summary's action item, ready to become a task.
    QQuickItem* reader = find(*controller, u"noteReader"_qs);
    reader->property("model").value<NoteReaderModel*>()->chooseTab(u"todo"_qs);
    QCoreApplication::processEvents();
    QQuickItem* content = find(*controller, u"tabContent"_qs);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->property("status").toInt(), 1);  // Loader.Ready
    QAccessibleInterface* file = nullptr;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (QAccessibleInterface* a = accessible(item); a && a->text(QAccessible::Name) == u"Add to your tasks"_qs)
            file = a;
        for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(content);
    EXPECT_TRUE(file);
}

TEST_F(ReaderView, TheEditorCountsInUtf16AndOffersTheLineMenuOnALoneSlash) {
    const QString body = u"\U0001F600 Ship the reader in May"_qs;
    const Note memo = add(written(u"Plan"_qs, body));
    const Editing editing = startEditing(memo);
    ASSERT_TRUE(editing.area);
    LibraryWindow* controller = editing.controller.get();
    NoteReaderModel* model = editing.model;
    QQuickItem* area = editing.area;
    EXPECT_EQ(area->property("placeholderText").toString(), u"Your note. Type / for headings and lists."_qs);

    // The emoji before the selection is two units of the offset.
    QQuickItem* highlighter = find(*controller, u"highlightButton"_qs);
    ASSERT_TRUE(highlighter);
    EXPECT_FALSE(highlighter->isEnabled()) << "a bare caret highlights nothing";
    QMetaObject::invokeMethod(area, "select", Q_ARG(int, 3), Q_ARG(int, 12));
    EXPECT_TRUE(highlighter->isEnabled());
    QMetaObject::invokeMethod(highlighter, "clicked");
    const QList<Highlight> highlights = stored(memo.id).highlights;
    ASSERT_EQ(highlights.size(), 1);
    EXPECT_EQ(highlights[0].quote, u"Ship the"_qs);
    EXPECT_EQ(highlights[0].offset, 3);

    // Typed keys: "/" alone on a new line opens the line menu, a second character closes it.
    QObject* menu = area->parentItem()->findChild<QObject*>(u"slashMenu"_qs);
    ASSERT_TRUE(menu);
    auto menuShows = [&] { return menu->property("visible").toBool(); };
    area->setProperty("cursorPosition", int(body.size()));
    QTest::keyClick(controller->window(), Qt::Key_Return);
    QTest::keyClick(controller->window(), '/');
    EXPECT_TRUE(testsupport::spinUntil(menuShows, std::chrono::seconds(5)));
    QTest::keyClick(controller->window(), 'h');
    EXPECT_TRUE(testsupport::spinUntil([&] { return !menuShows(); }, std::chrono::seconds(5)));
    QTest::keyClick(controller->window(), Qt::Key_Backspace);
    ASSERT_TRUE(testsupport::spinUntil(menuShows, std::chrono::seconds(5)));
    EXPECT_EQ(model->draftBody(), body + u"\n/"_qs);

    // Heading 2 from the menu leaves "## " on that line with the caret at its end.
    QMetaObject::invokeMethod(area->parentItem(), "pickSlash", Q_ARG(QVariant, u"heading2"_qs));
    EXPECT_EQ(model->draftBody(), body + u"\n## "_qs);
    EXPECT_EQ(area->property("cursorPosition").toInt(), model->draftBody().size());
    EXPECT_TRUE(testsupport::spinUntil([&] { return !menuShows(); }, std::chrono::seconds(5)));
}

TEST_F(ReaderView, CommandsBeforeAnySelectionWorkAtTheEndOfTheDraft) {
    struct Case {
        const char* command;
        QString body;
        QString expected;
        int caret;
    };
    const Case cases[] = {
        {"heading1", u"first\nsecond"_qs, u"first\n# second"_qs, 14},
        {"bulletList", u"# first\n## second"_qs, u"# first\n- second"_qs, 16},
        {"heading2", u"first\n"_qs, u"first\n## "_qs, 9},
        {"bold", u"first\nsecond"_qs, u"first\nsecond****"_qs, 14},
        // Offsets count UTF-16 units: the emoji is two.
        {"heading1", u"a\n\U0001F600 b"_qs, u"a\n# \U0001F600 b"_qs, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const Note memo = add(written(u"Plan"_qs, c.body));
        const Editing e = startEditing(memo);
        ASSERT_TRUE(e.area);

        QMetaObject::invokeMethod(e.area->parentItem(), "run", Q_ARG(QVariant, QString::fromLatin1(c.command)));
        EXPECT_EQ(e.model->draftBody(), c.expected);
        EXPECT_EQ(e.area->property("cursorPosition").toInt(), c.caret);
    }
}

TEST_F(ReaderView, TypingGoesOnWhereItWasWhenAChangeFromElsewhereIsMergedIn) {
    struct Case {
        const char* what;
        QString elsewhere;  // the stored body as another computer saved it, under the typing
        QString expected;
    };
    const Case cases[] = {
        {"a paragraph added after the caret", u"Typed:\n\nfrom elsewhere"_qs, u"Typed: mine more\n\nfrom elsewhere"_qs},
        {"a paragraph added before it", u"from elsewhere\n\nTyped:"_qs, u"from elsewhere\n\nTyped: mine more"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Note memo = add(written(u"Plan"_qs, u"Typed:"_qs));
        const Editing e = startEditing(memo);
        ASSERT_TRUE(e.area);
        e.area->setProperty("cursorPosition", 6);
        typeInto(e.controller->window(), u" mine"_qs);
        ASSERT_EQ(e.model->draftBody(), u"Typed: mine"_qs);
        Note changed = stored(memo.id);
        changed.body = c.elsewhere;
        library->saveNote(changed, true);
        ASSERT_TRUE(testsupport::spinUntil([&] { return e.model->draftBody().contains(u"from elsewhere"_qs); }));
        typeInto(e.controller->window(), u" more"_qs);
        EXPECT_EQ(e.model->draftBody(), c.expected);
    }
}

TEST_F(ReaderView, TheWindowTitleFollowsTheOpenNoteTheOpenIdeaAndTheRoute) {
    const Note memo = add(written(u"Plan"_qs, u"Ship the reader"_qs));
    auto controller = openReader(memo);
    QQuickWindow* window = controller->window();
    ASSERT_TRUE(window);
    auto titled = [&](const QString& title) {
        return testsupport::spinUntil([&] { return window->title() == title; }, std::chrono::seconds(5));
    };
    EXPECT_TRUE(titled(u"Note"_qs)) << window->title().toStdString();

    // Back to the list by the reader's own control.
    QQuickItem* back = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (back = find(*controller, u"readerBack"_qs)) != nullptr; }));
    QMetaObject::invokeMethod(back, "clicked");
    EXPECT_TRUE(titled(u"Corvella"_qs)) << window->title().toStdString();
    EXPECT_FALSE(controller->state().openNote());

    LibraryState& state = controller->state();
    const QUuid idea = QUuid::createUuid();
    struct Step {
        const char* what;
        std::function<void()> change;
        QString title;
    };
    const Step steps[] = {
        {"a note opens again", [&] { state.showNote(memo.id); }, u"Note"_qs},
        {"the sidebar picks a task list", [&] { controller->context()->sidebar()->select(u"tasks.next"_qs); },
         u"Corvella"_qs},
        {"a note opens over the task list", [&] { state.showNote(memo.id); }, u"Note"_qs},
        {"the note closes", [&] { state.setOpenNote(std::nullopt); }, u"Corvella"_qs},
        {"an idea opens", [&] { state.showIdea(idea); }, u"Idea"_qs},
        {"the idea closes", [&] { state.setOpenIdea(std::nullopt); }, u"Corvella"_qs},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_TRUE(titled(step.title)) << window->title().toStdString();
    }

    // "Delete" in the reader's menu takes the reader away with the note; the title must not be left behind.
    state.showNote(memo.id);
    QQuickItem* reader = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (reader = find(*controller, u"noteReader"_qs)) != nullptr; }));
    reader->property("model").value<NoteReaderModel*>()->trash();
    EXPECT_TRUE(titled(u"Corvella"_qs)) << window->title().toStdString();
    EXPECT_FALSE(state.openNote());
    EXPECT_FALSE(library->lookupNote(memo.id));
}

TEST_F(ReaderView, BackToAListScrolledPastItsHeadingTitlesTheWindowWithTheList) {
    Note memo;
    for (int i = 0; i < 30; ++i) memo = add(written(u"Plan %1"_qs.arg(i), u"Ship the reader"_qs));
    auto controller = openReader(memo);
    QQuickWindow* window = controller->window();
    ASSERT_TRUE(window);
    QQuickItem* back = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (back = find(*controller, u"readerBack"_qs)) != nullptr; }));
    QMetaObject::invokeMethod(back, "clicked");
    QQuickItem* list = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        list = find(*controller, u"noteList"_qs);
        return list && list->isVisible();
    }));
    list->setProperty("contentY", list->property("originY").toReal() + 400);
    const QString heading = controller->context()->pageHeading();
    ASSERT_FALSE(heading.isEmpty());
    EXPECT_EQ(window->title(), heading);

    controller->state().showNote(memo.id);
    EXPECT_EQ(window->title(), u"Note"_qs);
    ASSERT_TRUE(testsupport::spinUntil([&] { return (back = find(*controller, u"readerBack"_qs)) != nullptr; }));
    QMetaObject::invokeMethod(back, "clicked");
    EXPECT_TRUE(testsupport::spinUntil([&] { return window->title() == heading; }, std::chrono::seconds(5)))
        << window->title().toStdString();
}

TEST_F(ReaderView, ALinkNoteShowsItsCardUnderTheTitleAtMost520Wide) {
    LinkCard card;
    card.kind = u"youtube"_qs;
    card.url = u"https://www.youtube.com/watch?v=abc"_qs;
    card.title = u"How rivers bend: meanders, oxbow lakes and the shape of valleys"_qs;
    card.author = u"Geo Channel"_qs;
    card.text = u"Why a river never runs straight for long, drawn from above and explained in ten minutes."_qs;
    const Note video = addLinkNote(u"How rivers bend"_qs, card, QColor(40, 110, 160));
    const Note plain = add(written(u"Groceries"_qs, u"milk"_qs));

    auto controller = openReader(video);
    ASSERT_TRUE(controller->window());
    controller->window()->resize(1200, 800);
    QQuickItem* box = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        box = find(*controller, u"readerLinkCard"_qs);
        return box && box->isVisible() && box->height() > 0;
    }));
    QQuickItem* title = find(*controller, u"readerTitle"_qs);
    ASSERT_TRUE(title);
    EXPECT_EQ(box->width(), 520);
    EXPECT_GE(box->mapToScene({0, 0}).y(), title->mapToScene({0, title->height()}).y() + 12);
    EXPECT_EQ(box->mapToScene({0, 0}).x(), title->mapToScene({0, 0}).x()) << "leading-aligned with the title";
    QQuickItem* kind = findIn(box, u"kindLine"_qs);
    ASSERT_TRUE(kind);
    EXPECT_EQ(kind->property("text").toString(), u"YouTube"_qs);
    QQuickItem* image = findIn(box, u"cardImage"_qs);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->isVisible());
    if (const QString dir = qEnvironmentVariable("CORVELLA_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QTest::qWait(200);
        controller->window()->grabWindow().save(dir + u"/reader-link-card.png"_qs);
    }

    // Its body is still only its address: the note tab offers to add a note instead of repeating it.
    QQuickItem* reader = find(*controller, u"noteReader"_qs);
    auto* model = reader->property("model").value<NoteReaderModel*>();
    model->chooseTab(u"note"_qs);
    QCoreApplication::processEvents();
    QQuickItem* edit = find(*controller, u"editBody"_qs);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->property("title").toString(), u"Add a note"_qs);
    for (QQuickItem* block : findAll(reader, u"markdownBlock"_qs)) EXPECT_FALSE(block->isVisible());
    model->setDraftBody(card.url + u"\n\nWorth a watch."_qs);
    EXPECT_EQ(edit->property("title").toString(), u"Edit"_qs);
    EXPECT_FALSE(findAll(reader, u"markdownBlock"_qs).isEmpty());
    model->setDraftBody(card.url);

    controller->show(std::nullopt, plain.id);
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return find(*controller, u"readerTitle"_qs)->property("text") == u"Groceries"_qs; }));
    box = find(*controller, u"readerLinkCard"_qs);
    EXPECT_FALSE(box && box->isVisible());
}

TEST_F(ReaderView, AHoveredCardGoesToThePreviewSeamAndThePreviewShowsTextPlainly) {
    const Note note = add(written(u"Plan"_qs, u"body"_qs));
    LibraryWindow::Seams seams;
    seams.library = [this]() -> NotesLibrary& { return *library; };
    std::vector<std::pair<QUuid, bool>> hovers;
    seams.hoverNote = [&](const Note& hovered, NotesLibrary&, bool inside) { hovers.emplace_back(hovered.id, inside); };
    LibraryWindow controller(prefs, seams);
    controller.setPane(u"preview"_qs, notePreviewWindowUrl());
    int closed = 0;
    controller.previewClosed = [&] { ++closed; };
    controller.show(LibraryRoute::all(), std::nullopt);
    ASSERT_TRUE(controller.window());
    QQuickItem* card = nullptr;
    const QString name = u"noteCard:"_qs + NoteListActions::dragText(note.id);
    ASSERT_TRUE(testsupport::spinUntil([&] { return (card = find(controller, name)) != nullptr; }));
    ASSERT_TRUE(testsupport::spinUntil([&] { return card->width() > 0 && card->isVisible(); }));
    const QPoint inside = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
    QTest::mouseMove(controller.window(), inside);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !hovers.empty(); }));
    EXPECT_EQ(hovers.back(), std::pair(note.id, true));
    QTest::mouseMove(controller.window(), QPoint(2, controller.window()->height() - 2));
    ASSERT_TRUE(testsupport::spinUntil([&] { return hovers.back().second == false; }));

    // A note's Markdown export is laid out as the reader shows a body, without its "---" details,
    // from escaped text: nothing in it is loaded. A plain text file stays plain text.
    const QString file = home.path() + u"/Plan.md"_qs;
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("---\ntitle: \"Plan\"\nrecorded_by: Corvella\n---\n\n# Plan\n<img src=\"https://example.org/x.png\">");
    }
    controller.showPreview({file});
    EXPECT_TRUE(controller.isPreviewVisible());
    QQuickWindow* preview = nullptr;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w != controller.window() && w->isVisible()) preview = qobject_cast<QQuickWindow*>(w);
    ASSERT_TRUE(preview);
    QCoreApplication::processEvents();
    const QList<QQuickItem*> blocks = findAll(preview->contentItem(), u"previewBlock"_qs);
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_TRUE(blocks[0]->property("text").toString().contains(u">Plan<"_qs));
    EXPECT_FALSE(blocks[1]->property("text").toString().contains(u"<img"_qs));
    EXPECT_TRUE(blocks[1]->property("text").toString().contains(u"&lt;img"_qs));
    QQuickItem* text = findIn(preview->contentItem(), u"previewText"_qs);
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->isVisible());
    const QString notes = home.path() + u"/notes.txt"_qs;
    {
        QFile out(notes);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("---\n# not a heading");
    }
    controller.showPreview({notes});
    QCoreApplication::processEvents();
    EXPECT_TRUE(text->isVisible());
    controller.closePreview();
    EXPECT_FALSE(controller.isPreviewVisible());
    EXPECT_EQ(closed, 1);
}

TEST_F(ReaderView, TheIdeasSectionOpensItsIdeasAndRelatedNotes) {
    IdeasLibrary ideas(NotesLocation::local, IdeaStore::at(root, false), [this] { return library->notes(); },
                       IdeasLibrary::Environment{&clock, &prefs});
    NoteReaderServices::standard().ideas = &ideas;
    Note memo = written(u"Team retro"_qs, u"Small teams ship faster."_qs);
    memo.summary = NoteSummary{};
    memo.summary->overview = u"What we learnt."_qs;
    memo = add(memo);
    const Note other = add(written(u"Hiring plan"_qs, u"text"_qs));
    Highlight passage;
    passage.quote = u"Small teams ship faster."_qs;
    const Idea alone = *ideas.addIdeaFromPassage(passage, memo, u"<b>Small</b> teams ship faster"_qs);
    Idea shared = *ideas.addIdeaFromPassage(passage, other, u"Every hire adds a conversation"_qs);
    shared.sources.append({memo.id, memo.title, memo.createdAt, u"text"_qs});
    shared.title = u"Hiring costs talk"_qs;
    ideas.saveIdea(shared, false);

    auto controller = openReader(memo);
    QQuickItem* section = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (section = find(*controller, u"noteIdeas"_qs)) != nullptr; }));
    EXPECT_TRUE(section->isVisible());
    const QList<QQuickItem*> rows = findAll(section, u"ideaRow"_qs);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(accessible(rows[0])->text(QAccessible::Name), u"Hiring costs talk"_qs);
    EXPECT_EQ(accessible(rows[1])->text(QAccessible::Name), u"<b>Small</b> teams ship faster"_qs);
    const QList<QQuickItem*> related = findAll(section, u"relatedNote"_qs);
    ASSERT_FALSE(related.isEmpty());
    EXPECT_EQ(accessible(related[0])->text(QAccessible::Name), u"Hiring plan"_qs);

    QMetaObject::invokeMethod(rows[1], "clicked");
    EXPECT_EQ(controller->state().openIdea(), alone.id);
    EXPECT_EQ(controller->state().route().kind, LibraryRoute::Kind::ideas);
    EXPECT_FALSE(controller->state().openNote());

    controller->show(std::nullopt, memo.id);
    ASSERT_TRUE(testsupport::spinUntil([&] { return (section = find(*controller, u"noteIdeas"_qs)) != nullptr; }));
    QMetaObject::invokeMethod(findAll(section, u"relatedNote"_qs)[0], "clicked");
    EXPECT_EQ(controller->state().openNote(), other.id);
    EXPECT_EQ(controller->state().route().kind, LibraryRoute::Kind::all);
    testsupport::await(ideas.drain());
}


TEST_F(ReaderView, TheReadBodyCanBeSelectedAndCopied) {
    const Note note = add(written(u"Plan"_qs, u"# Plan\nShip the **beta** on Friday."_qs));
    auto controller = openReader(note);
    QQuickItem* reader = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (reader = find(*controller, u"noteReader"_qs)) != nullptr; }));
    reader->property("model").value<NoteReaderModel*>()->chooseTab(u"note"_qs);
    QList<QQuickItem*> blocks;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        blocks = findAll(reader, u"markdownBlock"_qs);
        return blocks.size() == 2 && blocks[1]->isVisible() && blocks[1]->width() > 0;
    }));
    QQuickItem* paragraph = blocks[1];
    // A drag across the paragraph marks it, as it reads (the emphasis markers are not part of it).
    QQuickWindow* window = controller->window();
    const qreal middle = paragraph->height() / 2;
    const QPoint from = paragraph->mapToScene(QPointF(1, middle)).toPoint();
    const QPoint to = paragraph->mapToScene(QPointF(paragraph->property("contentWidth").toReal() + 2, middle)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step) QTest::mouseMove(window, from + (to - from) * step / 10);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    EXPECT_EQ(paragraph->property("selectedText").toString(), u"Ship the beta on Friday."_qs);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Ship the beta on Friday."_qs);
}

TEST_F(ReaderView, TheTabStripKeepsTheChosenTabInView) {
    Note meeting = written(u"Weekly sync"_qs, u"Agenda first."_qs);
    meeting.kind = NoteKind::meeting;
    meeting.transcript = {NoteSegment{QUuid::createUuid(), u"Welcome everyone."_qs, 0, 3, std::nullopt}};
    NoteSummary summary;
    summary.overview = u"About the roadmap."_qs;
    summary.actions = {u"Send the notes"_qs};
    summary.generatedAt = clock.now();
    meeting.summary = summary;
    meeting = add(meeting);
    auto controller = openReader(meeting);
    QQuickItem* reader = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (reader = find(*controller, u"noteReader"_qs)) != nullptr; }));
    auto* model = reader->property("model").value<NoteReaderModel*>();
    ASSERT_EQ(model->tabs().size(), 5);
    QQuickItem* strip = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (strip = find(*controller, u"tabStrip"_qs)) != nullptr; }));
    // A strip narrower than its tabs, as in a narrow window.
    strip->setWidth(240);
    QQuickItem* last = find(*controller, u"tab-creations"_qs);
    ASSERT_TRUE(last);
    ASSERT_GT(last->mapToItem(strip, QPointF(last->width(), 0)).x(), strip->width());
    // The visible part of a tab, in the strip's own coordinates.
    const auto inView = [&](const QString& tab) {
        QQuickItem* item = find(*controller, u"tab-"_qs + tab);
        const QRectF rect = item->mapRectToItem(strip, QRectF(0, 0, item->width(), item->height()));
        return rect.left() >= -0.5 && rect.right() <= strip->width() + 0.5;
    };
    for (const QString& tab : {u"creations"_qs, u"summary"_qs, u"note"_qs}) {
        SCOPED_TRACE(tab.toStdString());
        model->chooseTab(tab);
        EXPECT_TRUE(testsupport::spinUntil([&] { return inView(tab); }, std::chrono::seconds(3)));
    }
}

TEST_F(ReaderView, TypingBroughtBackReadsAtOnceAndItsBannerGoesOnceSaved) {
    const Note note = add(written(u"Plan"_qs, u"The old plan."_qs));
    const QString typed = u"The new plan, typed before the crash."_qs;
    {
        // What a reader left on disk when the app was killed.
        NoteDraftKeeper keeper;
        NoteBodyDraft body;
        body.load(note.body);
        body.setText(typed);
        keeper.follow(note.id, body);
        keeper.flush();
    }
    // The reader is open on another note, then turns to this one.
    auto controller = openReader(add(written(u"Other"_qs, u"Something else."_qs)));
    QQuickItem* reader = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (reader = find(*controller, u"noteReader"_qs)) != nullptr; }));
    auto* model = reader->property("model").value<NoteReaderModel*>();
    controller->show(std::nullopt, note.id);
    QCoreApplication::processEvents();
    ASSERT_EQ(reader->property("model").value<NoteReaderModel*>(), model);
    ASSERT_FALSE(model->notice().isEmpty());
    model->chooseTab(u"note"_qs);
    QCoreApplication::processEvents();
    // The text brought back is what the page reads, not the stored body it will replace.
    const auto pageText = [&] {
        QStringList texts;
        for (QQuickItem* block : findAll(reader, u"markdownBlock"_qs))
            if (block->isVisible()) texts << block->property("text").toString();
        return texts.join(u'\n');
    };
    EXPECT_TRUE(pageText().contains(u"The new plan"_qs)) << pageText().toStdString();
    EXPECT_FALSE(pageText().contains(u"The old plan"_qs));
    // Edit, then Done, saves it: the banner goes and the page reads the saved text.
    QQuickItem* edit = find(*controller, u"editBody"_qs);
    ASSERT_TRUE(edit && edit->isVisible());
    QMetaObject::invokeMethod(edit, "clicked");
    QCoreApplication::processEvents();
    QQuickItem* editor = find(*controller, u"bodyEditor"_qs);
    ASSERT_TRUE(editor && editor->isVisible());
    EXPECT_EQ(editor->property("text").toString(), typed);
    QQuickItem* done = find(*controller, u"doneEditing"_qs);
    ASSERT_TRUE(done && done->isVisible());
    QMetaObject::invokeMethod(done, "clicked");
    QCoreApplication::processEvents();
    EXPECT_EQ(stored(note.id).body, typed);
    EXPECT_TRUE(model->notice().isEmpty());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(pageText().contains(u"The new plan"_qs));
}

TEST_F(ReaderView, AVideoTileCarriesAPlayBadge) {
    if (QStandardPaths::findExecutable(u"ffmpegthumbnailer"_qs).isEmpty())
        GTEST_SKIP() << "ffmpegthumbnailer not installed";
    Note note = written(u"Clips"_qs, QString());
    NoteSource source;
    source.kind = NoteSourceKind::file;
    source.capturedAt = clock.now();
    source.attachmentNames = {u"clip.mov"_qs, u"photo.png"_qs};
    note.source = source;
    note = add(note);
    drain();
    // The video tool reads any stream FFmpeg can probe: a one-frame picture stands in for a film.
    QImage frame(64, 48, QImage::Format_RGB32);
    frame.fill(Qt::darkGreen);
    for (const QString& name : source.attachmentNames)
        ASSERT_TRUE(frame.save(library->store().noteFolder(note.id) + u'/' + name, "PNG"));
    auto controller = openReader(note);
    QList<QQuickItem*> tiles;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        QQuickItem* reader = find(*controller, u"noteReader"_qs);
        tiles = reader ? findAll(reader, u"attachmentTile"_qs) : QList<QQuickItem*>();
        return tiles.size() == 2;
    }));
    QQuickItem* videoBadge = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        videoBadge = findIn(tiles[0], u"playBadge"_qs);
        return videoBadge && videoBadge->isVisible();
    }, std::chrono::seconds(15)));
    QQuickItem* pictureBadge = findIn(tiles[1], u"playBadge"_qs);
    ASSERT_TRUE(pictureBadge);
    EXPECT_FALSE(pictureBadge->isVisible());
}

// Resurface, the search panel and a related note turn the open reader to another note in place.
TEST_F(ReaderView, AReaderTurnedToAnotherNoteLeavesTheFirstNotesWorkBehind) {
    const QString text = u"We agreed to ship the beta on Friday and to call Ana about the budget next week."_qs;
    const Note first = add(written(u"First"_qs, text));
    const Note second = add(written(u"Second"_qs, text));
    ReaderGate gate;
    NoteReaderServices& s = NoteReaderServices::standard();
    s.summarise = [&](Note, QList<Space>) -> QCoro::Task<std::expected<NoteSummary, QString>> {
        co_await qCoro(&gate, &ReaderGate::opened);
        co_return std::unexpected(u"Offline."_qs);
    };
    s.repurpose = [&](Note, RepurposeTarget) -> QCoro::Task<std::expected<QString, QString>> {
        co_await qCoro(&gate, &ReaderGate::opened);
        co_return u"A thread."_qs;
    };
    s.findTasks = [&](Note) -> QCoro::Task<std::expected<QList<ProposedTask>, QString>> {
        co_await qCoro(&gate, &ReaderGate::opened);
        ProposedTask call;
        call.id = QUuid::createUuid();
        call.title = u"Call Ana"_qs;
        co_return QList<ProposedTask>{call};
    };
    const std::function<void(NoteReaderModel&)> work[] = {
        [](NoteReaderModel& m) { m.summarise(); },
        [](NoteReaderModel& m) { m.repurpose(u"thread"_qs, false); },
        [](NoteReaderModel& m) { m.findTasks(); },
    };
    auto controller = openReader(first);
    QQuickItem* reader = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (reader = find(*controller, u"noteReader"_qs)) != nullptr; }));
    auto* model = reader->property("model").value<NoteReaderModel*>();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        controller->show(std::nullopt, first.id);
        QCoreApplication::processEvents();
        work[i](*model);
        ASSERT_TRUE(model->isBusy());
        controller->show(std::nullopt, second.id);
        QCoreApplication::processEvents();
        ASSERT_EQ(find(*controller, u"noteReader"_qs)->property("model").value<NoteReaderModel*>(), model);
        ASSERT_EQ(model->noteIDText(), second.id.toString(QUuid::WithoutBraces).toUpper());
        model->chooseTab(u"summary"_qs);
        QCoreApplication::processEvents();
        // The second note is idle: nothing is being written or found for it.
        EXPECT_FALSE(find(*controller, u"summaryGenerating"_qs)->isVisible());
        EXPECT_TRUE(find(*controller, u"summarise"_qs)->isEnabled());
        EXPECT_FALSE(find(*controller, u"findingTasks"_qs)->isVisible());
        // The first note's answers land: none of them shows over the second note.
        gate.open();
        QCoreApplication::processEvents();
        EXPECT_TRUE(model->summaryFailure().isEmpty());
        EXPECT_TRUE(model->creationFailure().isEmpty());
        EXPECT_FALSE(model->taskTriage().showsTriage());
        EXPECT_TRUE(find(*controller, u"summarise"_qs)->isEnabled());
        model->chooseTab(u"creations"_qs);
        QCoreApplication::processEvents();
        EXPECT_TRUE(find(*controller, u"copyCreation"_qs) == nullptr);
        EXPECT_FALSE(stored(second.id).creation(RepurposeTarget::thread));
    }
    // A piece asked for before the turn is still kept on the note it was written from.
    EXPECT_EQ(stored(first.id).creation(RepurposeTarget::thread)->text, u"A thread."_qs);
}

// A reader turned to another note in place opens like a fresh one. Both notes open on the Note tab, so
// the same tab's views would be kept: the body is read again, not edited, and the page is at its top.
TEST_F(ReaderView, AReaderTurnedToAnotherNoteOpensLikeAFreshOne) {
    QStringList lines;
    for (int i = 0; i < 80; ++i) lines << u"Line %1 of a long note."_qs.arg(i);
    const Note first = add(written(u"First"_qs, lines.join(u"\n\n"_qs)));
    const Note second = add(written(u"Second"_qs, lines.join(u"\n\n"_qs)));
    auto controller = openReader(first);
    controller->window()->resize(1000, 700);
    QQuickItem* reader = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (reader = find(*controller, u"noteReader"_qs)) != nullptr; }));
    auto* model = reader->property("model").value<NoteReaderModel*>();
    ASSERT_EQ(model->shownTab(), u"note"_qs);
    QQuickItem* scroll = find(*controller, u"readerScroll"_qs);
    QQuickItem* edit = find(*controller, u"editBody"_qs);
    ASSERT_TRUE(scroll && edit);
    QMetaObject::invokeMethod(edit, "clicked");
    QCoreApplication::processEvents();
    ASSERT_TRUE(find(*controller, u"bodyEditor"_qs)->isVisible());
    ASSERT_GT(scroll->property("contentHeight").toDouble(), 1400);
    scroll->setProperty("contentY", 400);

    controller->show(std::nullopt, second.id);
    QCoreApplication::processEvents();
    ASSERT_EQ(find(*controller, u"noteReader"_qs)->property("model").value<NoteReaderModel*>(), model)
        << "turned in place, not made anew";
    ASSERT_EQ(model->shownTab(), u"note"_qs);
    EXPECT_FALSE(find(*controller, u"bodyEditor"_qs)->isVisible()) << "the second note's body is read";
    EXPECT_TRUE(find(*controller, u"editBody"_qs)->isVisible());
    EXPECT_EQ(scroll->property("contentY").toDouble(), 0.0);
}

// A copy without a server says so where summaries and pieces would be offered, and offers neither.
TEST_F(ReaderView, WithoutAServerNothingIsOfferedThatOnlyTheServerCouldDo) {
    const QString noServer = u"This copy of Corvella has no server to send this to."_qs;
    const Note plain =
        add(written(u"Plain"_qs, u"We agreed to ship the beta on Friday and to call Ana about the budget."_qs));
    Note summarised = written(u"Summarised"_qs, u"We looked at the reader and agreed on the next steps."_qs);
    summarised.summary = NoteSummary{};
    summarised.summary->overview = u"About the reader."_qs;
    summarised.setCreation(u"A thread about the reader."_qs, RepurposeTarget::thread, clock.now());
    summarised = add(summarised);
    struct Case {
        const char* name;
        std::function<QString()> noServer;
        bool offered;
    };
    const Case cases[] = {
        {"no server", [&] { return noServer; }, false},
        {"a server", [] { return QString(); }, true},
        {"not told", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteReaderServices::standard().noServer = c.noServer;
        auto controller = openReader(plain);
        QQuickItem* reader = nullptr;
        ASSERT_TRUE(testsupport::spinUntil([&] { return (reader = find(*controller, u"noteReader"_qs)) != nullptr; }));
        auto* model = reader->property("model").value<NoteReaderModel*>();
        model->chooseTab(u"summary"_qs);
        QCoreApplication::processEvents();
        QQuickItem* summarise = find(*controller, u"summarise"_qs);
        ASSERT_TRUE(summarise);
        EXPECT_EQ(summarise->isVisible(), c.offered);
        EXPECT_EQ(find(*controller, u"emptySummary"_qs)->property("text").toString() == noServer, !c.offered);
        model->chooseTab(u"creations"_qs);
        QCoreApplication::processEvents();
        QQuickItem* offer = find(*controller, u"offer-thread"_qs);
        EXPECT_EQ(offer && offer->isVisible(), c.offered);
        QQuickItem* said = find(*controller, u"creationsNoServer"_qs);
        EXPECT_EQ(said && said->isVisible(), !c.offered);
        // A note already summarised offers no second summary either.
        controller->show(std::nullopt, summarised.id);
        QCoreApplication::processEvents();
        model->chooseTab(u"summary"_qs);
        QCoreApplication::processEvents();
        QQuickItem* again = find(*controller, u"summariseAgain"_qs);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->isVisible(), c.offered);
        // Nor is a piece written again; it can still be copied.
        model->chooseTab(u"creations"_qs);
        QCoreApplication::processEvents();
        QQuickItem* redo = find(*controller, u"redoCreation"_qs);
        ASSERT_TRUE(redo);
        EXPECT_EQ(redo->isVisible(), c.offered);
        EXPECT_TRUE(find(*controller, u"copyCreation"_qs)->isVisible());
    }
    // A note with no text still says there is nothing to summarise.
    NoteReaderServices::standard().noServer = [&] { return noServer; };
    const Note empty = add(written(u"Empty"_qs, QString()));
    auto controller = openReader(empty);
    QQuickItem* reader = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (reader = find(*controller, u"noteReader"_qs)) != nullptr; }));
    reader->property("model").value<NoteReaderModel*>()->chooseTab(u"summary"_qs);
    QCoreApplication::processEvents();
    EXPECT_EQ(find(*controller, u"emptySummary"_qs)->property("text").toString(), u"Nothing here to summarise yet."_qs);
}

TEST_F(ReaderView, TheWritingCardFollowsTheRecordersPendingSummaries) {
    QSet<QUuid> due;
    ReaderGate recorder;  // stands for the meeting recorder telling that it changed
    NoteReaderServices& s = NoteReaderServices::standard();
    s.summaryIsDue = [&](const QUuid& id) { return due.contains(id); };
    s.followRecorder = [&](QObject* context, std::function<void()> onChange) {
        return QObject::connect(&recorder, &ReaderGate::opened, context, std::move(onChange));
    };
    const auto meetingNote = [&](const QString& title) {
        Note meeting = written(title, QString());
        meeting.kind = NoteKind::meeting;
        meeting.transcript = {NoteSegment{QUuid::createUuid(), u"We agreed to ship the beta on Friday."_qs, 0, 3,
                                          std::nullopt}};
        return add(meeting);
    };
    const Note summarised = meetingNote(u"Summarised"_qs);
    const Note failed = meetingNote(u"Failed"_qs);
    due = {summarised.id, failed.id};
    recorder.open();

    auto controller = openReader(summarised);
    QQuickItem* card = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (card = find(*controller, u"summaryGenerating"_qs)) != nullptr; }));
    EXPECT_TRUE(card->isVisible());
    // The recorder stores the summary, then takes the note off its list.
    Note withSummary = stored(summarised.id);
    NoteSummary summary;
    summary.overview = u"The beta ships on Friday."_qs;
    summary.generatedAt = clock.now();
    withSummary.applySummary(summary);
    library->saveNote(withSummary, false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(find(*controller, u"summaryGenerating"_qs)->isVisible());
    due.remove(summarised.id);
    recorder.open();
    QCoreApplication::processEvents();
    EXPECT_FALSE(find(*controller, u"summaryGenerating"_qs)->isVisible());
    EXPECT_TRUE(find(*controller, u"overview"_qs)->isVisible());

    // A summary that failed: the note leaves the list with nothing stored, and Summarise is offered.
    controller->show(std::nullopt, failed.id);
    QCoreApplication::processEvents();
    EXPECT_TRUE(find(*controller, u"summaryGenerating"_qs)->isVisible());
    EXPECT_FALSE(find(*controller, u"summarise"_qs)->isVisible());
    due.remove(failed.id);
    recorder.open();
    QCoreApplication::processEvents();
    EXPECT_FALSE(find(*controller, u"summaryGenerating"_qs)->isVisible());
    EXPECT_TRUE(find(*controller, u"summarise"_qs)->isVisible());
    EXPECT_TRUE(find(*controller, u"summarise"_qs)->isEnabled());
}

// The reader tells its views of every change around the note (a task ticked anywhere, the note
// saved with a highlight): the rows of its lists live on, with what they show.
TEST_F(ReaderView, PiecesAndTranscriptTurnsKeepTheirRowsWhenTheReaderChanges) {
    Note note = written(u"Launch"_qs, u"We ship on Friday."_qs);
    note.kind = NoteKind::meeting;
    for (int i = 0; i < 60; ++i)
        note.transcript << NoteSegment{QUuid::createUuid(), u"Line %1 of the call."_qs.arg(i), i * 10.0, i * 10.0 + 5,
                                       i % 2 ? std::optional<QString>(u"Ana"_qs) : std::nullopt};
    note.setCreation(u"A thread."_qs, RepurposeTarget::thread, clock.now());
    note.setCreation(u"A post."_qs, RepurposeTarget::socialPost, clock.now());
    note = add(note);
    auto controller = openReader(note);
    QQuickItem* reader = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (reader = find(*controller, u"noteReader"_qs)) != nullptr; }));
    auto* model = reader->property("model").value<NoteReaderModel*>();

    // A piece just copied keeps its tick while another piece goes.
    model->chooseTab(u"creations"_qs);
    QCoreApplication::processEvents();
    const QList<QQuickItem*> copies = findAll(reader, u"copyCreation"_qs);
    ASSERT_EQ(copies.size(), 2);
    QQuickItem* copy = copies.first();
    QMetaObject::invokeMethod(copy, "clicked");
    ASSERT_EQ(copied, u"A thread."_qs);
    ASSERT_TRUE(copy->property("didConfirm").toBool());
    model->deleteCreation(u"socialPost"_qs);
    QCoreApplication::processEvents();
    ASSERT_EQ(findAll(reader, u"copyCreation"_qs), QList<QQuickItem*>{copy});
    EXPECT_TRUE(copy->property("didConfirm").toBool());

    // A passage highlighted far down a long transcript leaves the transcript where it was read.
    model->chooseTab(u"transcript"_qs);
    QCoreApplication::processEvents();
    QQuickItem* turns = find(*controller, u"transcriptTurns"_qs);
    ASSERT_TRUE(turns);
    const auto contentY = [&] { return turns->property("contentY").toReal(); };
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return turns->property("contentHeight").toReal() > turns->height() + 1000; }));
    turns->setProperty("contentY", 1000);
    QCoreApplication::processEvents();
    const qreal readAt = contentY();
    ASSERT_GT(readAt, 900);
    model->highlightTranscript(u"Line 40 of the call."_qs);
    QCoreApplication::processEvents();
    ASSERT_EQ(stored(note.id).highlights.size(), 1);
    EXPECT_EQ(contentY(), readAt);
}

TEST_F(ReaderView, EveryKindOfNoteOpensOnEveryTabWithoutQmlWarnings) {
    QList<Note> notes;
    notes << add(written(u"Plain"_qs, u"Pick up the parcel."_qs));
    notes << add(written(QString(), QString()));
    Note meeting = written(u"Weekly sync"_qs, QString());
    meeting.kind = NoteKind::meeting;
    meeting.duration = 42;
    meeting.transcript = {NoteSegment{QUuid::createUuid(), u"Welcome everyone."_qs, 0, 3, std::nullopt},
                          NoteSegment{QUuid::createUuid(), u"Roadmap first."_qs, 5, 8, u"Ana"_qs}};
    NoteSummary summary;
    summary.overview = u"About the roadmap."_qs;
    summary.keyPoints = {u"Roadmap first"_qs};
    summary.actions = {u"Send the notes"_qs};
    summary.generatedAt = clock.now();
    meeting.summary = summary;
    Highlight quote;
    quote.quote = u"Welcome everyone."_qs;
    quote.comment = u"opening"_qs;
    meeting.highlights = {quote};
    notes << add(meeting);
    Note spoken = written(QString(), QString());
    spoken.transcript = {NoteSegment{QUuid::createUuid(), u"Buy milk."_qs, 1, 2, std::nullopt}};
    spoken.duration = 12;
    notes << add(spoken);
    Note tasks = written(u"Chores"_qs, u"- [ ] Call the bank\n- [x] Pay rent\n\nThe quick brown fox."_qs);
    Highlight fox;
    fox.quote = u"The quick brown fox."_qs;
    fox.offset = 39;
    tasks.highlights = {fox};
    notes << add(tasks);
    LinkCard card;
    card.kind = u"page"_qs;
    card.url = u"https://example.org/article"_qs;
    card.title = u"An article"_qs;
    notes << addLinkNote(u"Captured link"_qs, card, QColor(200, 80, 40));
    // Files kept beside their notes: a picture and a PDF page.
    for (const auto& [name, kind] : {std::pair{u"photo.png"_qs, NoteSourceKind::image},
                                     std::pair{u"doc.pdf"_qs, NoteSourceKind::file}}) {
        Note file = written(name, QString());
        NoteSource source;
        source.kind = kind;
        source.capturedAt = clock.now();
        source.attachmentNames = {name};
        file.source = source;
        file = add(file);
        drain();
        const QString path = library->store().noteFolder(file.id) + u'/' + name;
        if (kind == NoteSourceKind::image) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(Qt::darkRed);
            ASSERT_TRUE(image.save(path));
        } else {
            QFile pdf(path);
            ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
            pdf.write("%PDF-1.1\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
                      "trailer<</Root 1 0 R>>\n%%EOF\n");
        }
        notes << file;
    }
    // A kept recording that gave no words: its transcript tab offers to transcribe it again.
    Note silent = written(QString(), QString());
    silent.audioFileName = u"audio.wav"_qs;
    silent.duration = 9;
    silent = add(silent);
    drain();
    QFile(folderOf(silent.id) + u"/audio.wav"_qs).open(QIODevice::WriteOnly);
    NoteReaderServices::standard().makeTranscriptRetry = [](const Note& note, QObject* parent) -> QObject* {
        return new TranscriptRetryCard(note, nullptr, {}, parent);
    };
    notes << silent;

    testsupport::LogCapture log;
    for (const Note& note : notes) {
        SCOPED_TRACE(note.title.toStdString());
        auto controller = openReader(note);
        ASSERT_TRUE(controller->window());
        QQuickItem* reader = nullptr;
        ASSERT_TRUE(testsupport::spinUntil([&] { return (reader = find(*controller, u"noteReader"_qs)) != nullptr; }));
        auto* model = reader->property("model").value<NoteReaderModel*>();
        ASSERT_TRUE(model);
        // Each tab shown, then back to the list from it: the tab's views let go of the note.
        const QVariantList tabs = model->tabs();
        for (const QVariant& tab : tabs) {
            const QString name = tab.toMap().value(u"id"_qs).toString();
            SCOPED_TRACE(name.toStdString());
            controller->show(std::nullopt, note.id);
            ASSERT_TRUE(testsupport::spinUntil([&] { return (reader = find(*controller, u"noteReader"_qs)) != nullptr; }));
            model = reader->property("model").value<NoteReaderModel*>();
            model->setInspectorIsVisible(true);  // the inspector beside every tab
            model->chooseTab(name);
            QTest::qWait(30);
            QQuickItem* back = find(*controller, u"readerBack"_qs);
            ASSERT_TRUE(back);
            QMetaObject::invokeMethod(back, "clicked");
            QTest::qWait(30);
        }
    }
    // A QML warning names its file and line ("…/NoteReader.qml:12: TypeError: …"). Pictures come from
    // the thumbnail service, which is not started here.
    QStringList warnings;
    for (const QString& line : log.lines())
        if ((line.contains(u".qml:"_qs) || line.contains(u"TypeError"_qs) || line.contains(u"ReferenceError"_qs)) &&
            !line.contains(u"QQuickImage: no picture"_qs))
            warnings << line;
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

// A body of numbered paragraphs of about `length` characters each.
QString numberedParagraphs(int paragraphs, int length) {
    QStringList out;
    for (int i = 1; i <= paragraphs; ++i) {
        QString paragraph = u"Paragraph %1:"_qs.arg(i);
        while (paragraph.size() < length) paragraph += u" We went through the plan and agreed who takes it."_qs;
        out << paragraph;
    }
    return out.join(u"\n\n"_qs);
}

// Reading a long body: the page in sight, as the reader draws it.
class LongBodyView : public ReaderView {
protected:
    std::unique_ptr<LibraryWindow> controller;
    QQuickWindow* window = nullptr;
    QQuickItem* reader = nullptr;
    QQuickItem* scroll = nullptr;
    NoteReaderModel* model = nullptr;
    bool drawn = false;
    quint64 wheelTime = 1'000;

    // Opens `note` on its note tab in a window of a common size; false when the reader did not come up.
    bool openLong(const Note& note) {
        controller = openReader(note);
        window = controller->window();
        if (!window) return false;
        window->resize(900, 700);
        QObject::connect(window, &QQuickWindow::frameSwapped, [this] { drawn = true; });
        if (!testsupport::spinUntil([&] { return (reader = find(*controller, u"noteReader"_qs)) != nullptr; }))
            return false;
        model = reader->property("model").value<NoteReaderModel*>();
        model->chooseTab(u"note"_qs);
        scroll = find(*controller, u"readerScroll"_qs);
        draw();
        return scroll && !findAll(reader, u"markdownBlock"_qs).isEmpty();
    }
    // Waits for the window to draw what changed.
    void draw() {
        drawn = false;
        window->update();
        testsupport::spinUntil([&] { return drawn; }, std::chrono::seconds(5));
    }
    qreal contentY() const { return scroll->property("contentY").toReal(); }
    // The part of `item` in the page's view, in the view's coordinates: empty when none of it is.
    QRectF inView(QQuickItem* item) const {
        QRectF shown = item->mapRectToItem(scroll, QRectF(0, 0, item->width(), item->height()));
        // Drawn only within the lists that clip it.
        for (QQuickItem* p = item->parentItem(); p && p != scroll; p = p->parentItem())
            if (p->clip()) shown &= p->mapRectToItem(scroll, QRectF(0, 0, p->width(), p->height()));
        return shown & QRectF(0, 0, scroll->width(), scroll->height());
    }
    // The numbers of the paragraphs in sight.
    QList<int> paragraphsInView() const {
        static const QRegularExpression number(u"Paragraph (\\d+):"_qs);
        QList<int> out;
        for (QQuickItem* block : findAll(reader, u"markdownBlock"_qs)) {
            if (!block->isVisible() || inView(block).isEmpty()) continue;
            for (auto match = number.globalMatch(block->property("text").toString()); match.hasNext();)
                out << match.next().captured(1).toInt();
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    bool highlightsInView() {
        QQuickItem* heading = find(*controller, u"highlightsHeading"_qs);
        return heading && heading->isVisible() && inView(heading).height() >= heading->height() - 0.5;
    }
    // Turns the wheel by `clicks` with the pointer at `at`, and waits for the scrolling it starts to end.
    void turnWheel(QPointF at, int clicks) {
        QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120 * clicks), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // As a wheel turned now and then, not events repeated at one instant.
        wheelTime += 500;
        event.setTimestamp(wheelTime);
        QGuiApplication::sendEvent(window, &event);
        testsupport::spinUntil([&] { return !scroll->property("moving").toBool(); }, std::chrono::seconds(5));
    }
};

// The reading column is one scroll: Page Down goes through every paragraph of a body much taller than
// the window to the highlights under it and Page Up back to the title, and the wheel over the text
// takes the page to the highlights too.
TEST_F(LongBodyView, ALongBodyIsReadThroughWithThePageKeysAndTheWheelToItsHighlights) {
    Note note = written(u"Long read"_qs, numberedParagraphs(159, 400));
    note.addHighlight(u"Paragraph 3:"_qs, note.body.indexOf(u"Paragraph 3:"_qs));
    ASSERT_TRUE(openLong(add(note)));
    reader->forceActiveFocus();
    // The paragraphs in sight on the way, `key` pressed until the page goes no further.
    const auto readThrough = [&](Qt::Key key) {
        QSet<int> seen;
        for (int press = 0; press < 400; ++press) {
            for (int n : paragraphsInView()) seen.insert(n);
            const qreal before = contentY();
            QTest::keyClick(window, key);
            draw();
            if (contentY() == before) break;
        }
        return seen;
    };
    QSet<int> seen = readThrough(Qt::Key_PageDown);
    EXPECT_EQ(seen.size(), 159) << "the last paragraph seen is " << (seen.isEmpty() ? 0 : *std::max_element(seen.begin(), seen.end()));
    EXPECT_TRUE(highlightsInView());
    // And Page Up goes back through every one of them to the title.
    seen = readThrough(Qt::Key_PageUp);
    EXPECT_EQ(seen.size(), 159);
    EXPECT_EQ(contentY(), 0);
    EXPECT_EQ(paragraphsInView().value(0), 1);

    // The wheel over the text, from a few screens above the body's end, takes the page to the highlights.
    scroll->setProperty("contentY", scroll->property("contentHeight").toReal() - 4 * scroll->height());
    draw();
    ASSERT_FALSE(highlightsInView());
    const QPointF overText = scroll->mapToScene(QPointF(scroll->width() / 2, scroll->height() / 2));
    for (int turn = 0; turn < 200 && !highlightsInView(); ++turn) {
        const qreal before = contentY();
        turnWheel(overText, 3);
        draw();
        if (contentY() == before) break;
    }
    EXPECT_TRUE(highlightsInView()) << "the page stopped at " << contentY();
}

// A note of a million characters: Edit keeps the paragraph read in sight with the caret at it,
// Ctrl+End takes the editor to the note's very end, and what is typed there shows and is saved there.
TEST_F(LongBodyView, EditingAMillionCharacterNoteStartsAtThePlaceReadAndCtrlEndReachesItsEnd) {
    const Note note = add(written(u"Transcript"_qs, numberedParagraphs(2'454, 407)));
    ASSERT_GE(note.body.size(), 1'000'000);
    ASSERT_TRUE(openLong(note));
    // Thirty clicks of the wheel over the text, in three turns.
    for (int turn = 0; turn < 3; ++turn) turnWheel(scroll->mapToScene(QPointF(scroll->width() / 2, scroll->height() / 2)), 10);
    draw();
    const QList<int> read = paragraphsInView();
    ASSERT_FALSE(read.isEmpty());
    const int first = read.front();
    EXPECT_GT(first, 5) << "the wheel did not take the reading down";

    QQuickItem* edit = find(*controller, u"editBody"_qs);
    ASSERT_TRUE(edit);
    EXPECT_FALSE(inView(edit).isEmpty()) << "Edit is in reach from where the note is read";
    QMetaObject::invokeMethod(edit, "clicked");
    QQuickItem* area = find(*controller, u"bodyEditor"_qs);
    ASSERT_TRUE(area && testsupport::spinUntil([&] { return area->hasActiveFocus(); }));
    draw();
    const auto caretInView = [&] {
        const QRectF caret = area->property("cursorRectangle").toRectF();
        const QRectF shown = area->mapRectToItem(scroll, caret);
        return shown.top() >= 0 && shown.bottom() <= scroll->height();
    };
    const auto caretOffset = [&] { return model->editStart() + area->property("cursorPosition").toInt(); };
    EXPECT_TRUE(caretInView());
    EXPECT_EQ(caretOffset(), note.body.indexOf(u"Paragraph %1:"_qs.arg(first)));

    QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
    draw();
    EXPECT_FALSE(model->hasTextAfterEdited());
    EXPECT_EQ(caretOffset(), note.body.size());
    EXPECT_TRUE(caretInView());
    typeInto(window, u" ZZZ"_qs);
    draw();
    EXPECT_TRUE(caretInView());
    QTest::keyClick(window, Qt::Key_Escape);
    draw();
    // Read again where it was written.
    EXPECT_TRUE(paragraphsInView().contains(2'454)) << paragraphsInView().size();
    drain();
    EXPECT_TRUE(stored(note.id).body == note.body + u" ZZZ"_qs) << "typed at " << stored(note.id).body.indexOf(u" ZZZ"_qs);
}

// Home and End, with Ctrl or without, take the page of a million-character note to its top and to its
// very end from the middle of it, as it is read (the keyboard with the reader, not an editor).
TEST_F(LongBodyView, HomeAndEndGoToTheEndsOfAMillionCharacterNote) {
    const Note note = add(written(u"Transcript"_qs, numberedParagraphs(2'454, 407)));
    ASSERT_TRUE(openLong(note));
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"Home", Qt::Key_Home, Qt::NoModifier},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier},
        {"End", Qt::Key_End, Qt::NoModifier},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scroll->setProperty("contentY", scroll->property("contentHeight").toReal() / 2);
        draw();
        reader->forceActiveFocus();
        const QList<int> middle = paragraphsInView();
        ASSERT_FALSE(middle.isEmpty());
        ASSERT_TRUE(middle.front() > 100 && middle.back() < 2'354) << middle.front();
        QTest::keyClick(window, c.key, c.modifiers);
        draw();
        if (c.key == Qt::Key_Home) {
            EXPECT_EQ(contentY(), 0);
            EXPECT_EQ(paragraphsInView().value(0), 1);
        } else {
            EXPECT_EQ(contentY(), scroll->property("contentHeight").toReal() - scroll->height());
            EXPECT_TRUE(paragraphsInView().contains(2'454)) << "the page stopped at " << contentY();
        }
    }
}

// Page Down from the top of a million-character note (of paragraphs, or of one paragraph read in
// pieces), two hundred times, a frame drawn after each press or the presses coming faster than frames
// (a key held down): in every frame the body's rows in sight follow one another, none over another.
TEST_F(LongBodyView, ThePageKeysThroughAMillionCharacterNoteNeverDrawRowsOverOneAnother) {
    QString oneParagraph;
    while (oneParagraph.size() < 1'000'000) oneParagraph += u"We went through the plan and agreed who takes it. "_qs;
    const auto overlapsInView = [&](const QString& when) {
        QStringList out;
        QList<QRectF> rows;
        for (QQuickItem* block : findAll(reader, u"markdownBlock"_qs)) {
            QQuickItem* row = block->parentItem();
            if (!row->isVisible() || inView(block).isEmpty()) continue;
            rows << row->mapRectToItem(scroll, QRectF(0, 0, row->width(), row->height()));
        }
        std::ranges::sort(rows, [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
        for (qsizetype i = 1; i < rows.size(); ++i)
            if (rows[i].top() < rows[i - 1].bottom() - 0.5)
                out << u"%1: a row at %2 over the one from %3 to %4"_qs.arg(when)
                           .arg(rows[i].top())
                           .arg(rows[i - 1].top())
                           .arg(rows[i - 1].bottom());
        return out;
    };
    for (const QString& body : {numberedParagraphs(2'454, 407), oneParagraph}) {
        SCOPED_TRACE(body.startsWith(u"Paragraph"_qs) ? "paragraphs" : "one paragraph");
        ASSERT_TRUE(openLong(add(written(u"Transcript"_qs, body))));
        for (const int perFrame : {1, 8}) {
            SCOPED_TRACE(perFrame == 1 ? "a frame after each press" : "eight presses a frame");
            scroll->setProperty("contentY", 0);
            draw();
            reader->forceActiveFocus();
            QStringList overlaps;
            for (int press = 1; press <= 200; ++press) {
                QTest::keyClick(window, Qt::Key_PageDown);
                if (press % perFrame != 0) continue;
                draw();
                overlaps << overlapsInView(u"press %1"_qs.arg(press));
            }
            EXPECT_TRUE(overlaps.isEmpty())
                << overlaps.size() << ": " << overlaps.mid(0, 5).join(u"; "_qs).toStdString();
            EXPECT_GT(contentY(), 200 * 0.9 * scroll->height() * 0.9) << "the page did not go down";
        }
        controller.reset();
    }
}

// The window after each Page Down shows what a fresh drawing of the page shows, at a common size and
// maximised: a window that draws only what changed kept a line of the page before between two rows.
TEST_F(LongBodyView, AfterPageDownTheWindowShowsWhatAFreshDrawingOfThePageShows) {
    const Note note = add(written(u"Long read"_qs, numberedParagraphs(159, 400)));
    for (const QSize size : {QSize(1000, 700), QSize(1920, 1050)}) {
        SCOPED_TRACE(u"%1x%2"_qs.arg(size.width()).arg(size.height()).toStdString());
        ASSERT_TRUE(openLong(note));
        window->resize(size);
        draw();
        reader->forceActiveFocus();
        QStringList stale;
        for (int press = 1; press <= 8; ++press) {
            QTest::keyClick(window, Qt::Key_PageDown);
            draw();
            const QImage shown = window->grabWindow();
            if (const QString dir = qEnvironmentVariable("CORVELLA_SCREENSHOT_DIR"); !dir.isEmpty() && press == 1)
                shown.save(dir + u"/reader-page-down-%1x%2.png"_qs.arg(size.width()).arg(size.height()));
            // A new size draws the whole window; the old size again lays the page out as it was.
            window->resize(size + QSize(1, 0));
            draw();
            window->resize(size);
            draw();
            const QImage fresh = window->grabWindow();
            ASSERT_EQ(shown.size(), fresh.size());
            int first = -1, last = -1;
            for (int y = 0; y < shown.height(); ++y)
                if (std::memcmp(shown.constScanLine(y), fresh.constScanLine(y), shown.bytesPerLine()) != 0) {
                    if (first < 0) first = y;
                    last = y;
                }
            if (first >= 0) stale << u"press %1: rows %2 to %3"_qs.arg(press).arg(first).arg(last);
        }
        EXPECT_TRUE(stale.isEmpty()) << stale.join(u"; "_qs).toStdString();
        controller.reset();
    }
}

// Every title is offered for renaming with a click, its field laid out over the lines the title took. A
// long one, shown cut, opens its field with the part shown, all of it selected and a line saying what
// becomes of the rest: typed over, the note gets the new title; Return on the field as it came keeps the
// whole title.
TEST_F(ReaderView, EveryTitleIsRenamedInPlaceALongOneFromThePartShown) {
    const QString longTitle = QString(400'000, u'w');
    const struct {
        const char* name;
        QString title;
        bool cut;
    } cases[] = {
        {"a title of a few words", u"Plan"_qs, false},
        {"a title of 300 characters, shown whole over lines", u"Quarterly review of the river project "_qs.repeated(8).first(300), false},
        {"a title of 400,000 letters", longTitle, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Note note = add(written(c.title, u"body"_qs));
        auto controller = openReader(note);
        QQuickItem* title = nullptr;
        ASSERT_TRUE(testsupport::spinUntil([&] {
            title = find(*controller, u"readerTitle"_qs);
            return title && title->isVisible() && title->height() > 0;
        }));
        auto* model = find(*controller, u"noteReader"_qs)->property("model").value<NoteReaderModel*>();
        EXPECT_EQ(accessible(title)->text(QAccessible::Description), u"Renames the note"_qs);
        EXPECT_EQ(accessible(title)->role(), QAccessible::Button);
        const auto clickTitle = [&] {
            QTest::mouseClick(controller->window(), Qt::LeftButton, {},
                              title->mapToScene(QPointF(title->width() / 2, 10)).toPoint());
        };
        clickTitle();
        ASSERT_TRUE(model->isEditingTitle());
        QQuickItem* field = find(*controller, u"readerTitleField"_qs);
        ASSERT_TRUE(field && field->hasActiveFocus());
        QQuickItem* cutNote = find(*controller, u"readerTitleCutNote"_qs);
        ASSERT_TRUE(cutNote);
        EXPECT_EQ(cutNote->isVisible(), c.cut);
        // Both ends of what the field holds are in view: one line scrolled to its end shows a stretch
        // from the middle of the title.
        const qsizetype length = field->property("text").toString().size();
        for (const qsizetype at : {qsizetype(0), length}) {
            QRectF caret;
            ASSERT_TRUE(QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, caret),
                                                  Q_ARG(int, int(at))));
            EXPECT_TRUE(caret.x() >= 0 && caret.x() <= field->width() && caret.bottom() <= field->height() + 1)
                << "position " << at << " of " << length << " at " << caret.x() << "," << caret.y();
        }
        EXPECT_GE(field->parentItem()->height(), field->height()) << "the field would run under what follows";
        if (c.cut) {
            const QString shown = field->property("text").toString();
            EXPECT_TRUE(longTitle.startsWith(shown) && shown.size() <= NoteReaderModel::shownTitleLimit);
            EXPECT_EQ(field->property("selectedText").toString(), shown) << "typing would not replace it";
            EXPECT_LT(cutNote->mapToScene({0, 0}).y(), field->mapToScene({0, 0}).y())
                << "a thousand characters of title push the line under them out of view";
            // Return on the field as it came: the title stays whole.
            QTest::keyClick(controller->window(), Qt::Key_Return);
            EXPECT_FALSE(model->isEditingTitle());
            drain();
            EXPECT_EQ(stored(note.id).title, longTitle);
            clickTitle();
            ASSERT_TRUE(field->hasActiveFocus());
        } else {
            QTest::keyClick(controller->window(), Qt::Key_A, Qt::ControlModifier);
        }
        typeInto(controller->window(), u"plan b"_qs);
        EXPECT_FALSE(cutNote->isVisible()) << "the field now holds the whole title";
        QTest::keyClick(controller->window(), Qt::Key_Return);
        EXPECT_FALSE(model->isEditingTitle());
        drain();
        EXPECT_EQ(stored(note.id).title, u"plan b"_qs);
    }
}

// In the title's field Ctrl+Home and Ctrl+End go to its ends and drop the selection, as in any text
// field, Shift with them selecting to there: with a title too long to show whole, selected all as it
// opens, typing after Ctrl+End adds to the title instead of replacing it.
TEST_F(ReaderView, CtrlHomeAndCtrlEndInTheTitleFieldMoveTheCaretAndDropTheSelection) {
    const QString longTitle = QString(400'000, u'w');
    const struct {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        bool atEnd;  // the caret at the field's end, else at its start
        bool selects;
    } cases[] = {
        {"Ctrl+End", Qt::ControlModifier, Qt::Key_End, true, false},
        {"Ctrl+Home", Qt::ControlModifier, Qt::Key_Home, false, false},
        {"Ctrl+Shift+End", Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_End, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Note note = add(written(longTitle, u"body"_qs));
        auto controller = openReader(note);
        QQuickItem* title = nullptr;
        ASSERT_TRUE(testsupport::spinUntil([&] {
            title = find(*controller, u"readerTitle"_qs);
            return title && title->isVisible() && title->height() > 0;
        }));
        QTest::mouseClick(controller->window(), Qt::LeftButton, {},
                          title->mapToScene(QPointF(title->width() / 2, 10)).toPoint());
        QQuickItem* field = find(*controller, u"readerTitleField"_qs);
        ASSERT_TRUE(field && field->hasActiveFocus());
        const QString shown = field->property("text").toString();
        const auto selected = [&] { return field->property("selectedText").toString().size(); };
        ASSERT_EQ(selected(), shown.size());
        if (c.selects) {
            QTest::keyClick(controller->window(), Qt::Key_Home, Qt::ControlModifier);
            ASSERT_EQ(selected(), 0);
        }
        QTest::keyClick(controller->window(), c.key, c.modifiers);
        EXPECT_EQ(field->property("cursorPosition").toInt(), c.atEnd ? shown.size() : 0);
        EXPECT_EQ(selected(), c.selects ? shown.size() : 0);
        if (c.key == Qt::Key_End && !c.selects) {
            typeInto(controller->window(), u"XYZ"_qs);
            QTest::keyClick(controller->window(), Qt::Key_Return);
            drain();
            const QString now = stored(note.id).title;
            EXPECT_TRUE(now.size() == shown.size() + 3 && now.startsWith(shown) && now.endsWith(u"XYZ"_qs))
                << "the title became " << now.size() << " letters: typing replaced it";
        }
    }
}

}  // namespace
}  // namespace corvella::testing

#include "moc_ReaderFixture.cpp"
