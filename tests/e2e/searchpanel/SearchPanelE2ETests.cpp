#include "Corvella/indicator/OverlayPanel.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/search/SharedPassageIndex.h"
#include "Corvella/searchpanel/NoteSearchPanelController.h"
#include "TessalineUtils/Preferences.h"
#include "platform/desktop/DesktopSettings.h"
#include "support/NoteFolderWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

// X11 last: its macros clash with Qt names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace corvella;
using namespace std::chrono_literals;

namespace {

// A second X client: the person at the keyboard.
class Person {
public:
    Person() : display_(XOpenDisplay(nullptr)) {}
    ~Person() {
        if (display_) XCloseDisplay(display_);
    }
    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False, CurrentTime);
        XSync(display_, False);
    }
    void type(KeySym sym) {
        key(sym, true);
        key(sym, false);
    }
    void typeText(const char* text) {
        for (const char* c = text; *c; ++c) type(*c == ' ' ? XK_space : KeySym(*c));
    }
    void moveTo(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XSync(display_, False);
    }
    void chord(KeySym modifier, KeySym sym) {
        key(modifier, true);
        type(sym);
        key(modifier, false);
    }

private:
    Display* display_;
};

// A library folder of generated notes, read by the real notes library.
class Library {
public:
    Library() {
        const QString folder = dir_.filePath(QStringLiteral("Notes"));
        const auto write = [&](const QString& title, const QString& body, int created) {
            testsupport::writeNoteFile(folder, title, body,
                                       QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC).addDays(created));
        };
        write(QStringLiteral("Weekly plan"), QStringLiteral("Review the garden budget."), 9);
        write(QStringLiteral("Plan for Monday"), QStringLiteral("Call the river office."), 1);
        write(QStringLiteral("Groceries"), QStringLiteral("Bread, tea. We plan a picnic."), 12);
        for (int i = 0; i < 60; ++i)
            write(QStringLiteral("Filler %1").arg(i), QStringLiteral("Nothing much on day %1.").arg(i), 20 + i);
        library_ = std::make_unique<NotesLibrary>(NoteStore{folder, false}, NotesLocation::local,
                                                  NotesLibrary::Environment{nullptr, &prefs_, {}});
    }
    NotesLibrary& library() { return *library_; }
    QString indexFile() const { return dir_.filePath(QStringLiteral("Index/passages.sqlite")); }

private:
    QTemporaryDir dir_;
    tessaline::Preferences prefs_{dir_.filePath(QStringLiteral("prefs.ini"))};
    std::unique_ptr<NotesLibrary> library_;
};

QStringList resultTitles(const NoteSearchModel& model) {
    QStringList titles;
    for (const Note& n : model.results()) titles.append(n.title);
    return titles;
}

}  // namespace

TEST(SearchPanelE2E, ALibraryFolderIsIndexedAndSearchedThroughThePanel) {
    platform::FakeDesktopSettings desktop;
    platform::DesktopSettings::setSharedForTesting(&desktop);
    Library folder;
    NotesLibrary& library = folder.library();
    ASSERT_TRUE(testsupport::spinUntil([&] { return library.hasLoaded(); }, 30s));
    ASSERT_EQ(library.notes().size(), 63);

    // The passage index built from the loaded library answers from the right note.
    SharedPassageIndex index(folder.indexFile());
    index.warmUp(library.notes());
    const auto passages = testsupport::await(index.search(library.notes(), QStringLiteral("river office"), 60, 8));
    ASSERT_TRUE(passages.has_value());
    ASSERT_FALSE(passages->isEmpty());
    EXPECT_EQ(passages->first().title, QStringLiteral("Plan for Monday"));

    QList<QUuid> opened;
    NoteSearchPanelController controller({nullptr, [&] { return library.notes(); }, [&] { return library.spaces(); }},
                                         [&](const QUuid& id) { opened.append(id); });
    Person person;
    person.moveTo(0, 0);  // hovering a row would move the highlight too
    controller.show();
    OverlayPanel* panel = controller.panel();
    ASSERT_TRUE(panel);
    QQuickView* view = panel->window();
    ASSERT_TRUE(testsupport::spinUntil([&] { return view->isActive(); }, 10s)) << "the panel takes the keys";
    NoteSearchModel& model = controller.model();
    EXPECT_EQ(model.count(), 40);

    person.typeText("plan");
    ASSERT_TRUE(testsupport::spinUntil([&] { return model.query() == QStringLiteral("plan"); }, 10s));
    EXPECT_EQ(resultTitles(model), (QStringList{"Plan for Monday", "Weekly plan", "Groceries"}));

    person.type(XK_Down);
    person.type(XK_Down);
    person.type(XK_Down);
    ASSERT_TRUE(testsupport::spinUntil([&] { return model.selection() == 2; }, 10s)) << "arrows stop at the last row";
    person.type(XK_Up);
    ASSERT_TRUE(testsupport::spinUntil([&] { return model.selection() == 1; }, 10s));
    person.type(XK_Return);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !opened.isEmpty(); }, 10s));
    EXPECT_EQ(library.lookupNote(opened.first())->title, QStringLiteral("Weekly plan"));
    EXPECT_FALSE(panel->isVisible());

    // Opened again: the query is gone; Ctrl+Return copies the note's text and closes.
    // The window manager has taken the focus back before the panel comes again. On a busy machine it can
    // still hand the focus back late, after the panel came, which then closes as it loses the keys: only
    // then is it opened again and the word typed again.
    for (int opening = 0; opening < 3; ++opening) {
        ASSERT_TRUE(testsupport::spinUntil([&] { return !view->isActive(); }, 10s));
        controller.show();
        ASSERT_TRUE(testsupport::spinUntil([&] { return view->isActive(); }, 10s));
        EXPECT_EQ(model.query(), QString());
        person.typeText("groc");
        if (testsupport::spinUntil([&] { return model.count() == 1 || !panel->isVisible(); }, 10s) &&
            model.count() == 1)
            break;
        ASSERT_FALSE(panel->isVisible()) << "the open panel lost the keys: " << model.query().toStdString();
        ASSERT_EQ(model.query(), QString()) << "some keys reached the panel before it closed";
    }
    ASSERT_EQ(model.count(), 1) << model.query().toStdString();
    person.chord(XK_Control_L, XK_Return);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !panel->isVisible(); }, 10s));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Bread, tea. We plan a picnic."));
    EXPECT_EQ(opened.size(), 1);

    // While an input method composes, Return and the arrows go to it; Escape closes afterwards.
    // The window manager has taken the focus back before the panel comes again.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !view->isActive(); }, 10s));
    controller.show();
    ASSERT_TRUE(testsupport::spinUntil([&] { return view->isActive(); }, 10s));
    auto* field = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("searchField"));
    ASSERT_TRUE(field);
    QInputMethodEvent composing(QStringLiteral("ka"), {});
    QCoreApplication::sendEvent(field, &composing);
    person.type(XK_Down);
    person.type(XK_Return);
    testsupport::spinUntil([] { return false; }, 500ms);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(model.selection(), 0);
    EXPECT_EQ(opened.size(), 1);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("plan"));
    QCoreApplication::sendEvent(field, &commit);
    ASSERT_TRUE(testsupport::spinUntil([&] { return model.count() == 3; }, 10s));
    person.type(XK_Escape);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !panel->isVisible(); }, 10s));
    EXPECT_EQ(opened.size(), 1);
    platform::DesktopSettings::setSharedForTesting(nullptr);
}
