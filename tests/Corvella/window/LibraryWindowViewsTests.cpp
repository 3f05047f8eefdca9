#include "Corvella/notelist/NoteListActions.h"
#include "Corvella/notelist/NoteWordCounts.h"
#include "Corvella/notes/NoteWords.h"
#include "Corvella/window/LibraryGridModel.h"
#include "Corvella/window/LibraryTrashModel.h"
#include "Corvella/reader/ReaderQml.h"
#include "Corvella/shell/WindowsDrawnWatch.h"
#include "Corvella/window/LibraryWindow.h"
#include "Corvella/window/OpenWindows.h"

#include "tests/Corvella/library/LibraryFixture.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/LoaderLockHeld.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QuickItems.h"
#include "tests/support/QuitAsTheApp.h"

#include "TessalineUI/QuickWindows.h"
#include "TessalineUI/Symbols.h"
#include "TessalineUI/TessalineUiQml.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>
#include <QDir>
#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QSignalSpy>
#include <QTest>

namespace corvella::testing {
namespace {

// The windows made since `before` was taken (lists compared by hand: Qt's comparison of two empty
// lists hands a null pointer to memcmp).
QList<QWindow*> windowsSince(const QList<QWindow*>& before) {
    QList<QWindow*> made;
    for (QWindow* window : QGuiApplication::allWindows())
        if (!before.contains(window)) made << window;
    return made;
}

class LibraryWindowViews : public LibraryTest {
protected:
    void SetUp() override {
        tessaline::Preferences::setStandardForTesting(&prefs);
        open();
    }
    void TearDown() override { tessaline::Preferences::setStandardForTesting(nullptr); }

    LibraryWindow::Seams seams() {
        LibraryWindow::Seams s;
        s.library = [this]() -> NotesLibrary& { return *library; };
        s.transcribe = [this](const QStringList& files) { queued += files; };
        s.copyText = [this](const QString& text) { copied = text; };
        return s;
    }
    // A window shown once brings the window's QML types in; `engine` is then ready for them.
    std::unique_ptr<LibraryWindow> withWindowTypes(QQmlEngine& engine) {
        auto controller = std::make_unique<LibraryWindow>(prefs, seams());
        controller->show(LibraryRoute::all(), std::nullopt);
        tessaline::registerTessalineUiQml(engine);
        engine.addImportPath(u"qrc:/"_qs);
        return controller;
    }
    Note add(const QString& title) {
        Note n = makeNote(title, clock.now());
        library->saveNote(n, false);
        return n;
    }
    QStringList queued;
    QString copied;
};

TEST_F(LibraryWindowViews, EveryRouteBuildsItsPageAndClosingCountsTheWindowOnce) {
    add(u"<b>bold?</b>"_qs);
    LibraryWindow controller(prefs, seams());
    const int before = OpenWindows::count();
    QList<LibraryRoute> routes = {LibraryRoute::all(),
                                  LibraryRoute::fleeting(),
                                  LibraryRoute::ideas(),
                                  LibraryRoute::tasks(TaskBucket::next),
                                  LibraryRoute::onSurface(SettingsSurface::today),
                                  LibraryRoute::ofFacet(NoteFacet::written)};
    for (const LibraryRoute& route : routes) {
        SCOPED_TRACE(LibraryRoutes::stringID(route).toStdString());
        controller.show(route, std::nullopt);
        ASSERT_TRUE(controller.window());
        QCoreApplication::processEvents();
        auto* content = controller.window()->findChild<QQuickItem*>(u"detailContent"_qs);
        ASSERT_TRUE(content);
        EXPECT_TRUE(content->property("item").value<QObject*>()) << "the route's page did not load";
    }
    EXPECT_EQ(OpenWindows::count(), before + 1);
    controller.window()->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller.window());
    EXPECT_EQ(OpenWindows::count(), before);
}

// Prepared ahead (the launch does it before the speech models load), the window is told ready once per
// asking, and then opens, draws and shows a note in its reader while another thread holds the loader's
// lock, as a speech backend's load does for seconds: it loads no library and starts no thread. Should
// it wait, it waits until the load is let go at its limit, and the test fails instead of hanging; what
// it does meanwhile takes what a loaded machine gives it, so each step waits on its end, not on a time.
TEST_F(LibraryWindowViews, APreparedWindowOpensWhileALibraryLoadHoldsTheLoader) {
    const Note note = add(u"Prepared"_qs);
    makeMainThreadLocals();  // as the launch does first
    registerReaderQml();
    LibraryWindow controller(prefs, seams());
    controller.setPane(u"reader"_qs, readerPaneUrl());
    const QList<QWindow*> windowsBefore = QGuiApplication::allWindows();
    int readies = 0;
    // The load starts as the window is told ready, before anything is built ahead: taken later, a build that
    // ended within the turn that told it would be over, unheard, before the lock was held.
    std::optional<testsupport::LogCapture> log;
    std::optional<testsupport::LoaderLockHeld> loading;
    controller.prepare([&] {
        ++readies;
        log.emplace();
        loading.emplace(CORVELLA_LOADER_LOCK_HOLDER);
    });
    QTRY_COMPARE_WITH_TIMEOUT(readies, 1, 60'000);
    controller.prepare([&] { ++readies; });
    EXPECT_EQ(readies, 2) << "asked again once prepared: told at once";

    testsupport::LoaderLockHeld& held = *loading;
    ASSERT_TRUE(held.isHolding());
    // Its own bound is never reached first: the watchdog lets the load go at its limit.
    const auto untilDoneOrLetGo = [&held](const std::function<bool()>& done) {
        testsupport::spinUntil([&] { return done() || held.wasLetGoByLimit(); }, 2 * held.limit());
    };
    // The window is then built ahead and put away as the load goes on: a turn of the event loop that
    // waited for the load would hold the dictation key for as long. Its line says it was built whole; on a
    // busy machine one turn of the loop can build it and put it away, unseen among the windows.
    bool builtAhead = false;
    untilDoneOrLetGo([&] { return builtAhead = log->contains(u"library window built ahead and put away"_qs); });
    log.reset();
    EXPECT_TRUE(windowsSince(windowsBefore).isEmpty()) << "the window built ahead was not put away";
    EXPECT_TRUE(builtAhead);
    ASSERT_FALSE(held.wasLetGoByLimit()) << "building the window ahead waited for the library load";
    controller.show(LibraryRoute::all(), std::nullopt);
    QQuickWindow* window = controller.window();
    ASSERT_NE(window, nullptr);
    bool drawn = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] { drawn = true; });
    window->requestUpdate();
    untilDoneOrLetGo([&] { return drawn; });
    drawn = false;
    controller.state().showNote(note.id);
    untilDoneOrLetGo(
        [&] { return drawn && !testsupport::quickItemsNamed(window->contentItem(), u"noteReader"_qs).isEmpty(); });
    held.letGo();
    EXPECT_TRUE(drawn);
    EXPECT_FALSE(held.wasLetGoByLimit()) << "opening the window waited for the library load";
    window->close();
}

// Prepared, the window draws its symbols ahead on a thread made then: drawing ahead later makes no
// thread, which would wait for the loader's lock while a speech backend's load holds it.
TEST_F(LibraryWindowViews, APreparedWindowDrawsItsSymbolsAheadOnAThreadMadeBefore) {
    const auto threads = [] { return QDir(u"/proc/self/task"_qs).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    LibraryWindow controller(prefs, seams());
    bool ready = false;
    controller.prepare([&] { ready = true; });
    // Asked at once, before anything the preparing leads to (the window built ahead draws ahead too).
    const QColor colour(0x21, 0x43, 0x65);
    const qsizetype before = threads();
    tessaline::Symbols::drawAhead(u"waveform"_qs, colour, 23);
    EXPECT_EQ(threads(), before) << "drawing ahead made a thread";
    QTRY_VERIFY_WITH_TIMEOUT(tessaline::Symbols::isKept(u"waveform"_qs, colour, 23), 10'000);
    QTRY_VERIFY_WITH_TIMEOUT(ready, 60'000);
}

// The launch's models wait for the window it opens: told once that window, built in slices, has drawn
// (and drawn again over the notes, were they still being read); told at once when none is being opened.
TEST_F(LibraryWindowViews, TheWindowOpenedInSlicesTellsOnceItHasDrawn) {
    add(u"Drawn first"_qs);
    LibraryWindow controller(prefs, seams());
    bool told = false;
    controller.whenOpened([&] { told = true; });
    EXPECT_TRUE(told) << "no window is being opened";

    told = false;
    bool drawnWhenTold = false;
    controller.showOnceBuilt();
    controller.whenOpened([&] {
        told = true;
        // Drawn on the main thread as it is exposed (a window without OpenGL draws there).
        drawnWhenTold = controller.window() && controller.window()->isExposed();
    });
    EXPECT_FALSE(told);
    QTRY_VERIFY_WITH_TIMEOUT(told, 60'000);
    EXPECT_TRUE(drawnWhenTold) << "told before the window drew";
    ASSERT_TRUE(controller.window());
    controller.window()->close();
}

// Opened while its views are still being prepared, or before, the window opens all the same; preparing
// a window already open, or going away while preparing, tells ready or nothing, never twice.
TEST_F(LibraryWindowViews, AWindowAskedForWhileItsViewsArePreparedOpens) {
    add(u"Asked early"_qs);
    int readies = 0;
    {
        LibraryWindow controller(prefs, seams());
        controller.prepare([&] { ++readies; });
        controller.prepare([&] { ++readies; });  // asked again while preparing
        controller.show(LibraryRoute::all(), std::nullopt);
        ASSERT_NE(controller.window(), nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(readies, 2, 60'000);
        controller.window()->close();
    }
    {
        LibraryWindow controller(prefs, seams());
        controller.show(LibraryRoute::all(), std::nullopt);
        controller.prepare([&] { ++readies; });
        EXPECT_EQ(readies, 3) << "open already: told at once";
        controller.window()->close();
    }
    int toldBeforeGoing = 0;
    {
        LibraryWindow controller(prefs, seams());
        controller.prepare([&] { ++readies; });
        toldBeforeGoing = readies;
    }
    QTest::qWait(200);
    EXPECT_EQ(readies, toldBeforeGoing) << "told after the window's owner went";
    EXPECT_LE(readies, 4);

    // A pane that cannot be compiled is said so, and holds nothing up.
    readies = 0;
    LibraryWindow controller(prefs, seams());
    controller.setPane(u"today"_qs, QUrl(u"qrc:/no/such/pane.qml"_qs));
    controller.prepare([&] { ++readies; });
    QTRY_COMPARE_WITH_TIMEOUT(readies, 1, 60'000);
    controller.show(LibraryRoute::all(), std::nullopt);
    ASSERT_NE(controller.window(), nullptr);
    controller.window()->close();
}

// Every file under `root`: its size, time and content.
QMap<QString, QByteArray> filesUnder(const QString& root) {
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QFile file(info.filePath());
        const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
        files.insert(info.filePath(), QByteArray::number(info.size()) + ' ' +
                                          QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ' ' +
                                          QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    }
    return files;
}

// The windows the application is sent a show for.
struct ShownWindows : QObject {
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && object->isWindowType()) shown << object;
        return false;
    }
    QList<QPointer<QObject>> shown;
};

// Prepared, the window is then also built once ahead, hidden, and thrown away, so that the first real
// opening finds Qt ready. That build has a navigation state of its own: it makes no native window,
// shows nothing, changes nothing of the user's (route, open note, search, preferences, files) and
// leaves no window behind, whether it ends by itself, is cut off by the user asking for the window,
// or by its owner going.
TEST_F(LibraryWindowViews, AWindowBuiltAheadShowsAndChangesNothingOfTheUsers) {
    const Note open = add(u"Kept open"_qs);
    for (int i = 0; i < 40; ++i) add(u"Note %1"_qs.arg(i));
    drain();
    enum class End { byItself, byTheUsersAsking, byItsOwnerGoing, byAQuitBeginning };
    for (const End end : {End::byItself, End::byTheUsersAsking, End::byItsOwnerGoing, End::byAQuitBeginning}) {
        SCOPED_TRACE(int(end));
        auto controller = std::make_unique<LibraryWindow>(prefs, seams());
        controller->state().setRoute(LibraryRoute::fleeting());
        controller->state().showNote(open.id);
        controller->state().setQuery(u"kept"_qs);
        prefs.sync();
        const QMap<QString, QByteArray> filesBefore = filesUnder(home.path());
        const QList<QWindow*> windowsBefore = QGuiApplication::allWindows();
        ShownWindows shown;
        QSignalSpy prefsChanged(&prefs, &tessaline::Preferences::changed);
        int readies = 0;
        controller->prepare([&] { ++readies; });

        // Turn by turn, so that each slice of the build is seen.
        bool builtAhead = false;
        bool native = false;
        const auto windowsMade = [&] { return windowsSince(windowsBefore); };
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60'000) {
            QCoreApplication::processEvents();
            const QList<QWindow*> made = windowsMade();
            for (QWindow* window : made) native = native || window->handle();
            if (!made.isEmpty()) {
                EXPECT_EQ(readies, 1) << "the views were not told compiled before the window was built";
                builtAhead = true;
                if (end != End::byItself) break;
            } else if (builtAhead) {
                break;
            }
        }
        ASSERT_TRUE(builtAhead) << "no window was built ahead";
        EXPECT_FALSE(native) << "the window built ahead made a native window";
        EXPECT_TRUE(shown.shown.isEmpty()) << "the window built ahead was shown";
        EXPECT_TRUE(prefsChanged.isEmpty()) << prefsChanged.value(0).value(0).toString().toStdString();

        if (end == End::byItsOwnerGoing) {
            controller.reset();
            QTest::qWait(100);
        } else if (end == End::byAQuitBeginning) {
            {
                const testsupport::QuitAsTheApp quit;
                quit();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                EXPECT_TRUE(windowsMade().isEmpty()) << "the window went on being built through the quit";
            }
            controller.reset();
        } else {
            if (end == End::byTheUsersAsking) {
                controller->show(std::nullopt, std::nullopt);
                ASSERT_NE(controller->window(), nullptr);
                EXPECT_EQ(shown.shown, QList<QPointer<QObject>>{controller->window()});
                QCoreApplication::processEvents();
                EXPECT_TRUE(controller->window()->findChild<QQuickItem*>(u"detailContent"_qs));
                EXPECT_EQ(windowsMade(), QList<QWindow*>{controller->window()}) << "the window built ahead was left";
            }
            EXPECT_EQ(controller->state().route(), LibraryRoute::fleeting());
            EXPECT_EQ(controller->state().openNote(), open.id);
            EXPECT_EQ(controller->state().query(), u"kept"_qs);
            if (controller->window()) controller->window()->close();
            controller.reset();
        }
        EXPECT_EQ(readies, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(windowsMade().isEmpty()) << "a window was left behind";
        // The user's own window may keep what they did in it; the build ahead keeps nothing.
        if (end != End::byTheUsersAsking) {
            prefs.sync();
            const QMap<QString, QByteArray> filesAfter = filesUnder(home.path());
            for (const QString& path : filesBefore.keys() + filesAfter.keys())
                EXPECT_EQ(filesAfter.value(path), filesBefore.value(path)) << path.toStdString();
        }
    }
}

// The window a launch opens is built in slices, the event loop turning between them, and opens once whole:
// at what was asked meanwhile (a second ask builds nothing more), or not at all once a quit begins.
TEST_F(LibraryWindowViews, TheLaunchsWindowIsBuiltInSlicesAndOpensAsLastAsked) {
    const Note asked = add(u"Asked for meanwhile"_qs);
    for (int i = 0; i < 40; ++i) add(u"Note %1"_qs.arg(i));
    drain();
    enum class End { opens, askedAgainWhileBuilt, quitBegins };
    for (const End end : {End::opens, End::askedAgainWhileBuilt, End::quitBegins}) {
        SCOPED_TRACE(int(end));
        auto controller = std::make_unique<LibraryWindow>(prefs, seams());
        const QList<QWindow*> windowsBefore = QGuiApplication::allWindows();
        ShownWindows shown;
        controller->showOnceBuilt();
        EXPECT_EQ(controller->window(), nullptr) << "built at once";

        int turnsWhileBuilt = 0;
        QElapsedTimer waited;
        waited.start();
        while (!controller->window() && waited.elapsed() < 60'000) {
            QCoreApplication::processEvents();
            if (windowsSince(windowsBefore).isEmpty() || controller->window()) continue;
            ++turnsWhileBuilt;
            if (end == End::askedAgainWhileBuilt && turnsWhileBuilt == 1) {
                controller->show(LibraryRoute::fleeting(), asked.id);
                EXPECT_EQ(controller->window(), nullptr) << "the second ask built the window at once";
            } else if (end == End::quitBegins && turnsWhileBuilt == 2) {
                const testsupport::QuitAsTheApp quit;
                quit();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                EXPECT_TRUE(windowsSince(windowsBefore).isEmpty()) << "the window went on being built through the quit";
                break;
            }
        }
        EXPECT_GE(turnsWhileBuilt, 2) << "the window was not built in slices";
        if (end == End::quitBegins) {
            QTest::qWait(100);
            EXPECT_EQ(controller->window(), nullptr);
            EXPECT_TRUE(shown.shown.isEmpty()) << "a window was shown during the quit";
        } else {
            ASSERT_NE(controller->window(), nullptr) << "the window never opened";
            EXPECT_TRUE(controller->window()->isVisible());
            EXPECT_EQ(controller->window()->size(), QSize(1000, 700));
            EXPECT_EQ(shown.shown, QList<QPointer<QObject>>{controller->window()});
            EXPECT_EQ(windowsSince(windowsBefore), QList<QWindow*>{controller->window()}) << "a second window was made";
            if (end == End::askedAgainWhileBuilt) {
                EXPECT_EQ(controller->state().route(), LibraryRoute::fleeting());
                EXPECT_EQ(controller->state().openNote(), asked.id);
            }
            controller->window()->close();
        }
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(windowsSince(windowsBefore).isEmpty()) << "a window was left behind";
    }
}

// With no Qt Quick window before it, the window built ahead is the process's first: how Qt Quick draws is
// set up before it, and only once that waits for nothing (the probe of the graphics driver still running
// is not waited for on the main thread).
TEST_F(LibraryWindowViews, AWindowIsBuiltAheadOnlyOnceTheDrawingIsSetUpWithoutWaiting) {
    add(u"a"_qs);
    const QList<QWindow*> windowsBefore = QGuiApplication::allWindows();
    bool probeAnswered = false;
    int setUps = 0;
    qsizetype windowsAtSetUp = -1;
    tessaline::setBeforeFirstQuickWindow(
        [&] {
            ++setUps;
            windowsAtSetUp = windowsSince(windowsBefore).size();
        },
        [&] { return probeAnswered; });
    const auto noneLeft = qScopeGuard([] { tessaline::setBeforeFirstQuickWindow({}); });
    LibraryWindow controller(prefs, seams());
    int readies = 0;
    controller.prepare([&] { ++readies; });
    QTRY_COMPARE_WITH_TIMEOUT(readies, 1, 60'000);
    QTest::qWait(300);
    EXPECT_EQ(setUps, 0) << "the set-up waited for its probe";
    EXPECT_TRUE(windowsSince(windowsBefore).isEmpty()) << "a window was built before the drawing was set up";

    probeAnswered = true;
    bool builtAhead = false;
    {
        // Its line, not the windows: one turn of a busy machine's loop can build it and put it away.
        const testsupport::LogCapture log;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30'000 && !builtAhead) {
            QCoreApplication::processEvents();
            builtAhead = log.contains(u"library window built ahead and put away"_qs);
        }
    }
    EXPECT_TRUE(builtAhead);
    EXPECT_EQ(setUps, 1);
    EXPECT_EQ(windowsAtSetUp, 0);
    EXPECT_TRUE(windowsSince(windowsBefore).isEmpty()) << "the window built ahead was left";
}

// The window the launch opens in slices is its first Qt Quick window too: its drawing is set up only once
// that waits for nothing, so the main thread never waits there for the probe of the graphics driver (a
// second or more on a busy machine). It opens as soon as the probe has answered.
TEST_F(LibraryWindowViews, TheWindowOpenedInSlicesWaitsForTheDrawingsSetUpOffTheMainThread) {
    add(u"a"_qs);
    bool probeAnswered = false;
    int setUps = 0;
    tessaline::setBeforeFirstQuickWindow([&] { ++setUps; }, [&] { return probeAnswered; });
    const auto noneLeft = qScopeGuard([] { tessaline::setBeforeFirstQuickWindow({}); });
    LibraryWindow controller(prefs, seams());
    controller.showOnceBuilt();
    bool told = false;
    controller.whenOpened([&] { told = true; });
    // Told after the window's own wait for its views, which builds it once they are ready.
    int setUpsWhenViewsReady = -1;
    controller.prepare([&] { setUpsWhenViewsReady = setUps; });
    QTRY_VERIFY_WITH_TIMEOUT(setUpsWhenViewsReady >= 0, 60'000);
    EXPECT_EQ(setUpsWhenViewsReady, 0) << "the set-up waited for its probe on the main thread";
    EXPECT_FALSE(controller.window());
    EXPECT_FALSE(told);

    probeAnswered = true;
    QTRY_VERIFY_WITH_TIMEOUT(told, 60'000);
    EXPECT_EQ(setUps, 1);
    ASSERT_TRUE(controller.window());
    controller.window()->close();
}

TEST_F(LibraryWindowViews, GoingAwayRightAfterACloseDeletesTheClosedWindowToo) {
    add(u"a"_qs);
    const int before = OpenWindows::count();
    QPointer<QQuickWindow> closed;
    QPointer<LibraryWindowContext> context;
    {
        LibraryWindow controller(prefs, seams());
        controller.show(LibraryRoute::all(), std::nullopt);
        ASSERT_TRUE(controller.window());
        closed = controller.window();
        context = controller.context();
        controller.window()->close();  // its deletion waits for the event loop
        ASSERT_TRUE(closed);
    }
    EXPECT_FALSE(closed) << "left behind, it would run on without the engine it was made in";
    EXPECT_FALSE(context);
    EXPECT_EQ(OpenWindows::count(), before);
}

TEST_F(LibraryWindowViews, ShowAppliesRouteAndNoteInOrder) {
    const Note note = add(u"a"_qs);
    LibraryWindow controller(prefs, seams());
    controller.state().setRoute(LibraryRoute::ofSpace(QUuid::createUuid()));  // deleted elsewhere
    controller.show(std::nullopt, std::nullopt);
    EXPECT_EQ(controller.state().route(), LibraryRoute::all());

    controller.state().setOpenIdea(QUuid::createUuid());
    controller.show(LibraryRoute::all(), std::nullopt);
    EXPECT_FALSE(controller.state().openIdea());

    controller.state().setOpenNote(note.id);
    controller.show(LibraryRoute::ideas(), std::nullopt);
    EXPECT_FALSE(controller.state().openNote());

    controller.state().setRoute(LibraryRoute::onSurface(SettingsSurface::tasks));
    controller.show(std::nullopt, note.id);
    EXPECT_EQ(controller.state().route(), LibraryRoute::all());
    EXPECT_EQ(controller.state().openNote(), note.id);
}

TEST_F(LibraryWindowViews, PageArchivesWithUndoAndTakesOnlyAudioDrops) {
    const Note a = add(u"a"_qs), b = add(u"b"_qs);
    LibraryState state(prefs);
    LibraryNotesPage page(*library, state);
    page.enqueueTranscriptions = [this](const QStringList& files) { queued += files; };
    EXPECT_EQ(page.rowCount(), 2);

    page.toggleArchive(a.id.toString());
    page.toggleArchive(b.id.toString());
    EXPECT_EQ(page.rowCount(), 0);
    EXPECT_TRUE(page.hasUndo());
    page.undo();  // only the last archive comes back
    EXPECT_EQ(page.rowCount(), 1);
    EXPECT_EQ(library->lookupNote(a.id)->captureState, CaptureState::archived);
    EXPECT_FALSE(page.hasUndo());

    page.toggleArchive(a.id.toString());
    state.setRoute(LibraryRoute::fleeting());
    EXPECT_FALSE(page.hasUndo());  // a new page has no banner

    EXPECT_FALSE(page.acceptDrop({QUrl::fromLocalFile(u"/x/paper.pdf"_qs)}));
    EXPECT_EQ(state.route(), LibraryRoute::fleeting());
    EXPECT_TRUE(page.acceptDrop({QUrl::fromLocalFile(u"/x/talk.MP3"_qs), QUrl::fromLocalFile(u"/x/paper.pdf"_qs)}));
    EXPECT_EQ(queued, QStringList{u"/x/talk.MP3"_qs});
    EXPECT_EQ(state.route(), LibraryRoute::all());
}

TEST_F(LibraryWindowViews, TheListMenuKeepsRolesAndHandsCaptureRecordingAndSharingOn) {
    const Note typed = add(u"Groceries"_qs);
    Note withFile = add(u"Scan"_qs);
    const QString picture = home.path() + u"/scan.png"_qs;
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
    }
    withFile = library->appendCapture({picture}, withFile);
    LibraryState state(prefs);
    LibraryNotesPage page(*library, state);
    QList<QUuid> captured, followed;
    QStringList copiedFiles;
    bool idle = false;
    page.copyText = [this](const QString& text) { copied = text; };
    page.copyNote = [&](const QString& text, const QStringList& files) {
        copied = text;
        copiedFiles = files;
    };
    page.openCaptureOn = [&](const QUuid& id) { captured << id; };
    page.recorderIsIdle = [&] { return idle; };
    page.startFollowUp = [&](const QUuid& id) { followed << id; };
    const QString typedID = NoteListActions::dragText(typed.id);
    auto cardOf = [&](const QUuid& id) {
        for (int row = 0; row < page.rowCount(); ++row)
            if (page.card(row).value(u"noteID"_qs) == NoteListActions::dragText(id)) return page.card(row);
        return QVariantMap();
    };

    EXPECT_EQ(cardOf(typed.id).value(u"role"_qs), u"reference"_qs) << "no role reads as Reference";
    page.setRole(typedID, u"fleeting"_qs);
    EXPECT_EQ(library->lookupNote(typed.id)->role, NoteRole::fleeting);
    EXPECT_EQ(library->lookupNote(typed.id)->updatedAt, typed.updatedAt) << "a role is no edit";
    EXPECT_EQ(cardOf(typed.id).value(u"role"_qs), u"fleeting"_qs);
    page.setRole(typedID, u"inbox"_qs);
    EXPECT_EQ(library->lookupNote(typed.id)->role, NoteRole::fleeting);

    page.addToNote(typedID);
    EXPECT_EQ(captured, QList<QUuid>{typed.id});

    // A follow-up recording only while the recorder is idle.
    EXPECT_FALSE(page.canContinueRecording());
    page.continueRecording(typedID);
    EXPECT_TRUE(followed.isEmpty());
    idle = true;
    page.continueRecording(typedID);
    EXPECT_EQ(followed, QList<QUuid>{typed.id});

    // Sharing copies the note, its title and text, with its files beside it; a typed note has none.
    page.share(NoteListActions::dragText(withFile.id));
    EXPECT_EQ(copied, u"Scan\n\n"_qs + library->lookupNote(withFile.id)->fullText());
    ASSERT_EQ(copiedFiles.size(), 1);
    EXPECT_TRUE(copiedFiles.first().endsWith(u"/scan.png"_qs));
    page.share(typedID);
    EXPECT_EQ(copied, u"Groceries\n\n"_qs + library->lookupNote(typed.id)->fullText());
    EXPECT_TRUE(copiedFiles.isEmpty());
    // A meeting is its text too, with its recording as its file.
    Note meeting = add(u"Standup"_qs);
    meeting.kind = NoteKind::meeting;
    meeting.transcript = {NoteSegment{QUuid::createUuid(), u"We ship on Friday."_qs, 0, 2, std::nullopt}};
    meeting.audioFileName = u"audio.m4a"_qs;
    library->saveNote(meeting, false);
    testsupport::await(library->drain());
    QFile(library->store().noteFolder(meeting.id) + u"/audio.m4a"_qs).open(QIODevice::WriteOnly);
    page.share(NoteListActions::dragText(meeting.id));
    EXPECT_EQ(copied, u"Standup\n\nWe ship on Friday."_qs);
    ASSERT_EQ(copiedFiles.size(), 1);
    EXPECT_TRUE(copiedFiles.first().endsWith(u"/audio.m4a"_qs));
    // An untitled note, whose title the library took from its first words, shares its text once.
    Note untitled = makeNote(QString(), clock.now());
    untitled.body = u"Call the plumber about the kitchen tap before Friday"_qs;
    library->saveNote(untitled, false);
    ASSERT_FALSE(library->lookupNote(untitled.id)->title.isEmpty());
    page.share(NoteListActions::dragText(untitled.id));
    EXPECT_EQ(copied, untitled.body);
    library->moveToTrash(typed.id, clock.now());
    copied.clear();
    page.share(typedID);
    EXPECT_TRUE(copied.isEmpty()) << "a trashed note shares nothing";
}

TEST_F(LibraryWindowViews, SidebarCountsFollowTheLibraryAndHoverFollowsThePointer) {
    Space work = *library->createSpace(u"Work"_qs, std::nullopt, u"#00A3AF"_qs);
    Note a = add(u"a"_qs);
    a.spaceID = work.id;
    a.role = NoteRole::taskOnly;
    library->saveNote(a, false);
    Note archived = add(u"b"_qs);
    archived.captureState = CaptureState::archived;
    library->saveNote(archived, false);
    LibraryState state(prefs);
    LibrarySidebarModel sidebar(*library, state);
    auto countOf = [&](const LibraryRoute& route) {
        for (const auto& row : sidebar.rows())
            if (row.route == route) return row.count;
        return -2;
    };
    EXPECT_EQ(countOf(LibraryRoute::all()), 1);
    EXPECT_EQ(countOf(LibraryRoute::fleeting()), 1);
    EXPECT_EQ(countOf(LibraryRoute::ofSpace(work.id)), 1);
    EXPECT_EQ(countOf(LibraryRoute::onSurface(SettingsSurface::today)), -1);
    EXPECT_EQ(countOf(LibraryRoute::onSurface(SettingsSurface::archive)), -1);  // the Trash's page
    EXPECT_EQ(countOf(LibraryRoute::tasks(TaskBucket::done)), -2);  // no row for the Done list

    const QString one = QUuid::createUuid().toString(), two = QUuid::createUuid().toString();
    sidebar.setDropTarget(one, true);
    sidebar.setDropTarget(two, true);
    sidebar.setDropTarget(one, false);  // a late leave of the first row
    EXPECT_EQ(sidebar.dropTarget(), two);

    state.setOpenNote(a.id);
    sidebar.select(LibraryRoutes::stringID(LibraryRoute::all()));
    EXPECT_FALSE(state.openNote());
}

// The list animates rows that leave or come only when it is told them one range at a time, and
// every row it still shows must then hold its note's current data.
TEST_F(LibraryWindowViews, PageTellsRowsThatLeaveAndComeAndRebuildsWhenTheOrderChanges) {
    Note a = add(u"a"_qs), b = add(u"b"_qs);
    add(u"c"_qs);
    LibraryState state(prefs);
    LibraryNotesPage page(*library, state);
    QSignalSpy resets(&page, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&page, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&page, &QAbstractItemModel::rowsInserted);
    auto titles = [&] {
        QStringList out;
        for (int row = 0; row < page.rowCount(); ++row)
            out << page.data(page.index(row), LibraryNotesPage::TitleRole).toString();
        return out;
    };
    const QStringList start = titles();
    ASSERT_EQ(start.size(), 3);

    page.toggleArchive(b.id.toString());
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_FALSE(titles().contains(u"b"_qs));
    page.undo();
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(titles(), start);

    a.title = u"a, renamed"_qs;
    library->saveNote(a, false);  // stays in place with its new title
    EXPECT_TRUE(titles().contains(u"a, renamed"_qs));
    EXPECT_EQ(resets.size(), 0);

    state.setQuery(u"c"_qs);
    EXPECT_EQ(titles(), QStringList{u"c"_qs});
    state.setQuery({});
    EXPECT_EQ(titles().size(), 3);

    // Pinning the last row moves it to the top: a new order.
    const QString last = titles().last();
    for (const Note& n : library->notes())
        if (n.title == last) {
            Note pinned = n;
            pinned.starred = true;
            library->saveNote(pinned, false);
        }
    EXPECT_EQ(titles().first(), last);
    EXPECT_EQ(resets.size(), 1);
}

// Over a library too long to fold within a keystroke, a search never holds up typing: the rows stay
// until the folds come from their thread, and every later keystroke answers at once.
TEST_F(LibraryWindowViews, ALongLibraryIsFoldedOffTheKeystroke) {
    for (int i = 0; i < 30; ++i) {
        Note n = makeNote(u"note %1"_qs.arg(i), clock.now());
        n.body = (i == 7 ? u"A walrus. "_qs : u"Plain words. "_qs).repeated(1000);
        library->saveNote(n, false);
    }
    LibraryState state(prefs);
    LibraryNotesPage page(*library, state);
    ASSERT_EQ(page.rowCount(), 30);
    QSignalSpy rebuilt(&page, &LibraryNotesPage::rebuilt);
    state.setQuery(u"walrus"_qs);
    // Folded already (it starts when the page is made) or not yet: either way the answer comes.
    if (page.rowCount() == 30) {
        EXPECT_EQ(rebuilt.size(), 0);
        ASSERT_TRUE(rebuilt.wait(10000));
    }
    ASSERT_EQ(page.rowCount(), 1);
    EXPECT_EQ(page.data(page.index(0), LibraryNotesPage::TitleRole).toString(), u"note 7"_qs);
    // A later keystroke is answered in place.
    state.setQuery(u"walru"_qs);
    EXPECT_EQ(page.rowCount(), 1);
    state.setQuery(u"plain"_qs);
    EXPECT_EQ(page.rowCount(), 29);

    // A note saved while searching is found at once: a few changed notes are folded in place.
    Note more = makeNote(u"late"_qs, clock.now());
    more.body = u"Plain again."_qs;
    library->saveNote(more, false);
    EXPECT_EQ(page.rowCount(), 30);
}

// A note holding a book: the words on its card are counted on a worker thread, once for each version of
// its text however often and by however many views the card is read (the window built ahead and the one
// opened, the clock's refresh), and the card shows the exact count when it comes. A short note's card has
// its count at once.
TEST_F(LibraryWindowViews, ALongNotesWordsAreCountedOffTheInterfaceOncePerVersion) {
    Note book = makeNote(u"Book"_qs, clock.now());
    book.body = u"Call me Ishmael, see https://example.com/whale now. "_qs.repeated(NoteWordCounts::countedInPlace / 40);
    library->saveNote(book, false);
    const Note memo = add(u"Memo"_qs);
    Note shortNote = *library->lookupNote(memo.id);
    shortNote.body = u"Three short words"_qs;
    library->saveNote(shortNote, false);

    struct Counting {
        std::mutex lock;
        QList<std::pair<QThread*, qsizetype>> counts;  // the thread and the size of each text counted
    };
    const auto counting = std::make_shared<Counting>();
    auto& counts = *new NoteWordCounts(*library, [counting](QStringView text) {
        std::lock_guard held(counting->lock);
        counting->counts.append({QThread::currentThread(), text.size()});
        return countWordsBesideLinks(text);
    });
    const auto countsOf = [&](qsizetype size) {
        std::lock_guard held(counting->lock);
        QList<QThread*> threads;
        for (const auto& [thread, counted] : counting->counts)
            if (counted == size) threads << thread;
        return threads;
    };
    const auto lengthOn = [&](const LibraryNotesPage& page, const QUuid& id) {
        for (int row = 0; row < page.rowCount(); ++row)
            if (const QVariantMap card = page.card(row); card.value(u"noteID"_qs) == NoteListActions::dragText(id))
                return card.value(u"markLength"_qs).toString();
        return u"(no card)"_qs;
    };
    const auto wordsText = [](const QString& body) { return u"%1 words"_qs.arg(countWordsBesideLinks(body)); };

    LibraryState state(prefs);
    QSignalSpy counted(&counts, &NoteWordCounts::counted);
    {
        LibraryNotesPage ahead(*library, state);
        EXPECT_EQ(lengthOn(ahead, shortNote.id), u"3 words"_qs);
        EXPECT_EQ(lengthOn(ahead, book.id), QString()) << "the interface waited for the count of a long text";
    }
    LibraryNotesPage page(*library, state);
    QSignalSpy cardRead(&page, &QAbstractItemModel::dataChanged);
    EXPECT_EQ(lengthOn(page, book.id), QString());
    ASSERT_TRUE(counted.wait(60'000));
    ASSERT_EQ(cardRead.size(), 1) << "the card was not read again when its count came";
    EXPECT_EQ(lengthOn(page, book.id), wordsText(book.body));
    page.refreshTimes();
    EXPECT_EQ(lengthOn(LibraryNotesPage(*library, state), book.id), wordsText(book.body));
    EXPECT_EQ(countsOf(book.body.size()).size(), 1) << "one version of a text was counted more than once";
    EXPECT_EQ(countsOf(shortNote.body.size()).size(), 1);
    EXPECT_FALSE(countsOf(book.body.size()).contains(QThread::currentThread()));

    // A new version is counted anew; until it is, the card shows no count rather than the last one.
    book.body += u" Call me Ishmael."_qs;
    library->saveNote(book, false);
    EXPECT_EQ(lengthOn(page, book.id), QString());
    ASSERT_TRUE(counted.wait(60'000));
    EXPECT_EQ(lengthOn(page, book.id), wordsText(book.body));
    EXPECT_EQ(countsOf(book.body.size()), QList<QThread*>{countsOf(book.body.size()).value(0)});
    EXPECT_NE(countsOf(book.body.size()).value(0), QThread::currentThread());
}

TEST_F(LibraryWindowViews, TaskAndIdeaCountsComeFromTheirSeamAndSpacesAreManagedInSettings) {
    Space work = *library->createSpace(u"Work"_qs, std::nullopt, std::nullopt);
    LibraryWindow::Seams s = seams();
    int reloads = 0;
    std::optional<SettingsSurface> presented;
    int nextTasks = 3;
    s.routeCount = [&](const QString& routeID) -> std::optional<int> {
        if (routeID == u"tasks.next"_qs) return nextTasks;
        if (routeID == u"tasks.later"_qs) return 0;
        return std::nullopt;
    };
    s.reloadCounts = [&] { ++reloads; };
    s.presentSurface = [&](SettingsSurface surface) { presented = surface; };
    std::function<void()> countsChanged;
    s.watchCounts = [&](QObject*, std::function<void()> changed) {
        countsChanged = std::move(changed);
        return QMetaObject::Connection();
    };
    LibraryWindow controller(prefs, s);
    controller.show(LibraryRoute::all(), std::nullopt);
    ASSERT_TRUE(controller.context());
    EXPECT_EQ(reloads, 1);  // the sidebar came on screen
    LibrarySidebarModel& sidebar = *controller.context()->sidebar();
    auto countOf = [&](const LibraryRoute& route) {
        for (const auto& row : sidebar.rows())
            if (row.route == route) return row.count;
        return -2;
    };
    EXPECT_EQ(countOf(LibraryRoute::tasks(TaskBucket::next)), 3);
    EXPECT_EQ(countOf(LibraryRoute::tasks(TaskBucket::later)), 0);  // a zero is still a count
    EXPECT_EQ(countOf(LibraryRoute::tasks(TaskBucket::waiting)), -1);
    EXPECT_EQ(countOf(LibraryRoute::ideas()), -1);
    EXPECT_EQ(countOf(LibraryRoute::ofSpace(work.id)), 0);

    nextTasks = 4;
    ASSERT_TRUE(countsChanged);
    countsChanged();
    EXPECT_EQ(countOf(LibraryRoute::tasks(TaskBucket::next)), 4);

    // A Space's row offers it from its menu, made when first asked for. Tall enough to show that row.
    controller.window()->resize(1000, 2400);
    QCoreApplication::processEvents();
    QQuickItem* spaceRow = nullptr;
    for (QQuickItem* row : testsupport::quickItems(controller.window()->contentItem(), [](QQuickItem* item) {
             return item->objectName().startsWith(u"sidebarRow:"_qs) && !item->property("spaceID").toString().isEmpty();
         }))
        spaceRow = row;
    ASSERT_TRUE(spaceRow);
    EXPECT_EQ(spaceRow->findChild<QObject*>(u"manageSpaces"_qs), nullptr) << "made before it was asked for";
    QMetaObject::invokeMethod(spaceRow, "popupSpaceMenu");
    QObject* manage = spaceRow->findChild<QObject*>(u"manageSpaces"_qs);
    ASSERT_TRUE(manage);
    QMetaObject::invokeMethod(manage, "triggered");
    EXPECT_EQ(presented, SettingsSurface::notes);
}

TEST_F(LibraryWindowViews, ToolbarShowsDoneTasksTheAssistantWidensAndWritingOpensCapture) {
    LibraryWindow controller(prefs, seams());
    int captures = 0;
    controller.openCapture = [&] { ++captures; };
    controller.show(LibraryRoute::tasks(TaskBucket::next), std::nullopt);
    ASSERT_TRUE(controller.window());
    LibraryWindowContext& context = *controller.context();
    context.showDone();
    EXPECT_EQ(controller.state().route(), LibraryRoute::tasks(TaskBucket::done));

    QQuickWindow& window = *controller.window();
    window.resize(700, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.minimumWidth(), 640);
    context.setAssistantPresented(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.minimumWidth(), 956);
    EXPECT_GE(window.width(), 956);
    auto* inspector = window.findChild<QQuickItem*>(u"assistantInspector"_qs);
    ASSERT_TRUE(inspector);
    EXPECT_TRUE(inspector->isVisible());
    EXPECT_GE(inspector->width(), 320);
    EXPECT_LE(inspector->width(), 520);
    context.setAssistantPresented(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.minimumWidth(), 640);

    context.write();
    EXPECT_EQ(captures, 1);
}

TEST_F(LibraryWindowViews, TheListOffersItselfOnlyToDragsItWouldTake) {
    add(u"Groceries"_qs);
    LibraryWindow controller(prefs, seams());
    controller.show(LibraryRoute::all(), std::nullopt);
    ASSERT_TRUE(controller.window());
    QQuickWindow& window = *controller.window();
    window.resize(1000, 700);
    QCoreApplication::processEvents();
    QQuickItem* list = nullptr;
    for (QQuickItem* item : window.findChildren<QQuickItem*>(u"noteList"_qs))
        if (item->window() == &window && item->isVisible()) list = item;
    ASSERT_TRUE(list);
    QQuickItem* page = list->parentItem()->parentItem();
    ASSERT_TRUE(page->property("isDropTarget").isValid());
    struct Case {
        const char* what;
        QList<QUrl> urls;
        bool taken;
    };
    for (const Case& c : {Case{"a PDF alone", {QUrl::fromLocalFile(u"/x/paper.pdf"_qs)}, false},
                          Case{"a web address", {QUrl(u"https://example.org/talk.mp3"_qs)}, false},
                          Case{"a recording beside a PDF",
                               {QUrl::fromLocalFile(u"/x/paper.pdf"_qs), QUrl::fromLocalFile(u"/x/talk.m4a"_qs)},
                               true}}) {
        SCOPED_TRACE(c.what);
        QMimeData data;
        data.setUrls(c.urls);
        const QPoint at(600, 400);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &enter);
        EXPECT_EQ(enter.isAccepted(), c.taken);
        EXPECT_EQ(page->property("isDropTarget").toBool(), c.taken) << "the drop frame";
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(&window, &leave);
        EXPECT_FALSE(page->property("isDropTarget").toBool());
    }
}

TEST_F(LibraryWindowViews, ACardFollowsItsNoteChangedInPlaceInTheGridAndTheList) {
    for (const LibraryLayout layout : {LibraryLayout::grid, LibraryLayout::list}) {
        SCOPED_TRACE(layout == LibraryLayout::grid ? "grid" : "list");
        Note memo = makeNote(u"Memo draft"_qs, clock.now());
        library->saveNote(memo, false);
        LibraryWindow controller(prefs, seams());
        controller.state().setLayout(layout, LibraryRoute::all());
        controller.show(LibraryRoute::all(), std::nullopt);
        ASSERT_TRUE(controller.window());
        const QString name = u"noteCard:"_qs + NoteListActions::dragText(memo.id);
        // Cards made by the grid's repeaters and the list's delegates are found through the visual tree.
        std::function<QQuickItem*(QQuickItem*)> findCard = [&](QQuickItem* from) -> QQuickItem* {
            if (from->objectName() == name && from->isVisible()) return from;
            for (QQuickItem* child : from->childItems())
                if (QQuickItem* hit = findCard(child)) return hit;
            return nullptr;
        };
        auto shown = [&](const QString& key) {
            QQuickItem* card = findCard(controller.window()->contentItem());
            return card ? card->property("cardData").toMap().value(key).toString() : QString();
        };
        ASSERT_TRUE(testsupport::spinUntil([&] { return shown(u"displayTitle"_qs) == u"Memo draft"_qs; }));
        // A recording filed into the note: same place in the list, new contents.
        memo = *library->lookupNote(memo.id);
        memo.title = u"Weekly plan"_qs;
        memo.duration = 75;
        memo.audioFileName = u"audio.m4a"_qs;
        library->saveNote(memo, false);
        EXPECT_TRUE(testsupport::spinUntil([&] { return shown(u"displayTitle"_qs) == u"Weekly plan"_qs; }));
        EXPECT_EQ(shown(u"markLength"_qs), u"1:15"_qs);
        library->deletePermanently(memo.id);
    }
}

TEST_F(LibraryWindowViews, DeletingTheSpaceShownShowsAllNotesAndTheWindowKeepsBeingMaximized) {
    const Space work = *library->createSpace(u"Work"_qs, std::nullopt, std::nullopt);
    const Space home_ = *library->createSpace(u"Home"_qs, std::nullopt, std::nullopt);
    {
        LibraryWindow controller(prefs, seams());
        controller.show(LibraryRoute::ofSpace(work.id), std::nullopt);
        ASSERT_TRUE(controller.window());
        library->deleteSpace(home_.id);
        EXPECT_EQ(controller.state().route(), LibraryRoute::ofSpace(work.id)) << "another Space went";
        library->deleteSpace(work.id);
        EXPECT_EQ(controller.state().route(), LibraryRoute::all());
        EXPECT_EQ(controller.context()->property("pageHeading").toString(), u"All notes"_qs);

        controller.window()->showMaximized();
        QCoreApplication::processEvents();
        EXPECT_TRUE(prefs.boolValue(LibraryWindow::maximizedKey()));
        // Opening a note or a route in the open window (a finished recording, `--open-note`) keeps it so.
        const Note note = add(u"a"_qs);
        controller.show(std::nullopt, note.id);
        controller.show(LibraryRoute::all(), std::nullopt);
        QCoreApplication::processEvents();
        EXPECT_EQ(controller.window()->windowState(), Qt::WindowMaximized);
        EXPECT_TRUE(prefs.boolValue(LibraryWindow::maximizedKey()));
        controller.window()->setWindowStates(Qt::WindowMinimized | Qt::WindowMaximized);
        QCoreApplication::processEvents();
        controller.show(std::nullopt, note.id);
        QCoreApplication::processEvents();
        EXPECT_EQ(controller.window()->windowState(), Qt::WindowMaximized) << "brought back from the task bar";
    }
    // Built again, the window comes back maximised.
    LibraryWindow controller(prefs, seams());
    controller.show(LibraryRoute::all(), std::nullopt);
    ASSERT_TRUE(controller.window());
    EXPECT_TRUE(testsupport::spinUntil([&] { return controller.window()->windowState() == Qt::WindowMaximized; }));
}

TEST_F(LibraryWindowViews, APageReportsItsHeadingScrollOnlyPast60PointsAndKeepsRoomForTheBar) {
    QQmlEngine engine;
    const auto controller = withWindowTypes(engine);
    LibraryState state(prefs);
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nimport Corvella.Window\n"
        "LibraryPage { width: 400; height: 300; title: 'Heading'; Rectangle { width: 10; height: 2000 } }",
        QUrl(u"qrc:/page-test.qml"_qs));
    std::unique_ptr<QObject> page(
        component.createWithInitialProperties({{u"navigation"_qs, QVariant::fromValue<QObject*>(&state)}}));
    ASSERT_TRUE(page) << component.errorString().toStdString();
    auto* scroll = page->findChild<QObject*>(u"libraryPageScroll"_qs);
    ASSERT_TRUE(scroll);
    const struct {
        qreal contentY;
        bool away;
    } steps[] = {{61, true}, {300, true}, {60, false}, {0, false}, {60.5, true}};
    for (const auto& step : steps) {
        scroll->setProperty("contentY", step.contentY);
        EXPECT_EQ(state.isHeadingScrolledAway(), step.away) << step.contentY;
    }
    EXPECT_FALSE(page->findChild<QQuickItem*>(u"pageSubtitle"_qs)->isVisible());  // no subtitle, no second line
    EXPECT_EQ(page->property("bottomPadding").toReal(), 24);
    page->setProperty("hasBar", true);
    EXPECT_EQ(page->property("bottomPadding").toReal(), 102);

    // A page scrolled by its caller pads nothing and never touches the flag.
    page->setProperty("ownsScroll", false);
    EXPECT_EQ(page->property("bottomPadding").toReal(), 0);
    scroll->setProperty("contentY", 0);
    EXPECT_TRUE(state.isHeadingScrolledAway());
}

TEST_F(LibraryWindowViews, TrashRowsSayTheirDaysAndDeleteOnlyWhatIsStillThere) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Note justNow = add(u"just now"_qs), almost = add(u"almost"_qs), kept = add(u"kept"_qs);
    library->moveToTrash(justNow.id, now);
    library->moveToTrash(almost.id, now.addSecs(-(29 * 86400 + 1)));
    LibraryTrashModel trash(*library);
    ASSERT_EQ(trash.rowCount(), 2);
    auto daysOf = [&](const QUuid& id) {
        for (int i = 0; i < trash.rowCount(); ++i)
            if (trash.data(trash.index(i), LibraryTrashModel::NoteIdRole).toString() ==
                id.toString(QUuid::WithoutBraces).toUpper())
                return trash.data(trash.index(i), LibraryTrashModel::DaysLeftRole).toString();
        return QString();
    };
    EXPECT_EQ(daysOf(justNow.id), u"30 days left"_qs);
    EXPECT_EQ(daysOf(almost.id), u"1 day left"_qs);
    EXPECT_EQ(LibraryTrashModel::daysLeftText(0), u"0 days left"_qs);

    trash.deleteNow(kept.id.toString());  // not in the Trash: left alone
    EXPECT_TRUE(library->lookupNote(kept.id));
    trash.restore(almost.id.toString());
    EXPECT_TRUE(library->lookupNote(almost.id));
    trash.emptyTrash();
    EXPECT_EQ(trash.rowCount(), 0);
}

// The sidebar and the Trash follow the library row by row: a change never resets them, so the other
// rows' delegates (the keyboard on one, a row being hovered) stay, and the sidebar's rows still answer
// to their routes.
TEST_F(LibraryWindowViews, SidebarAndTrashChangeRowByRowWithoutAReset) {
    Note first = add(u"first"_qs), second = add(u"second"_qs);
    LibraryState state(prefs);
    LibrarySidebarModel sidebar(*library, state);
    LibraryTrashModel trash(*library);
    for (QAbstractItemModel* model : std::initializer_list<QAbstractItemModel*>{&sidebar, &trash})
        QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, model,
                         [model] { ADD_FAILURE() << model->metaObject()->className() << " was reset"; });
    QSignalSpy sidebarChanged(&sidebar, &QAbstractItemModel::dataChanged);
    QSignalSpy sidebarInserted(&sidebar, &QAbstractItemModel::rowsInserted);
    QSignalSpy trashInserted(&trash, &QAbstractItemModel::rowsInserted);
    QSignalSpy trashRemoved(&trash, &QAbstractItemModel::rowsRemoved);

    const QString allID = LibraryRoutes::stringID(LibraryRoute::all());
    const int allRow = sidebar.rowOf(allID);
    ASSERT_GE(allRow, 0);
    add(u"third"_qs);
    ASSERT_FALSE(sidebarChanged.isEmpty()) << "a new note changes the counts in place";
    EXPECT_EQ(sidebar.rowOf(allID), allRow);
    EXPECT_EQ(sidebar.data(sidebar.index(allRow), LibrarySidebarModel::CountRole).toInt(), 3);

    const Space work = *library->createSpace(u"Work"_qs, std::nullopt, std::nullopt);
    ASSERT_EQ(sidebarInserted.size(), 1) << "a new Space is one inserted row";
    const QString workID = LibraryRoutes::stringID(LibraryRoute::ofSpace(work.id));
    EXPECT_EQ(sidebar.rowOf(workID), sidebar.rowCount() - 1);
    EXPECT_EQ(sidebar.data(sidebar.index(sidebar.rowOf(workID)), LibrarySidebarModel::TitleRole).toString(),
              u"Work"_qs);

    library->moveToTrash(first.id, QDateTime::currentDateTimeUtc());
    library->moveToTrash(second.id, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(trashInserted.size(), 2);
    ASSERT_EQ(trash.rowCount(), 2);
    library->restore(first.id);
    EXPECT_EQ(trashRemoved.size(), 1) << "a restored note is one removed row";
    ASSERT_EQ(trash.rowCount(), 1);
    EXPECT_EQ(trash.data(trash.index(0), LibraryTrashModel::TitleRole).toString(), u"second"_qs);
}

// A version of a note that a sync tool's conflict left beside it shows in the library window, whatever the window
// shows, with a button to open each of the two notes. Opening the note beside (from the notice or anywhere) or
// putting the notice away is having seen it; the next one then shows, and a window opened later shows what is not
// seen yet.
TEST_F(LibraryWindowViews, AVersionKeptBesideItsNoteShowsANoticeThatOpensEitherNote) {
    library = std::make_unique<NotesLibrary>(NoteStore{root + u"/Notes"_qs, true}, NotesLocation::local,
                                             NotesLibrary::Environment{&clock, &prefs, {}});
    const Note plan = add(u"Plan"_qs), list = add(u"List"_qs);
    drain();
    int copies = 0;
    // Another computer's version of `note` arrives as a conflict copy and is read: the note beside it.
    const auto conflictOver = [&](const Note& note, const QString& body) -> Note {
        Note other = note;
        other.body = body;
        const QString copy =
            folderOf(note.id) + u"/note.sync-conflict-20260301-0910%1-LAPTOP7.json"_qs.arg(copies++, 2, 10, QChar(u'0'));
        QFile file(copy);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(RecordCoders::encode(toJson(other)));
        file.close();
        testsupport::await(library->reload(FolderChange::of({copy})));
        const auto beside = std::ranges::find_if(library->notes(), [&](const Note& n) { return n.body == body; });
        EXPECT_NE(beside, library->notes().end());
        return beside == library->notes().end() ? Note() : *beside;
    };
    const Note planBeside = conflictOver(plan, u"from the laptop"_qs);
    ASSERT_EQ(planBeside.title, u"Plan (other version)"_qs);

    LibraryWindow controller(prefs, seams());
    controller.show(LibraryRoute::tasks(TaskBucket::next), std::nullopt);
    ASSERT_TRUE(controller.window());
    QQuickWindow* window = controller.window();
    window->resize(1000, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const auto find = [&](const QString& name) { return window->findChild<QQuickItem*>(name); };
    const auto shows = [&] { return find(u"keptBesideBanner"_qs) && find(u"keptBesideBanner"_qs)->isVisible(); };
    // Clicked where it is drawn, once a frame laid the banner's buttons out.
    const auto click = [&](const QString& name) {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item);
        QSignalSpy frame(window, &QQuickWindow::frameSwapped);
        window->update();
        ASSERT_TRUE(frame.wait(10'000));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        QCoreApplication::processEvents();
    };
    ASSERT_TRUE(shows()) << "no notice over the tasks";
    const QString text = find(u"keptBesideText"_qs)->property("text").toString();
    EXPECT_TRUE(text.contains(u"“Plan”"_qs) && text.contains(u"“Plan (other version)”"_qs)) << qPrintable(text);

    click(u"openKeptNote"_qs);
    EXPECT_EQ(controller.state().route(), LibraryRoute::all());
    EXPECT_EQ(controller.state().openNote(), plan.id);
    EXPECT_TRUE(shows()) << "the note that kept its text is not where the other version is";
    click(u"openKeptBeside"_qs);
    EXPECT_EQ(controller.state().openNote(), planBeside.id);
    EXPECT_FALSE(shows());
    EXPECT_TRUE(library->keptBeside().isEmpty());

    conflictOver(list, u"from the tablet"_qs);
    EXPECT_TRUE(shows());
    EXPECT_TRUE(find(u"keptBesideText"_qs)->property("text").toString().contains(u"“List (other version)”"_qs));
    click(u"dismissKeptBeside"_qs);
    EXPECT_FALSE(shows());
    EXPECT_TRUE(library->keptBeside().isEmpty());

    // Told while no window is open: the next window shows it, until the note beside is opened from the list.
    window->close();
    QCoreApplication::processEvents();
    const Note again = conflictOver(plan, u"from the phone"_qs);
    controller.show(LibraryRoute::all(), std::nullopt);
    window = controller.window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(shows());
    controller.state().showNote(again.id);
    EXPECT_FALSE(shows());

    // A note beside moved to the Trash takes its notice with it.
    const Note trashed = conflictOver(list, u"from the watch"_qs);
    EXPECT_TRUE(shows());
    library->moveToTrash(trashed.id, clock.now());
    EXPECT_FALSE(shows());
}

// After any run of searches, clears and notes coming, going and moving, the list and the grid draw
// exactly the page's rows, in order, with nothing left over and no gap, whatever the route.
class NotesViewFollowsThePage : public LibraryWindowViews {
protected:
    // A note `minutes` before now, so that the day sections are today's, yesterday's and older.
    Note addAt(const QString& title, int minutes, const std::optional<QUuid>& space = std::nullopt) {
        Note n = makeNote(title, QDateTime::currentDateTimeUtc().addSecs(-60 * minutes));
        n.spaceID = space;
        library->saveNote(n, false);
        return n;
    }
    static QQuickItem* shownView(QQuickWindow& window, const QString& name) {
        for (QQuickItem* item : window.findChildren<QQuickItem*>(name))
            if (item->window() == &window && item->isVisible()) return item;
        return nullptr;
    }
    static QString idOf(const QQuickItem* card) { return card->objectName().mid(int(qstrlen("noteCard:"))); }
    // Every card under the view, shown or not.
    static QList<QQuickItem*> cardsUnder(QQuickItem* from) {
        QList<QQuickItem*> out;
        for (QQuickItem* child : from->childItems()) {
            if (child->objectName().startsWith(u"noteCard:"_qs))
                out << child;
            else
                out << cardsUnder(child);
        }
        return out;
    }
    static bool shows(const QQuickItem* card) { return card->isVisible() && card->opacity() > 0.01; }
    // Whether the view came to rest after a change: a frame drawn since (the view lays changes out as it
    // polishes for one), none of its transitions running, no row going out still drawn, and its cards
    // where they were a frame before.
    static bool cameToRest(QQuickWindow& window, QQuickItem* view) {
        const auto nextFrame = [&] {
            std::atomic<bool> drawn = false;  // the threaded render loop swaps on its own thread
            const QMetaObject::Connection swapped =
                QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { drawn = true; });
            window.update();
            const bool ok = testsupport::spinUntil([&] { return drawn.load(); }, std::chrono::seconds(10));
            QObject::disconnect(swapped);
            return ok;
        };
        // "remove" is not asked: its `running` stays set once the rows it took out are gone. Those rows
        // are watched instead: cards the list holds for no row, still drawn.
        const auto transitionRuns = [&] {
            for (const char* name : {"add", "displaced", "addDisplaced", "removeDisplaced", "move", "moveDisplaced",
                                     "populate"}) {
                const auto* transition = view->property(name).value<QObject*>();
                if (transition && transition->property("running").toBool()) return true;
            }
            return false;
        };
        const auto rowsGoingOut = [&] {
            const QVariant rows = view->property("count");
            if (!rows.isValid()) return false;  // the grid makes no row go out slowly
            QSet<const QQuickItem*> held;
            for (int row = 0; row < rows.toInt(); ++row) {
                QQuickItem* item = nullptr;
                QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
                held.insert(item);
            }
            return std::ranges::any_of(cardsUnder(view), [&](const QQuickItem* card) {
                return shows(card) && !held.contains(card);
            });
        };
        const auto places = [&] {
            QList<qreal> now;
            for (const QQuickItem* card : cardsUnder(view))
                now << card->x() << card->y() << card->opacity() << card->scale();
            return now;
        };
        QElapsedTimer waited;
        waited.start();
        std::optional<QList<qreal>> before;
        while (waited.elapsed() < 10'000) {
            if (!nextFrame()) return false;
            QList<qreal> now = places();
            if (!transitionRuns() && !rowsGoingOut() && now == before) return true;
            before = std::move(now);
        }
        return false;
    }
    // Whether any of `cards` is drawn: the window's picture changes without them.
    static bool drawnAtAll(QQuickWindow& window, const QList<QQuickItem*>& cards) {
        if (cards.isEmpty()) return false;
        const QImage with = window.grabWindow();
        for (QQuickItem* card : cards) card->setVisible(false);
        const QImage without = window.grabWindow();
        for (QQuickItem* card : cards) card->setVisible(true);
        return testsupport::differingPixels(with, without, 0) > 0;
    }
    // Empty when the view draws the page's rows and nothing else; else what differs.
    static QString compareList(QQuickWindow& window, QQuickItem* list, const LibraryNotesPage& page) {
        const qreal top = list->property("contentY").toReal(), bottom = top + list->height();
        const qreal spacing = list->property("spacing").toReal();
        QList<QQuickItem*> held;
        QStringList lines;
        for (int row = 0; row < page.rowCount(); ++row) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
            held << item;
            if (item)
                lines << u"row %1 %2 at %3 (%4 high)"_qs.arg(row).arg(idOf(item).left(8)).arg(item->y()).arg(
                             item->height());
        }
        const auto describe = [&] { return u" [%1]"_qs.arg(lines.join(u"; "_qs)); };
        QString previousSection;
        qreal previousBottom = 0;
        bool inView = false;
        for (int row = 0; row < page.rowCount(); ++row) {
            const QString id = page.data(page.index(row), LibraryNotesPage::NoteIdRole).toString();
            const QString section = page.data(page.index(row), LibraryNotesPage::SectionRole).toString();
            QQuickItem* item = held[row];
            const bool wasInView = inView;
            inView = item && item->y() < bottom && item->y() + item->height() > top;
            if (!inView) {
                if (wasInView) break;  // the rows below are past the viewport
                // The list's first row sits right below its heading when the list is at its top.
                if (row == 0 && top <= list->property("originY").toReal())
                    return u"the first row is not at the top"_qs + describe();
                previousSection = section;
                previousBottom = item ? item->y() + item->height() : 0;
                continue;
            }
            if (idOf(item) != id) return u"row %1 shows another note"_qs.arg(row) + describe();
            if (!shows(item) || item->opacity() < 0.99 || std::abs(item->scale() - 1) > 0.001)
                return u"row %1 is drawn faded (opacity %2, scale %3)"_qs.arg(row).arg(item->opacity()).arg(
                           item->scale()) + describe();
            if (row > 0 && held[row - 1]) {
                // One spacing below the row above, or a day heading more when the day changes.
                const qreal gap = item->y() - previousBottom;
                const bool newDay = section != previousSection;
                if (newDay ? gap < spacing + 8 || gap > spacing + 40 : std::abs(gap - spacing) > 0.5)
                    return u"a gap of %1 above row %2"_qs.arg(gap).arg(row) + describe();
            }
            previousSection = section;
            previousBottom = item->y() + item->height();
        }
        // No other card is drawn: a card left from a row that went, over the rows that stayed.
        QList<QQuickItem*> strays;
        for (QQuickItem* card : cardsUnder(list->property("contentItem").value<QQuickItem*>()))
            if (shows(card) && !held.contains(card)) strays << card;
        if (drawnAtAll(window, strays)) {
            QStringList ids;
            for (const QQuickItem* card : strays)
                ids << u"%1 at %2 (row %3)"_qs.arg(idOf(card).left(8)).arg(card->y()).arg(page.rowOf(idOf(card)));
            return u"cards drawn that the list holds for no row: "_qs + ids.join(u", "_qs) + describe();
        }
        return {};
    }
    // The grid makes the cards near the screen only: each shows the page's note at its place, once,
    // none over another, and every card placed on screen is there.
    static QString compareGrid(QQuickItem* grid, const LibraryNotesPage& page) {
        const auto* placed = grid->findChild<LibraryGridModel*>();
        if (!placed) return u"no grid model"_qs;
        QHash<QString, QRectF> drawn;
        for (QQuickItem* card : cardsUnder(grid)) {
            if (!shows(card)) continue;
            const int at = card->property("cardIndex").toInt();
            const QString id = idOf(card);
            if (at >= page.rowCount() || page.data(page.index(at), LibraryNotesPage::NoteIdRole).toString() != id)
                return u"card %1 shows %2, the page has row %3 there"_qs.arg(at).arg(id.left(8)).arg(page.rowOf(id));
            if (drawn.contains(id)) return u"a note drawn twice"_qs;
            const QRectF box(card->x(), card->y(), card->width(), card->height());
            for (auto other = drawn.cbegin(); other != drawn.cend(); ++other) {
                const QRectF both = other->intersected(box);
                if (both.width() > 1 && both.height() > 1)
                    return u"card %1 lies over %2"_qs.arg(id.left(8), other.key().left(8));
            }
            drawn.insert(id, box);
        }
        const double top = placed->viewTop(), bottom = top + placed->viewHeight();
        for (int row = 0; row < page.rowCount(); ++row) {
            const QRectF box = placed->cardRect(row);
            const QString id = page.data(page.index(row), LibraryNotesPage::NoteIdRole).toString();
            if (box.bottom() > top && box.top() < bottom && !drawn.contains(id))
                return u"row %1 is on screen without its card"_qs.arg(row);
        }
        if (drawn.size() != placed->rowCount())
            return u"%1 cards for the %2 the grid lists"_qs.arg(drawn.size()).arg(placed->rowCount());
        return {};
    }
    enum class Routes { allNotes, aKindAndASpace };
    void run(int notes, Routes which);
};

// Searches, clears, and notes that come, go and move, in each layout, through the real view.
void NotesViewFollowsThePage::run(int notes, Routes which) {
    const Space work = *library->createSpace(u"Work"_qs, std::nullopt, std::nullopt);
    const QStringList titles = {u"Book dentist appointment"_qs, u"Call Anna about the trip"_qs,
                                u"Groceries for the weekend"_qs, u"Anna's birthday present"_qs,
                                u"Quarterly report outline"_qs, u"Ask Anna for the slides"_qs,
                                u"Fix the bike"_qs};
    // Every third note is in Work; ages spread over today, yesterday and the weeks before.
    for (int i = 0; i < notes; ++i)
        addAt(titles[i % titles.size()] + (i >= titles.size() ? u" %1"_qs.arg(i) : QString()),
              2 + i * (notes > 20 ? 37 : 420), i % 3 == 0 ? std::optional(work.id) : std::nullopt);
    const QList<LibraryRoute> routes = which == Routes::allNotes
                                           ? QList{LibraryRoute::all()}
                                           : QList{LibraryRoute::ofFacet(NoteFacet::written), LibraryRoute::ofSpace(work.id)};
    {
        for (const LibraryLayout layout : {LibraryLayout::list, LibraryLayout::grid}) {
            for (const LibraryRoute& route : routes) {
                const bool list = layout == LibraryLayout::list;
                SCOPED_TRACE(std::string(list ? "list, " : "grid, ") + LibraryRoutes::stringID(route).toStdString());
                LibraryWindow controller(prefs, seams());
                controller.state().setLayout(layout, route);
                controller.state().setQuery({});
                controller.show(route, std::nullopt);
                ASSERT_TRUE(controller.window());
                QQuickWindow& window = *controller.window();
                window.resize(1000, 1400);
                LibraryNotesPage& page = *controller.context()->page();
                QQuickItem* view = nullptr;
                ASSERT_TRUE(testsupport::spinUntil(
                    [&] { return (view = shownView(window, list ? u"noteList"_qs : u"noteGrid"_qs)); }));
                std::optional<Note> late;
                struct Step {
                    const char* what;
                    std::function<void()> act;
                };
                const QList<Step> steps = {
                    {"shown", [] {}},
                    {"typed anna", [&] {
                         for (const QString& q : {u"a"_qs, u"an"_qs, u"ann"_qs, u"anna"_qs}) {
                             controller.state().setQuery(q);
                             QTest::qWait(30);
                         }
                     }},
                    {"cleared", [&] { controller.state().setQuery({}); }},
                    {"searched anna at once", [&] { controller.state().setQuery(u"anna"_qs); }},
                    {"a match came while searching", [&] { late = addAt(u"Anna called back"_qs, 1, work.id); }},
                    {"cleared again", [&] { controller.state().setQuery({}); }},
                    {"the newest went", [&] { library->moveToTrash(late->id, QDateTime::currentDateTimeUtc()); }},
                    {"it came back", [&] { library->restore(late->id); }},
                    {"the oldest was pinned", [&] {
                         Note oldest = *library->lookupNote(
                             QUuid::fromString(page.data(page.index(page.rowCount() - 1), LibraryNotesPage::NoteIdRole)
                                                   .toString()));
                         oldest.starred = true;
                         library->saveNote(oldest, false);
                     }},
                    {"searched, then cleared at once", [&] {
                         controller.state().setQuery(u"anna"_qs);
                         controller.state().setQuery({});
                     }},
                };
                for (const Step& step : steps) {
                    SCOPED_TRACE(step.what);
                    step.act();
                    // Compared once the view's animations have run out: no card moves any more.
                    EXPECT_TRUE(cameToRest(window, view)) << "the cards were still moving";
                    const QString fault = list ? compareList(window, view, page) : compareGrid(view, page);
                    EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
                }
                library->deletePermanently(late->id);
            }
        }
    }
}

TEST_F(NotesViewFollowsThePage, FiveNotes) {
    run(5, Routes::allNotes);
}

TEST_F(NotesViewFollowsThePage, FiveNotesInAKindAndInASpace) {
    run(5, Routes::aKindAndASpace);
}

TEST_F(NotesViewFollowsThePage, FourteenNotes) {
    run(14, Routes::allNotes);
}

// Searching so many notes changes rows in more runs than the page tells one by one: it resets.
TEST_F(NotesViewFollowsThePage, ManyNotes) {
    run(100, Routes::allNotes);
}

// The grid makes the cards of what it shows, however many notes the page holds: a screenful at the
// top, another one scrolled far down, each drawn where the grid placed it.
TEST_F(NotesViewFollowsThePage, TheGridMakesTheCardsOfWhatItShows) {
    for (int i = 0; i < 180; ++i) addAt(u"Note %1 with a few words"_qs.arg(i), 5 + i * 47);
    LibraryWindow controller(prefs, seams());
    controller.state().setLayout(LibraryLayout::grid, LibraryRoute::all());
    controller.show(LibraryRoute::all(), std::nullopt);
    ASSERT_TRUE(controller.window());
    QQuickWindow& window = *controller.window();
    window.resize(1000, 700);
    const LibraryNotesPage& page = *controller.context()->page();
    QQuickItem* grid = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (grid = shownView(window, u"noteGrid"_qs)); }));
    ASSERT_EQ(page.rowCount(), 180);
    const auto drawnCards = [&] {
        int drawn = 0;
        for (const QQuickItem* card : cardsUnder(grid)) drawn += shows(card) ? 1 : 0;
        return drawn;
    };
    for (const double scrolled : {0.0, 4000.0}) {
        SCOPED_TRACE(scrolled);
        grid->setProperty("contentY", scrolled);
        EXPECT_TRUE(cameToRest(window, grid));
        EXPECT_EQ(compareGrid(grid, page), QString());
        EXPECT_GT(drawnCards(), 0);
        EXPECT_LT(drawnCards(), 60) << "cards made for notes far from the screen";
    }
}

// The Trash's rows, through its real list, as notes go in, come back and are deleted for good.
TEST_F(NotesViewFollowsThePage, TheTrash) {
    QQmlEngine engine;
    const auto controller = withWindowTypes(engine);
    LibraryTrashModel trash(*library);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Corvella.Window\nLibraryTrashList { width: 600 }",
                      QUrl(u"qrc:/trash-test.qml"_qs));
    std::unique_ptr<QObject> list(
        component.createWithInitialProperties({{u"trash"_qs, QVariant::fromValue<QObject*>(&trash)}}));
    ASSERT_TRUE(list) << component.errorString().toStdString();
    QQuickWindow window;  // its rows are laid out when the window polishes them
    window.resize(600, 1200);
    qobject_cast<QQuickItem*>(list.get())->setParentItem(window.contentItem());
    window.show();
    QList<Note> notes;
    for (int i = 0; i < 6; ++i) notes << addAt(u"note %1"_qs.arg(i), 10 + i);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto rowsShown = [&] {
        QList<QQuickItem*> rows;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName().startsWith(u"trashRow:"_qs) && item->isVisible()) rows << item;
            for (QQuickItem* child : item->childItems()) walk(child);
        };
        walk(qobject_cast<QQuickItem*>(list.get()));
        std::ranges::sort(rows, [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        QStringList ids;
        for (int i = 0; i < rows.size(); ++i) {
            ids << rows[i]->objectName().mid(int(qstrlen("trashRow:")));
            if (i > 0 && rows[i]->y() < rows[i - 1]->y() + rows[i - 1]->height()) ids << u"(overlapping)"_qs;
        }
        return ids;
    };
    const auto rowsOfModel = [&] {
        QStringList ids;
        for (int row = 0; row < trash.rowCount(); ++row)
            ids << trash.data(trash.index(row), LibraryTrashModel::NoteIdRole).toString();
        return ids;
    };
    const QList<std::pair<const char*, std::function<void()>>> steps = {
        {"three trashed", [&] {
             for (int i : {0, 2, 4}) library->moveToTrash(notes[i].id, now.addSecs(-i));
         }},
        {"one restored", [&] { library->restore(notes[2].id); }},
        {"more trashed", [&] {
             for (int i : {1, 2, 5}) library->moveToTrash(notes[i].id, now.addSecs(-i));
         }},
        {"one deleted for good", [&] { trash.deleteNow(notes[4].id.toString()); }},
        {"emptied", [&] { trash.emptyTrash(); }},
    };
    for (const auto& [what, act] : steps) {
        SCOPED_TRACE(what);
        act();
        // The list lays its rows out on its next frame, which a busy machine can hold back.
        testsupport::spinUntil([&] { return rowsShown() == rowsOfModel(); }, std::chrono::seconds(5));
        EXPECT_EQ(rowsShown(), rowsOfModel());
    }
}

}  // namespace
}  // namespace corvella::testing
