#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notelist/NoteListActions.h"
#include "Corvella/notes/RecordCoders.h"
#include "Corvella/settings/SettingsWindow.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "Corvella/taskviews/TaskViewsQml.h"
#include "Corvella/taskviews/TaskViewsServices.h"
#include "Corvella/window/LibraryWindow.h"
#include "TessalineUtils/Preferences.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <atomic>
#include <thread>

// X11 last: its macros clash with Qt names.
#include <X11/keysym.h>
#include "support/XTestDrag.h"

using namespace corvella;
using namespace std::chrono_literals;

namespace {

// The pointer of a person at the desk, driven through the X server like a real mouse.
class Pointer {
public:
    Pointer() : display_(XOpenDisplay(nullptr)) {}
    ~Pointer() {
        if (display_) XCloseDisplay(display_);
    }
    void moveTo(QPoint at) {
        XTestFakeMotionEvent(display_, -1, at.x(), at.y(), CurrentTime);
        XSync(display_, False);
    }
    void button(unsigned button, bool down) {
        XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
        XSync(display_, False);
    }
    void wheelDown(QPoint at, int clicks) {
        moveTo(at);
        for (int i = 0; i < clicks; ++i) {
            button(5, true);
            button(5, false);
            settle(15ms);
        }
    }
    // Presses and releases `key` while the given modifiers are held, as a keyboard would.
    void chord(std::initializer_list<KeySym> modifiers, KeySym key) {
        for (KeySym m : modifiers) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, m), True, CurrentTime);
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), False, CurrentTime);
        for (KeySym m : modifiers) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, m), False, CurrentTime);
        XSync(display_, False);
        settle(400ms);
    }
    static void settle(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(2ms);
        }
    }

private:
    Display* display_;
};

bool near(QRgb a, QColor b, int tolerance = 12) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

class LibraryWindowE2E : public ::testing::Test {
protected:
    testsupport::IsolatedHome home;
    tessaline::Preferences prefs{home.path() + u"/prefs.ini"_qs};
    std::unique_ptr<NotesLibrary> library;
    std::unique_ptr<LibraryWindow> controller;
    Space work;
    Pointer pointer;

    void SetUp() override {
        tessaline::Preferences::setStandardForTesting(&prefs);
        const QString root = home.path() + u"/library"_qs;
        library = std::make_unique<NotesLibrary>(NoteStore{root + u"/Notes"_qs, false}, NotesLocation::local,
                                                 NotesLibrary::Environment{nullptr, &prefs, {}});
        work = *library->createSpace(u"Work"_qs, std::nullopt, u"#2E6FD8"_qs);
        library->createSpace(u"Home"_qs, std::nullopt, std::nullopt);
        controller = std::make_unique<LibraryWindow>(
            prefs, LibraryWindow::Seams{[this]() -> NotesLibrary& { return *library; }});
    }
    void TearDown() override {
        controller.reset();
        testsupport::await(library->drain());
        library.reset();
        tessaline::Preferences::setStandardForTesting(nullptr);
    }

    void addNotes(int count, const QString& body = u"A note with some words in its body"_qs) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < count; ++i) {
            Note n;
            n.title = u"Note %1"_qs.arg(i);
            n.body = body + u" "_qs + QString::number(i) + QString(i % 5 * 20, u'x');
            n.createdAt = now.addSecs(-3600 * i);
            n.updatedAt = n.createdAt;
            // Written to disk: opening the window reloads the library from its folder.
            library->saveNote(n, false);
        }
        testsupport::await(library->drain());
    }

    QQuickWindow* open(const LibraryRoute& route, QSize size) {
        controller->show(route, std::nullopt);
        QQuickWindow* window = controller->window();
        if (!window) return nullptr;
        window->resize(size);
        window->setPosition(20, 20);
        const bool shown =
            testsupport::spinUntil([&] { return window->isExposed() && window->width() == size.width(); }, 10s);
        if (!shown) return nullptr;
        // The window's opening re-reads the library; wait for it to settle.
        testsupport::spinUntil([&] { return library->hasLoaded(); }, 20s);
        Pointer::settle(500ms);
        return window;
    }
    // Views made by a list's delegates are found through the visual tree, not the object tree.
    static QQuickItem* find(QQuickItem* from, const QString& name) {
        if (from->objectName() == name) return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* hit = find(child, name)) return hit;
        return nullptr;
    }
    template <typename T = QQuickItem>
    T* item(QQuickWindow* window, const QString& name) {
        return qobject_cast<T*>(find(window->contentItem(), name));
    }
    // Open menus and dialogs sit in the window's overlay, beside its content.
    static QQuickItem* shown(QQuickWindow* window, const QString& name) {
        QQuickItem* root =
            window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
        return findShown(root, name);
    }
    static QQuickItem* findShown(QQuickItem* from, const QString& name) {
        if (!from->isVisible()) return nullptr;
        if (from->objectName() == name) return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* hit = findShown(child, name)) return hit;
        return nullptr;
    }
    void click(QPoint at, unsigned button = 1) {
        pointer.moveTo(at);
        Pointer::settle(150ms);
        pointer.button(button, true);
        pointer.button(button, false);
        Pointer::settle(400ms);
    }
    // Waits for a shown item of that name and clicks it as a person would.
    bool clickShown(QQuickWindow* window, const QString& name) {
        QQuickItem* hit = nullptr;
        if (!testsupport::spinUntil([&] { return (hit = shown(window, name)) && hit->width() > 0; }, 5s)) return false;
        click(centre(hit));
        return true;
    }
    // Clicks what `find` gives until `done`: on a busy machine the page can still be laying out, and move
    // what it shows, when the first click comes. At most three clicks, each where the item is then.
    bool clickUntil(const std::function<QQuickItem*()>& find, const std::function<bool()>& done) {
        for (int i = 0; i < 3; ++i) {
            QQuickItem* target = nullptr;
            if (!testsupport::spinUntil([&] { return (target = find()) && target->width() > 0; }, 5s)) return false;
            click(centre(target));
            if (testsupport::spinUntil(done, 5s)) return true;
        }
        return false;
    }
    // The window as the screen shows it, kept in CORVELLA_SCREENSHOT_DIR when that is set.
    void keepShot(QQuickWindow* window, const QString& name) {
        if (const QString dir = qEnvironmentVariable("CORVELLA_SCREENSHOT_DIR"); !dir.isEmpty())
            shot(window).save(dir + u'/' + name);
    }
    QImage shot(QQuickWindow* window) {
        return window->screen()->grabWindow(0).toImage().copy(QRect(window->position(), window->size()));
    }
    QPoint centre(QQuickItem* item) {
        return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
};

TEST_F(LibraryWindowE2E, SidebarShowsLabelsFrom760PointsAndIconsBelow) {
    addNotes(12);
    const QColor canvas(0xF6, 0xF4, 0xEF);
    for (auto [width, sidebar] : {std::pair{1000, 236}, std::pair{759, 64}}) {
        SCOPED_TRACE(width);
        QQuickWindow* window = open(LibraryRoute::all(), QSize(width, 700));
        ASSERT_TRUE(window);
        auto* bar = item(window, u"librarySidebar"_qs);
        ASSERT_TRUE(bar);
        ASSERT_TRUE(testsupport::spinUntil([&] { return qRound(bar->width()) == sidebar; }, 5s));
        Pointer::settle(300ms);
        const QImage image = shot(window);
        // The sidebar's shade ends where the detail's page colour begins.
        EXPECT_FALSE(near(image.pixel(sidebar - 4, 600), canvas, 2));
        EXPECT_TRUE(near(image.pixel(sidebar + 4, 600), canvas, 2));
        // The selected "All notes" row is tinted with the selection blue; in icon form it is centred.
        auto* row = item(window, u"sidebarRow:all"_qs);
        ASSERT_TRUE(row);
        const QPoint inRow =
            row->mapToItem(window->contentItem(), QPointF(row->width() - 6, row->height() / 2)).toPoint();
        const QRgb fill = image.pixel(inRow);
        EXPECT_GT(qBlue(fill), qRed(fill) + 8) << std::hex << fill;
        window->close();
        ASSERT_TRUE(testsupport::spinUntil([&] { return controller->window() == nullptr; }, 5s));
    }
}

TEST_F(LibraryWindowE2E, ANoteDraggedOntoASpaceRowIsFiledThere) {
    addNotes(3);
    const QUuid first = library->notes().first().id;
    QQuickWindow* window = open(LibraryRoute::all(), QSize(1000, 700));
    ASSERT_TRUE(window);
    auto* card = item(window, u"noteCard:"_qs + first.toString(QUuid::WithoutBraces).toUpper());
    auto* row = item(window, u"sidebarRow:space."_qs + work.id.toString(QUuid::WithoutBraces).toUpper());
    ASSERT_TRUE(card && row);
    std::atomic<bool> released = false;
    std::thread person = testsupport::xtestDragInBackground(centre(card), centre(row), released);
    const bool filed =
        testsupport::spinUntil([&] { return released && library->lookupNote(first)->spaceID == work.id; }, 15s);
    person.join();
    ASSERT_TRUE(filed);
    // The Space row now counts the note.
    Pointer::settle(300ms);
    EXPECT_EQ(library->countNotesInSpace(work.id), 1);
    EXPECT_EQ(library->lookupNote(library->notes()[1].id)->spaceID, std::nullopt);
}

TEST_F(LibraryWindowE2E, TheGridOfCardsScrollsAndGrowsPastTwoHundred) {
    addNotes(260);
    QQuickWindow* window = open(LibraryRoute::all(), QSize(1000, 700));
    ASSERT_TRUE(window);
    controller->state().setLayout(LibraryLayout::grid, LibraryRoute::all());
    auto* grid = item<QQuickItem>(window, u"noteGrid"_qs);
    ASSERT_TRUE(grid);
    ASSERT_TRUE(testsupport::spinUntil([&] { return grid->isVisible(); }, 5s));
    Pointer::settle(800ms);
    EXPECT_EQ(controller->context()->page()->rowCount(), 200);
    const QImage before = shot(window);
    const QPoint inGrid = grid->mapToGlobal(QPointF(grid->width() / 2, grid->height() / 2)).toPoint();
    pointer.wheelDown(inGrid, 15);
    EXPECT_TRUE(testsupport::spinUntil([&] { return grid->property("contentY").toDouble() > 300; }, 10s))
        << grid->property("contentY").toDouble();
    // The cards moved on screen: a band across the grid is drawn differently. A busy machine shows the
    // new frame late, so the screen is read until it does.
    int changed = 0;
    testsupport::spinUntil(
        [&] {
            const QImage after = shot(window);
            changed = 0;
            for (int x = 300; x < 950; x += 5)
                if (before.pixel(x, 400) != after.pixel(x, 400)) ++changed;
            return changed > 10;
        },
        10s);
    EXPECT_GT(changed, 10);
    // Scrolling on towards the end brings in the rest of the notes.
    for (int i = 0; i < 60 && controller->context()->page()->rowCount() < 260; ++i) pointer.wheelDown(inGrid, 20);
    EXPECT_EQ(controller->context()->page()->rowCount(), 260);
}

// A note deleted from the list waits in the Trash on the Archive page, which the sidebar opens in
// this window; it comes back from there, and emptying the Trash asks first.
TEST_F(LibraryWindowE2E, ADeletedNoteComesBackFromTheTrashAndEmptyingAsksFirst) {
    // The Archive page works on the application's shared library: this window shows that one too.
    NotesLibrary& shared = NotesLibrary::shared();
    shared.followChosenLocation();
    Note kept, binned;
    kept.title = u"Keep me"_qs;
    binned.title = u"Bin me"_qs;
    for (Note* n : {&kept, &binned}) {
        n->body = u"Some words"_qs;
        n->createdAt = n->updatedAt = QDateTime::currentDateTimeUtc().addSecs(n == &kept ? -60 : 0);
        shared.saveNote(*n, false);
    }
    testsupport::await(shared.drain());
    LibraryWindow::Seams seams;
    seams.preparePanes = [](QQmlEngine& engine) { registerSettingsQml(engine); };
    controller = std::make_unique<LibraryWindow>(prefs, seams);
    controller->setPane(u"surface"_qs, librarySurfacePane);
    QQuickWindow* window = open(LibraryRoute::all(), QSize(1000, 700));
    ASSERT_TRUE(window);
    const QString id = NoteListActions::dragText(binned.id);

    // Deleted from its row's menu: it leaves the list for the Trash, without a question.
    auto* card = item(window, u"noteCard:"_qs + id);
    ASSERT_TRUE(card);
    click(centre(card), 3);
    ASSERT_TRUE(clickShown(window, u"deleteNote"_qs));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !shared.lookupNote(binned.id); }, 5s));
    ASSERT_EQ(shared.trashed().size(), 1);

    // The sidebar's Archive row shows the page with the Trash; the note comes back from there.
    ASSERT_TRUE(clickShown(window, u"sidebarRow:surface.archive"_qs));
    EXPECT_EQ(controller->state().route(), LibraryRoute::onSurface(SettingsSurface::archive));
    QQuickItem* row = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (row = shown(window, u"trashRow:"_qs + id)) != nullptr; }, 5s));
    EXPECT_NE(shown(window, u"libraryTrashList"_qs), nullptr);
    keepShot(window, u"trash-with-a-note.png"_qs);
    ASSERT_TRUE(clickUntil([&] { return findShown(row, u"restoreNote"_qs); },
                           [&] { return shared.lookupNote(binned.id).has_value(); }));
    EXPECT_TRUE(shared.trashed().isEmpty());
    EXPECT_TRUE(testsupport::spinUntil([&] { return shown(window, u"trashEmptyMessage"_qs) != nullptr; }, 5s));

    // Emptying asks first; "Cancel" keeps the Trash as it is.
    shared.moveToTrash(binned.id, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(testsupport::spinUntil([&] { return shown(window, u"trashRow:"_qs + id) != nullptr; }, 5s));
    ASSERT_TRUE(clickShown(window, u"emptyTrash"_qs));
    ASSERT_TRUE(testsupport::spinUntil([&] { return shown(window, u"confirmAction"_qs) != nullptr; }, 5s));
    keepShot(window, u"trash-empty-asks.png"_qs);
    EXPECT_EQ(shared.trashed().size(), 1) << "nothing is deleted before the answer";
    ASSERT_TRUE(clickShown(window, u"confirmCancel"_qs));
    EXPECT_TRUE(testsupport::spinUntil([&] { return shown(window, u"confirmAction"_qs) == nullptr; }, 5s));
    EXPECT_EQ(shared.trashed().size(), 1);
    const QString folder = shared.store().noteFolder(binned.id);
    ASSERT_TRUE(clickShown(window, u"emptyTrash"_qs));
    ASSERT_TRUE(clickShown(window, u"confirmAction"_qs));
    EXPECT_TRUE(testsupport::spinUntil([&] { return shared.trashed().isEmpty(); }, 5s));
    EXPECT_TRUE(testsupport::spinUntil([&] { return shown(window, u"trashEmptyMessage"_qs) != nullptr; }, 5s));
    testsupport::await(shared.drain());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(shared.lookupNote(kept.id)) << "the other note stays";
}

TEST_F(LibraryWindowE2E, ATaskDeletedOnTheTodayPageComesBackWithTheWindowsUndo) {
    TasksLibrary tasks(NotesLocation::local, std::nullopt, TasksLibrary::Environment{nullptr, &prefs});
    TaskItem task;
    task.id = QUuid::createUuid();
    task.title = u"Send the invoice"_qs;
    task.createdAt = task.updatedAt = QDateTime::currentDateTimeUtc();
    tasks.saveTask(task, false);
    testsupport::await(tasks.drain());
    const QString file = tasks.taskStore().recordFile(task.id);
    ASSERT_TRUE(QFileInfo::exists(file));
    TaskViewsServices& services = TaskViewsServices::current();
    services = TaskViewsServices{};
    services.library = &tasks;
    services.preferences = &prefs;
    services.undo = &controller->undoStack();
    registerTaskViewsTypes();
    controller->setPane(u"today"_qs, todayPaneComponent);
    struct Reset {
        ~Reset() { TaskViewsServices::current() = TaskViewsServices{}; }
    } reset;

    QQuickWindow* window = open(LibraryRoute::onSurface(SettingsSurface::today), QSize(1000, 760));
    ASSERT_TRUE(window);
    const QString rowName = u"task-"_qs + RecordCoders::encodeUuid(task.id);
    QQuickItem* row = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (row = shown(window, rowName)) != nullptr; }, 5s));
    // A right-click on the row opens the row's menu; "Delete" there deletes at once.
    click(row->mapToGlobal(QPointF(row->width() / 2, row->height() / 2)).toPoint(), 3);
    ASSERT_TRUE(clickShown(window, u"delete"_qs));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !tasks.task(task.id); }, 5s));
    testsupport::await(tasks.drain());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(testsupport::spinUntil([&] { return shown(window, u"taskUndoBanner"_qs) != nullptr; }, 5s));
    keepShot(window, u"today-task-deleted.png"_qs);

    // Ctrl+Z on the keyboard brings it back, file and all; Ctrl+Shift+Z deletes it again.
    window->requestActivate();
    Pointer::settle(200ms);
    pointer.chord({XK_Control_L}, XK_z);
    ASSERT_TRUE(testsupport::spinUntil([&] { return tasks.task(task.id).has_value(); }, 5s));
    testsupport::await(tasks.drain());
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(tasks.task(task.id)->title, task.title);
    EXPECT_TRUE(testsupport::spinUntil([&] { return shown(window, rowName) != nullptr; }, 5s));
    EXPECT_EQ(shown(window, u"taskUndoBanner"_qs), nullptr);
    pointer.chord({XK_Control_L, XK_Shift_L}, XK_z);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !tasks.task(task.id); }, 5s));
    pointer.chord({XK_Control_L}, XK_z);
    EXPECT_TRUE(testsupport::spinUntil([&] { return tasks.task(task.id).has_value(); }, 5s));
    testsupport::await(tasks.drain());
    EXPECT_TRUE(QFileInfo::exists(file));
}

}  // namespace
