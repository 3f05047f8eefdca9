// The library window used from the keyboard alone: Tab, the arrows, Return, Escape and Backspace
// through the real window with the real reader.
#include "Corvella/notelist/NoteListActions.h"
#include "Corvella/reader/ReaderQml.h"
#include "Corvella/window/LibraryWindow.h"

#include "tests/Corvella/library/LibraryFixture.h"
#include "tests/support/StampedInput.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace corvella::testing {
namespace {

class LibraryKeyboard : public LibraryTest {
protected:
    void SetUp() override {
        tessaline::Preferences::setStandardForTesting(&prefs);
        open();
        registerReaderQml();
    }
    void TearDown() override {
        controller.reset();
        tessaline::Preferences::setStandardForTesting(nullptr);
    }

    // Notes with some text (an empty one opens for writing) made a minute apart, the newest first.
    QList<Note> addNotes(const QStringList& titles) {
        QList<Note> made;
        for (qsizetype i = 0; i < titles.size(); ++i) {
            Note n = makeNote(titles[i], clock.now().addSecs(60 * (titles.size() - i)));
            n.body = u"Some words about "_qs + titles[i];
            library->saveNote(n, false);
            made << n;
        }
        return made;
    }
    // With `note`, the window is made with that note open, as when a note is opened from outside.
    QQuickWindow& openWindow(LibraryLayout layout, std::optional<QUuid> note = std::nullopt) {
        LibraryWindow::Seams seams;
        seams.library = [this]() -> NotesLibrary& { return *library; };
        controller = std::make_unique<LibraryWindow>(prefs, seams);
        controller->setPane(u"reader"_qs, readerPaneUrl());
        controller->state().setLayout(layout, LibraryRoute::all());
        controller->show(LibraryRoute::all(), note);
        QQuickWindow& window = *controller->window();
        window.resize(1000, 700);
        window.requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }
    void press(Qt::Key key) {
        QTest::keyClick(controller->window(), key);
        QCoreApplication::processEvents();
    }
    // Past the search field, the sidebar and the bar's controls to the notes.
    void tabToTheNotes() {
        for (int i = 0; i < 20 && focusedView() != u"noteList"_qs && focusedView() != u"noteGrid"_qs; ++i)
            press(Qt::Key_Tab);
    }
    QQuickItem* focused() const { return controller->window()->activeFocusItem(); }
    QString focusedName() const { return focused() ? focused()->objectName() : QString(); }
    // The name of the view the keyboard is in: the list's or grid's own, when one of its cards has it.
    QString focusedView() const {
        for (QQuickItem* item = focused(); item; item = item->parentItem())
            if (item->objectName() == u"noteList"_qs || item->objectName() == u"noteGrid"_qs ||
                item->objectName() == u"sidebarRows"_qs)
                return item->objectName();
        return focusedName();
    }

    static QQuickItem* findIn(QQuickItem* from, const QString& name) {
        if (!from) return nullptr;
        if (from->objectName() == name && from->isVisible()) return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* hit = findIn(child, name)) return hit;
        return nullptr;
    }
    QQuickItem* find(const QString& name) const { return findIn(controller->window()->contentItem(), name); }
    // The cards and sidebar rows that show the focus ring.
    QStringList ringed() const {
        QStringList out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->isVisible() && item->property("showsFocusRing").toBool()) out << item->objectName();
            for (QQuickItem* child : item->childItems()) walk(child);
        };
        walk(controller->window()->contentItem());
        return out;
    }
    static QString cardName(const Note& note) { return u"noteCard:"_qs + NoteListActions::dragText(note.id); }
    bool readerShown() const { return find(u"noteReader"_qs) != nullptr; }

    std::unique_ptr<LibraryWindow> controller;
};

TEST_F(LibraryKeyboard, TabArrowsAndReturnReachTheSidebarTheListAndTheNoteAndEscapeOrBackspaceGoBack) {
    const QList<Note> notes = addNotes({u"First"_qs, u"Second"_qs, u"Third"_qs});
    openWindow(LibraryLayout::list);
    ASSERT_TRUE(testsupport::spinUntil([&] { return find(cardName(notes[2])) != nullptr; }));

    press(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), u"librarySearchInput"_qs);
    press(Qt::Key_Tab);
    EXPECT_EQ(focusedView(), u"sidebarRows"_qs);
    EXPECT_EQ(ringed(), QStringList{u"sidebarRow:all"_qs}) << "the ring starts on the route shown";
    press(Qt::Key_Down);
    ASSERT_EQ(ringed().size(), 1);
    const QString next = ringed().first();
    EXPECT_NE(next, u"sidebarRow:all"_qs);
    EXPECT_EQ(controller->state().routeID(), u"all"_qs) << "the arrows only move the ring";
    press(Qt::Key_Return);
    EXPECT_EQ(u"sidebarRow:"_qs + controller->state().routeID(), next);
    press(Qt::Key_Up);
    press(Qt::Key_Return);
    EXPECT_EQ(controller->state().routeID(), u"all"_qs);

    tabToTheNotes();
    EXPECT_EQ(focusedView(), u"noteList"_qs);
    ASSERT_TRUE(testsupport::spinUntil([&] { return ringed() == QStringList{cardName(notes[0])}; }))
        << ringed().join(u' ').toStdString();
    press(Qt::Key_Down);
    EXPECT_EQ(ringed(), QStringList{cardName(notes[1])});
    press(Qt::Key_Return);
    EXPECT_EQ(controller->state().openNote(), notes[1].id);
    ASSERT_TRUE(testsupport::spinUntil([&] { return readerShown(); }));

    // Back to the list with the ring on the note just read, by Backspace and by Escape.
    press(Qt::Key_Backspace);
    EXPECT_FALSE(controller->state().openNote());
    EXPECT_EQ(focusedView(), u"noteList"_qs);
    EXPECT_EQ(ringed(), QStringList{cardName(notes[1])});
    press(Qt::Key_Down);
    press(Qt::Key_Enter);
    EXPECT_EQ(controller->state().openNote(), notes[2].id);
    ASSERT_TRUE(testsupport::spinUntil([&] { return readerShown(); }));
    press(Qt::Key_Escape);
    EXPECT_FALSE(controller->state().openNote());
    EXPECT_EQ(ringed(), QStringList{cardName(notes[2])});
}

TEST_F(LibraryKeyboard, EscapeLeavesTheSearchFieldThenClosesTheNote) {
    const QList<Note> notes = addNotes({u"Walrus counts"_qs, u"Other"_qs});
    openWindow(LibraryLayout::list);
    ASSERT_TRUE(testsupport::spinUntil([&] { return find(cardName(notes[1])) != nullptr; }));
    controller->state().requestSearchFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(focusedName(), u"librarySearchInput"_qs);
    EXPECT_TRUE(focused()->isVisible()) << "the keys went to the page's hidden search field";
    for (const char c : std::string_view("walrus")) QTest::keyClick(controller->window(), c);
    EXPECT_EQ(controller->state().query(), u"walrus"_qs);
    press(Qt::Key_Escape);
    EXPECT_EQ(focusedView(), u"noteList"_qs) << "Escape left the keyboard in the search field";
    EXPECT_EQ(controller->state().query(), u"walrus"_qs) << "leaving the field keeps the search";
    press(Qt::Key_Return);
    EXPECT_EQ(controller->state().openNote(), notes[0].id);
    ASSERT_TRUE(testsupport::spinUntil([&] { return readerShown(); }));
    // From the search field straight to the open note's way back: Escape leaves the field first.
    controller->state().requestSearchFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(focusedName(), u"librarySearchInput"_qs);
    press(Qt::Key_Escape);
    EXPECT_EQ(controller->state().openNote(), notes[0].id) << "the first Escape only leaves the field";
    EXPECT_NE(focusedName(), u"librarySearchInput"_qs);
    press(Qt::Key_Escape);
    EXPECT_FALSE(controller->state().openNote());
    // Backspace in the search field deletes a letter and nothing more.
    controller->state().requestSearchFocus();
    QCoreApplication::processEvents();
    press(Qt::Key_End);
    press(Qt::Key_Backspace);
    EXPECT_EQ(controller->state().query(), u"walru"_qs);
    // Return in the field goes to what it found.
    press(Qt::Key_Return);
    EXPECT_EQ(focusedView(), u"noteList"_qs);
    EXPECT_FALSE(controller->state().openNote());
}

// Keys that wait behind a slow page (typed while the window could not answer) land in the order typed:
// a search typed and cleared three times ends with an empty field and every note.
TEST_F(LibraryKeyboard, KeysQueuedBehindSearchesEndWithTheFieldAsTyped) {
    QStringList titles;
    for (int i = 0; i < 300; ++i) titles << (i % 7 == 0 ? u"Rocket launch %1"_qs : u"Budget %1"_qs).arg(i);
    addNotes(titles);
    for (const LibraryLayout layout : {LibraryLayout::grid, LibraryLayout::list}) {
        SCOPED_TRACE(layout == LibraryLayout::grid ? "grid" : "list");
        QQuickWindow& window = openWindow(layout);
        controller->state().requestSearchFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(focusedName(), u"librarySearchInput"_qs);
        QQuickItem* field = focused();
        auto post = [&](Qt::Key key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
            QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
        };
        for (int round = 0; round < 3; ++round) {
            for (const QChar c : u"rocket"_qs) post(Qt::Key(Qt::Key_A + (c.unicode() - u'a')), QString(c));
            post(Qt::Key_A, u"\x01"_qs, Qt::ControlModifier);
            post(Qt::Key_Backspace, u"\b"_qs);
        }
        QCoreApplication::processEvents();
        QTest::qWait(300);
        EXPECT_EQ(field->property("text").toString(), QString());
        EXPECT_EQ(controller->state().query(), QString());
        EXPECT_EQ(controller->context()->page()->rowCount(), layout == LibraryLayout::grid ? 200 : 300);
        controller.reset();
    }
}

// An input method may hand a key back only after a click that came later (IBus does, as Qt talks to it):
// "rocket" typed and the clear button clicked at once left "ket" in the emptied field. The keys come as
// the window system sends them, each with its time.
TEST_F(LibraryKeyboard, KeysTypedBeforeTheClearButtonsClickDoNotFillTheFieldAgain) {
    addNotes({u"Rocket launch"_qs, u"Budget"_qs});
    QQuickWindow& window = openWindow(LibraryLayout::grid);
    controller->state().requestSearchFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(focusedName(), u"librarySearchInput"_qs);
    QQuickItem* field = focused();
    auto type = [&](const QString& letters, ulong at) { testsupport::typeStamped(window, letters, at); };
    type(u"roc"_qs, 1000);
    ASSERT_EQ(controller->state().query(), u"roc"_qs);
    QQuickItem* clear = find(u"librarySearchClear"_qs);
    ASSERT_TRUE(clear);
    testsupport::clickStamped(window, *clear, 2000, 2050);
    ASSERT_EQ(controller->state().query(), QString());

    type(u"ket"_qs, 1003);  // typed before the click, handed back after it
    EXPECT_EQ(field->property("text").toString(), QString());
    EXPECT_EQ(controller->state().query(), QString());
    type(u"moon"_qs, 2100);
    EXPECT_EQ(field->property("text").toString(), u"moon"_qs) << "what is typed after the click is kept";
    EXPECT_EQ(controller->state().query(), u"moon"_qs);
}

TEST_F(LibraryKeyboard, TheArrowsMoveTheRingThroughTheGrid) {
    QStringList titles;
    for (int i = 0; i < 8; ++i) titles << u"Card %1"_qs.arg(i);
    const QList<Note> notes = addNotes(titles);
    QQuickWindow& window = openWindow(LibraryLayout::grid);
    ASSERT_TRUE(testsupport::spinUntil([&] { return find(cardName(notes[7])) != nullptr; }));
    tabToTheNotes();
    EXPECT_EQ(focusedView(), u"noteGrid"_qs);
    EXPECT_EQ(ringed(), QStringList{cardName(notes[0])});
    press(Qt::Key_Right);
    EXPECT_EQ(ringed(), QStringList{cardName(notes[1])});
    press(Qt::Key_Left);
    press(Qt::Key_Left);  // stays on the first
    EXPECT_EQ(ringed(), QStringList{cardName(notes[0])});
    // Down goes to the card under the first one: the same column, lower down.
    QQuickItem* first = find(cardName(notes[0]));
    ASSERT_TRUE(first);
    const QPointF from = first->mapToScene(QPointF(first->width() / 2, first->height()));
    press(Qt::Key_Down);
    ASSERT_EQ(ringed().size(), 1);
    QQuickItem* below = find(ringed().first());
    ASSERT_TRUE(below);
    EXPECT_NE(below, first);
    const QRectF box = below->mapRectToScene(QRectF(0, 0, below->width(), below->height()));
    EXPECT_GE(box.top(), from.y());
    EXPECT_TRUE(box.left() <= from.x() && from.x() <= box.right()) << "not the card under it";
    press(Qt::Key_Up);
    EXPECT_EQ(ringed(), QStringList{cardName(notes[0])});
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    EXPECT_EQ(controller->state().openNote(), notes[1].id);
    ASSERT_TRUE(testsupport::spinUntil([&] { return readerShown(); }));
    press(Qt::Key_Escape);
    EXPECT_EQ(focusedView(), u"noteGrid"_qs);
    EXPECT_EQ(ringed(), QStringList{cardName(notes[1])});
    // A click of the mouse puts the ring away; the next key brings it back.
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 690));
    EXPECT_TRUE(ringed().isEmpty());
}

// The grid reads its cards two hundred at a time: the ring goes on past those read, down any column
// or card by card, in four columns (the sidebar hidden) and in three, to the last note. The cards are of
// mixed heights, so that the columns end apart and a column's foot leaves the page's end out of sight.
TEST_F(LibraryKeyboard, TheRingGoesOnPastTheCardsReadSoFarToTheLastNote) {
    QList<Note> notes;
    for (int i = 0; i < 450; ++i) {
        Note n = makeNote(u"Card %1"_qs.arg(i), clock.now().addSecs(-60 * i));
        if (i % 3 == 0) {
            n.title = u"A card with a title long enough to take all three of the lines it may %1"_qs.arg(i);
            n.body = QString(u"and then the talk went on "_qs).repeated(20);
        } else {
            n.body = u"A short line %1"_qs.arg(i);
        }
        library->saveNote(n, false);
        notes << n;
    }
    const struct {
        const char* name;
        bool sidebar;
        int column;  // where the ring starts, in the first row
        Qt::Key key;
    } cases[] = {
        {"down the first of four columns", false, 0, Qt::Key_Down},
        {"down the second of four columns", false, 1, Qt::Key_Down},
        {"down the third of four columns", false, 2, Qt::Key_Down},
        {"down the fourth of four columns", false, 3, Qt::Key_Down},
        {"down the first of three columns", true, 0, Qt::Key_Down},
        {"right, four columns", false, 0, Qt::Key_Right},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.setValue(u"library.sidebar.isVisible"_qs, c.sidebar);
        openWindow(LibraryLayout::grid);
        ASSERT_TRUE(testsupport::spinUntil([&] { return find(cardName(notes[0])) != nullptr; }));
        QQuickItem* grid = find(u"noteGrid"_qs);
        ASSERT_TRUE(grid);
        grid->forceActiveFocus();
        ASSERT_EQ(focusedView(), u"noteGrid"_qs);
        for (int i = 0; i < c.column; ++i) press(Qt::Key_Right);
        const auto ringIndex = [&] { return grid->property("currentIndex").toInt(); };
        int furthest = 0, presses = 0;
        for (; presses < 500; ++presses) {
            const int before = ringIndex();
            press(c.key);
            if (ringIndex() == before) break;
            furthest = std::max(furthest, ringIndex());
        }
        EXPECT_GT(furthest, 400) << "the ring stopped at " << furthest << " after " << presses << " presses";
        EXPECT_EQ(controller->context()->page()->rowCount(), 450);
        if (c.key == Qt::Key_Right) EXPECT_EQ(ringIndex(), 449);
        EXPECT_EQ(ringed(), QStringList{cardName(notes[ringIndex()])}) << "the ring's card is not drawn";
        controller.reset();
    }
}

// Home, End, Page Up and Page Down (and Ctrl+Home, Ctrl+End) move the ring through the list and the grid
// as they move the reader's page, past the cards read so far; and wherever the ring goes, by those keys or
// by Down one row at a time, its card is in view whole, above the floating bar.
TEST_F(LibraryKeyboard, ThePageKeysHomeAndEndMoveTheRingAndItsCardStaysWhollyInView) {
    QStringList titles;
    for (int i = 0; i < 450; ++i) titles << u"Note %1"_qs.arg(i);
    const QList<Note> notes = addNotes(titles);
    const struct {
        const char* name;
        LibraryLayout layout;
        QString view;
    } layouts[] = {{"list", LibraryLayout::list, u"noteList"_qs}, {"grid", LibraryLayout::grid, u"noteGrid"_qs}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        QQuickWindow& window = openWindow(l.layout);
        ASSERT_TRUE(testsupport::spinUntil([&] { return find(cardName(notes[0])) != nullptr; }));
        QQuickItem* view = find(l.view);
        ASSERT_TRUE(view);
        view->forceActiveFocus();
        ASSERT_EQ(focusedView(), l.view);
        bool drawn = false;
        QObject::connect(&window, &QQuickWindow::frameSwapped, view, [&] { drawn = true; });
        const auto draw = [&] {
            drawn = false;
            window.update();
            testsupport::spinUntil([&] { return drawn; }, std::chrono::seconds(5));
        };
        const auto ring = [&] { return view->property("currentIndex").toInt(); };
        // Where the ring's card is, wholly in view between the view's top and the floating bar's; empty
        // when it is not.
        const auto ringNotInView = [&]() -> QString {
            // Frames until the view stops following the ring.
            for (qreal was = qQNaN(); view->property("contentY").toReal() != was;) {
                was = view->property("contentY").toReal();
                draw();
                draw();
            }
            const QStringList names = ringed();
            if (names.size() != 1) return u"no single card has the ring: "_qs + names.join(u' ');
            QQuickItem* card = find(names.first());
            QQuickItem* bar = find(u"writePill"_qs);
            if (!card || !bar) return u"no card or bar"_qs;
            const QRectF box = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
            const qreal top = view->mapToScene({0, 0}).y(), barTop = bar->mapToScene({0, 0}).y();
            if (box.top() >= top - 0.5 && box.bottom() <= barTop + 0.5) return {};
            return u"card %1 from %2 to %3, the view from %4 to the bar at %5"_qs.arg(ring())
                .arg(box.top()).arg(box.bottom()).arg(top).arg(barTop);
        };
        const auto shot = [&](const QString& name) {
            if (const QString dir = qEnvironmentVariable("CORVELLA_SCREENSHOT_DIR"); !dir.isEmpty())
                window.grabWindow().save(dir + u'/' + QString::fromLatin1(l.name) + u'-' + name + u".png"_qs);
        };

        for (int down = 1; down <= 12; ++down) {
            press(Qt::Key_Down);
            EXPECT_EQ(ringNotInView(), QString()) << "after Down " << down;
        }
        press(Qt::Key_Home);
        EXPECT_EQ(ring(), 0);
        EXPECT_EQ(ringNotInView(), QString());
        press(Qt::Key_PageDown);
        const int onePage = ring();
        EXPECT_GT(onePage, 3) << "Page Down went a row or none";
        EXPECT_EQ(ringNotInView(), QString()) << "after Page Down";
        shot(u"page-down"_qs);
        press(Qt::Key_PageDown);
        EXPECT_GT(ring(), onePage);
        EXPECT_EQ(ringNotInView(), QString()) << "after a second Page Down";
        press(Qt::Key_PageUp);
        press(Qt::Key_PageUp);
        EXPECT_EQ(ring(), 0) << "Page Up twice did not come back";

        press(Qt::Key_End);
        EXPECT_EQ(ring(), 449) << "End stopped before the last note";
        EXPECT_EQ(ringed(), QStringList{cardName(notes[449])});
        EXPECT_EQ(ringNotInView(), QString()) << "after End";
        shot(u"end"_qs);
        QTest::keyClick(&window, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(ring(), 0);
        EXPECT_EQ(ringNotInView(), QString()) << "after Ctrl+Home";
        QTest::keyClick(&window, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(ring(), 449);
        EXPECT_EQ(ringNotInView(), QString()) << "after Ctrl+End";
        // Page Down on the last stays there; Page Up leaves it.
        press(Qt::Key_PageDown);
        EXPECT_EQ(ring(), 449);
        press(Qt::Key_PageUp);
        EXPECT_LT(ring(), 449);
        EXPECT_EQ(ringNotInView(), QString()) << "after Page Up from the last";
        controller.reset();
    }
}

// Tab goes round every control of the library's window, and wherever it stops, the window shows where the
// keyboard is: a ring around the control (or the row or card it holds, or the open note's page), or a text
// field's caret. The bar's controls and the record bar's are among the stops.
TEST_F(LibraryKeyboard, EveryStopOfTabShowsWhereTheKeyboardIs) {
    const QList<Note> notes = addNotes({u"First"_qs, u"Second"_qs});
    const QStringList bars = {u"sidebarToggle"_qs, u"assistantButton"_qs};
    const QStringList notesControls = {u"layout:list"_qs, u"layout:grid"_qs, u"writePill"_qs, u"searchChip"_qs,
                                       u"recordButton"_qs};
    const struct {
        const char* name;
        LibraryLayout layout;
        bool noteOpen;
        QStringList reached;
    } cases[] = {
        {"the list", LibraryLayout::list, false, bars + notesControls + QStringList{u"noteList"_qs}},
        {"the grid", LibraryLayout::grid, false, bars + notesControls + QStringList{u"noteGrid"_qs}},
        {"a note open", LibraryLayout::grid, true, bars + QStringList{u"noteReader"_qs, u"noteActions"_qs}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openWindow(c.layout, c.noteOpen ? std::optional<QUuid>(notes[0].id) : std::nullopt);
        ASSERT_TRUE(testsupport::spinUntil([&] { return c.noteOpen ? readerShown() : find(cardName(notes[1])) != nullptr; }));
        // The control a stop belongs to: the focused item, or the view or control holding it.
        const auto stopOf = [](QQuickItem* item) {
            for (QQuickItem* at = item; at; at = at->parentItem())
                if (at->activeFocusOnTab()) return at;
            return item;
        };
        const auto showsRing = [&](QQuickItem* stop) {
            std::function<bool(QQuickItem*)> ringIn = [&](QQuickItem* item) {
                if (!item->isVisible()) return false;
                if (item->objectName() == u"focusRing"_qs && item->width() > 0) return true;
                for (QQuickItem* child : item->childItems())
                    if (ringIn(child)) return true;
                return false;
            };
            return ringIn(stop);
        };
        QStringList stops, unshown;
        QList<QQuickItem*> seen;
        for (int tab = 0; tab < 40; ++tab) {
            press(Qt::Key_Tab);
            QQuickItem* item = focused();
            ASSERT_TRUE(item);
            QQuickItem* stop = stopOf(item);
            if (seen.contains(stop)) break;
            seen << stop;
            const QString name = stop->objectName().isEmpty() ? QString::fromLatin1(stop->metaObject()->className())
                                                              : stop->objectName();
            stops << name;
            const bool typing = item->property("cursorPosition").isValid() && !item->property("readOnly").toBool();
            if (!typing && !showsRing(stop)) unshown << name;
            if (const QString dir = qEnvironmentVariable("CORVELLA_SCREENSHOT_DIR"); !dir.isEmpty())
                controller->window()->grabWindow().save(dir + u"/tab-"_qs + QString::fromLatin1(c.name).replace(u' ', u'-') +
                                                        u'-' + QString(name).replace(u':', u'-') + u".png"_qs);
        }
        EXPECT_TRUE(unshown.isEmpty()) << "no ring at " << unshown.join(u", "_qs).toStdString() << " of "
                                       << stops.join(u", "_qs).toStdString();
        for (const QString& control : c.reached)
            EXPECT_TRUE(stops.contains(control)) << control.toStdString() << " is not reached: "
                                                 << stops.join(u", "_qs).toStdString();
        controller.reset();
    }
}

// A note opened from outside while no window was (as the first after a login launch) makes the
// window with it open: closing it leaves the ring on its card, or row.
TEST_F(LibraryKeyboard, TheRingIsOnTheNoteOpenedFromOutsideOnceItCloses) {
    QStringList titles;
    for (int i = 0; i < 8; ++i) titles << u"Card %1"_qs.arg(i);
    const QList<Note> notes = addNotes(titles);
    for (const LibraryLayout layout : {LibraryLayout::grid, LibraryLayout::list}) {
        SCOPED_TRACE(layout == LibraryLayout::grid ? "grid" : "list");
        openWindow(layout, notes[5].id);
        ASSERT_TRUE(testsupport::spinUntil([&] { return readerShown(); }));
        press(Qt::Key_Escape);
        EXPECT_FALSE(controller->state().openNote());
        EXPECT_EQ(focusedView(), layout == LibraryLayout::grid ? u"noteGrid"_qs : u"noteList"_qs);
        EXPECT_TRUE(testsupport::spinUntil([&] { return ringed() == QStringList{cardName(notes[5])}; },
                                           std::chrono::seconds(5)))
            << ringed().join(u' ').toStdString();
        controller.reset();
    }
}

// The note's "…" menu gives the keyboard back to the reader when it closes, by Escape or by a choice:
// the very next Escape or Backspace goes back to the list.
TEST_F(LibraryKeyboard, EscapeAndBackspaceWorkRightAfterTheNotesMenuClosed) {
    const QList<Note> notes = addNotes({u"First"_qs, u"Second"_qs});
    QQuickWindow& window = openWindow(LibraryLayout::list);
    ASSERT_TRUE(testsupport::spinUntil([&] { return find(cardName(notes[1])) != nullptr; }));
    tabToTheNotes();
    ASSERT_EQ(focusedView(), u"noteList"_qs);
    auto click = [&](QQuickItem* item) {
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };
    // The visible menu item with this text, in the window's overlay.
    auto menuItem = [&](const QString& text) -> QQuickItem* {
        std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* item) -> QQuickItem* {
            if (!item->isVisible()) return nullptr;
            if (item->inherits("QQuickMenuItem") && item->property("text").toString() == text) return item;
            for (QQuickItem* child : item->childItems())
                if (QQuickItem* hit = walk(child)) return hit;
            return nullptr;
        };
        return walk(window.contentItem());
    };
    const struct {
        const char* label;
        bool choose;  // close the menu by a choice, else by Escape
        Qt::Key back;
    } cases[] = {{"Escape closes the menu, then Escape", false, Qt::Key_Escape},
                 {"Escape closes the menu, then Backspace", false, Qt::Key_Backspace},
                 {"a choice closes the menu, then Escape", true, Qt::Key_Escape},
                 {"a choice closes the menu, then Backspace", true, Qt::Key_Backspace}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        press(Qt::Key_Return);
        ASSERT_TRUE(controller->state().openNote());
        ASSERT_TRUE(testsupport::spinUntil([&] { return find(u"noteActions"_qs) != nullptr; }));
        QQuickItem* actions = find(u"noteActions"_qs);
        auto* menu = actions->property("menu").value<QObject*>();
        ASSERT_TRUE(menu);
        click(actions);
        ASSERT_TRUE(testsupport::spinUntil([&] { return menu->property("opened").toBool(); }));
        if (c.choose) {
            QQuickItem* copy = menuItem(u"Copy Note ID"_qs);
            ASSERT_TRUE(copy);
            click(copy);
        } else {
            press(Qt::Key_Escape);
        }
        ASSERT_TRUE(testsupport::spinUntil([&] { return !menu->property("visible").toBool(); }));
        EXPECT_TRUE(controller->state().openNote()) << "closing the menu closed the note";
        press(c.back);
        EXPECT_FALSE(controller->state().openNote()) << "the key after the menu went nowhere";
        if (controller->state().openNote()) controller->state().setOpenNoteID(QString());
        ASSERT_TRUE(testsupport::spinUntil([&] { return !readerShown(); }));
        EXPECT_EQ(focusedView(), u"noteList"_qs);
    }
}

// The search field kept the keyboard while a note opened: the "…" menu still leaves the keyboard with
// the reader when it closes, so Escape closes the menu and then the note, as it does from the reader.
TEST_F(LibraryKeyboard, EscapeAfterTheNotesMenuClosesTheNoteWhenTheSearchFieldHadTheKeyboard) {
    const QList<Note> notes = addNotes({u"First"_qs, u"Second"_qs});
    QQuickWindow& window = openWindow(LibraryLayout::list);
    ASSERT_TRUE(testsupport::spinUntil([&] { return find(cardName(notes[1])) != nullptr; }));
    controller->state().requestSearchFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(focusedName(), u"librarySearchInput"_qs);
    controller->state().showNote(notes[0].id);
    ASSERT_TRUE(testsupport::spinUntil([&] { return find(u"noteActions"_qs) != nullptr; }));
    ASSERT_EQ(focusedName(), u"librarySearchInput"_qs) << "the keyboard was not where this case starts";
    QQuickItem* actions = find(u"noteActions"_qs);
    auto* menu = actions->property("menu").value<QObject*>();
    ASSERT_TRUE(menu);
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier,
                      actions->mapToScene(QPointF(actions->width() / 2, actions->height() / 2)).toPoint());
    ASSERT_TRUE(testsupport::spinUntil([&] { return menu->property("opened").toBool(); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !menu->property("visible").toBool(); }));
    EXPECT_EQ(controller->state().openNote(), notes[0].id) << "closing the menu closed the note";
    press(Qt::Key_Escape);
    EXPECT_FALSE(controller->state().openNote()) << "Escape went to the search field";
}

// Notes that come or go while the ring is on a card leave the ring, and Return, on that card's note.
TEST_F(LibraryKeyboard, TheRingStaysOnItsNoteWhileNotesComeAndGo) {
    for (const LibraryLayout layout : {LibraryLayout::list, LibraryLayout::grid}) {
        const bool grid = layout == LibraryLayout::grid;
        SCOPED_TRACE(grid ? "grid" : "list");
        for (const Note& note : QList<Note>(library->notes())) library->moveToTrash(note.id, clock.now());
        const QList<Note> notes = addNotes({u"North"_qs, u"East"_qs, u"South"_qs, u"West"_qs});
        openWindow(layout);
        ASSERT_TRUE(testsupport::spinUntil([&] { return find(cardName(notes[3])) != nullptr; }));
        tabToTheNotes();
        ASSERT_EQ(focusedView(), grid ? u"noteGrid"_qs : u"noteList"_qs);
        press(grid ? Qt::Key_Right : Qt::Key_Down);
        press(grid ? Qt::Key_Right : Qt::Key_Down);
        ASSERT_EQ(ringed(), QStringList{cardName(notes[2])});

        Note newest = makeNote(u"Newest"_qs, clock.now().addSecs(600));
        newest.body = u"Some words about the newest"_qs;
        library->saveNote(newest, false);
        ASSERT_TRUE(testsupport::spinUntil([&] { return find(cardName(newest)) != nullptr; }));
        EXPECT_EQ(ringed(), QStringList{cardName(notes[2])}) << "a note came before it";
        library->moveToTrash(notes[0].id, clock.now());
        QCoreApplication::processEvents();
        ASSERT_EQ(controller->context()->page()->rowOf(NoteListActions::dragText(notes[0].id)), -1);
        EXPECT_EQ(ringed(), QStringList{cardName(notes[2])}) << "a note before it went";
        press(Qt::Key_Return);
        EXPECT_EQ(controller->state().openNote(), notes[2].id);
        controller.reset();
    }
}

}  // namespace
}  // namespace corvella::testing
