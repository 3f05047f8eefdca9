// The grid of cards through the real window, over notes of mixed heights (a word, a paragraph, a
// long transcript, a bookmark; some pinned): the cards made lie one spacing apart in their columns
// after the grid's width changes, each is as tall as its texts make it, and what the screen shows
// stays where it is while the cards above it are made.
#include "Corvella/window/LibraryGridModel.h"
#include "Corvella/window/LibraryWindow.h"
#include "Corvella/window/NoteCardHeight.h"

#include "tests/Corvella/library/LibraryFixture.h"

#include <QBuffer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

namespace corvella::testing {
namespace {

class LibraryGridLayout : public LibraryTest {
protected:
    void SetUp() override {
        tessaline::Preferences::setStandardForTesting(&prefs);
        open();
    }
    void TearDown() override {
        controller.reset();
        tessaline::Preferences::setStandardForTesting(nullptr);
    }

    // `count` notes a few minutes apart, the newest first, of each kind in turn; every eleventh pinned.
    void addMixed(int count) {
        QStringList words;
        for (int i = 0; i < 120; ++i) words << u"word%1"_qs.arg(i);
        const QString paragraph = words.join(u' ');
        const QString transcript = QString(u"and so the meeting went on "_qs).repeated(63000 / 27);
        for (int i = 0; i < count; ++i) {
            Note n = makeNote(u"Note %1"_qs.arg(i), clock.now().addSecs(-300 * i));
            switch (i % 5) {
                case 0:
                    n.title = u"Milk"_qs;
                    break;
                case 1:
                    n.body = paragraph;
                    break;
                case 2:
                    n.body = transcript;
                    break;
                case 3: {
                    NoteSource source;
                    source.kind = NoteSourceKind::browser;
                    source.url = u"https://example.org/page/%1"_qs.arg(i);
                    source.domain = u"example.org"_qs;
                    // Taller than the first guess: a long title, the page's text and its address.
                    n.title = u"A page with a title long enough to take two lines of its card"_qs;
                    n.body = paragraph;
                    n.source = source;
                    break;
                }
                default:
                    n.body = u"A short line %1"_qs.arg(i);
                    break;
            }
            n.starred = i % 11 == 0;
            library->saveNote(n, false);
        }
    }
    void openGrid(QSize size) {
        LibraryWindow::Seams seams;
        seams.library = [this]() -> NotesLibrary& { return *library; };
        controller = std::make_unique<LibraryWindow>(prefs, seams);
        controller->state().setLayout(LibraryLayout::grid, LibraryRoute::all());
        controller->show(LibraryRoute::all(), std::nullopt);
        window = controller->window();
        ASSERT_TRUE(window);
        window->resize(size);
        ASSERT_TRUE(testsupport::spinUntil([&] {
            for (QQuickItem* item : window->findChildren<QQuickItem*>(u"noteGrid"_qs))
                if (item->isVisible()) grid = item;
            return grid != nullptr;
        }));
        model = grid->findChild<LibraryGridModel*>();
        ASSERT_TRUE(model);
        settle();
    }
    double contentY() const { return grid->property("contentY").toDouble(); }
    QList<QQuickItem*> cards() const {
        QList<QQuickItem*> out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            for (QQuickItem* child : item->childItems()) {
                if (child->objectName().startsWith(u"noteCard:"_qs)) {
                    if (child->isVisible()) out << child;
                } else {
                    walk(child);
                }
            }
        };
        walk(grid);
        return out;
    }
    // Frames until one is drawn with no picture still being read and no card moved since the one
    // before: the cards made have told their heights and been placed.
    void settle() {
        QList<qreal> before{-1};
        for (int frame = 0; frame < 200; ++frame) {
            QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
            window->requestUpdate();
            drawn.wait(2000);
            QList<qreal> now{contentY(), model->contentHeight()};
            for (const QQuickItem* card : cards()) now << card->x() << card->y() << card->height();
            if (now == before && !readingPictures()) return;
            before = now;
        }
        ADD_FAILURE() << "the cards kept moving";
    }
    // A card whose picture is being read may yet be drawn without it.
    bool readingPictures() const {
        for (const QQuickItem* card : cards())
            for (const QQuickItem* item : card->findChildren<QQuickItem*>())
                if (item->inherits("QQuickImage") && item->property("status").toInt() == 2) return true;
        return false;
    }
    // Empty when, in each section, the cards made follow one another in their columns one spacing
    // apart (neither over one another nor with a gap), and each day's title lies one section gap under
    // the cards above it; else where not.
    QString layoutFault() const {
        QStringList faults;
        struct Drawn {
            QString id;
            QRectF box;
        };
        QMap<std::pair<int, int>, QList<Drawn>> columns;  // by section and x
        QMap<int, double> sectionBottoms;
        const QVariantList sections = controller->context()->page()->sections();
        const auto sectionOf = [&](int row) {
            for (int s = 0; s < sections.size(); ++s) {
                const QVariantMap section = sections[s].toMap();
                const int start = section.value(u"start"_qs).toInt();
                if (row >= start && row < start + section.value(u"count"_qs).toInt()) return s;
            }
            return -1;
        };
        for (QQuickItem* card : cards()) {
            const int section = sectionOf(card->property("cardIndex").toInt());
            const QRectF box(card->x(), card->y(), card->width(), card->height());
            columns[{section, qRound(box.x())}] << Drawn{card->objectName().mid(9, 8), box};
            sectionBottoms[section] = std::max(sectionBottoms.value(section), box.bottom());
        }
        for (auto column = columns.begin(); column != columns.end(); ++column) {
            std::ranges::sort(*column, [](const Drawn& a, const Drawn& b) { return a.box.y() < b.box.y(); });
            for (qsizetype i = 1; i < column->size(); ++i) {
                const double gap = (*column)[i].box.top() - (*column)[i - 1].box.bottom();
                if (std::abs(gap - LibraryGridModel::cardSpacing) > 0.5)
                    faults << u"%1 %2 between %3 and %4 in section %5"_qs.arg(gap < 0 ? u"over"_qs : u"a gap of"_qs)
                                  .arg(std::abs(gap))
                                  .arg((*column)[i - 1].id, (*column)[i].id)
                                  .arg(column.key().first);
            }
        }
        // A day's title, drawn with a card of its own section and of the one before.
        for (QQuickItem* title : grid->findChildren<QQuickItem*>()) {
            if (!title->isVisible() || !title->property("section").isValid() ||
                title->objectName().startsWith(u"noteCard:"_qs))
                continue;
            for (int s = 1; s < sections.size(); ++s) {
                if (sections[s].toMap().value(u"title"_qs).toString() != title->property("section").toString())
                    continue;
                if (!sectionBottoms.contains(s - 1) || !sectionBottoms.contains(s)) continue;
                const double gap = title->y() - sectionBottoms[s - 1];
                if (std::abs(gap - LibraryGridModel::sectionGap) > 0.5)
                    faults << u"a gap of %1 above the title of section %2"_qs.arg(gap).arg(s);
            }
        }
        return faults.isEmpty() ? QString() : u"%1 faults: "_qs.arg(faults.size()) + faults.mid(0, 4).join(u"; "_qs);
    }

    std::unique_ptr<LibraryWindow> controller;
    QQuickWindow* window = nullptr;
    QQuickItem* grid = nullptr;
    LibraryGridModel* model = nullptr;
};

// The grid's width changes with cards on screen, narrower and wider, by the window or the sidebar.
TEST_F(LibraryGridLayout, TheCardsOnScreenLieOneSpacingApartAfterTheWidthChanges) {
    addMixed(42);
    struct Case {
        const char* what;
        QSize from;
        std::function<void()> change;
    };
    const QList<Case> cases = {
        {"un-maximised", {1900, 1000}, [this] { window->resize(1000, 700); }},
        {"maximised", {1000, 700}, [this] { window->resize(1900, 1000); }},
        {"the sidebar hidden", {1000, 700}, [this] { controller->context()->setSidebarVisible(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prefs.setValue(u"library.sidebar.isVisible"_qs, true);
        openGrid(c.from);
        // Opened at the window's first size, then given `from`: already a change of width.
        EXPECT_EQ(layoutFault(), QString()) << "opened";
        const double widthBefore = model->width();
        c.change();
        settle();
        ASSERT_NE(model->width(), widthBefore);
        EXPECT_EQ(layoutFault(), QString());
        window->close();
    }
}

// Every kind of card is drawn as tall as its texts make it at its width: the grid places the cards
// it has not made by that, and making them moves nothing. In three columns and in one.
TEST_F(LibraryGridLayout, EveryKindOfCardIsAsTallAsItsTextsMakeIt) {
    QStringList words;
    for (int i = 0; i < 60; ++i) words << u"word%1"_qs.arg(i);
    const Space work = *library->createSpace(u"Work"_qs, std::nullopt, u"#00A3AF"_qs);
    const QByteArray png = [] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImage(40, 30, QImage::Format_RGB32).save(&buffer, "PNG");
        return bytes;
    }();
    struct Kind {
        const char* what;
        std::function<void(Note&)> make;
        QMap<QString, QByteArray> files;
    };
    const auto attach = [](Note& n, const QStringList& names) {
        NoteSource source;
        source.attachmentNames = names;
        n.source = source;
    };
    QStringList many;
    for (int i = 0; i < 14; ++i) many << u"scan-%1.txt"_qs.arg(i);
    QMap<QString, QByteArray> manyFiles;
    for (const QString& name : many) manyFiles.insert(name, "text");
    const QList<Kind> kinds = {
        {"a word", [](Note& n) { n.title = u"Milk"_qs; }, {}},
        {"a title alone that takes lines", [&](Note& n) { n.title = words.join(u' '); }, {}},
        {"a paragraph", [&](Note& n) { n.body = words.join(u' '); }, {}},
        {"one long word", [](Note& n) { n.body = QString(400, u'x'); }, {}},
        {"lines of their own", [](Note& n) { n.body = u"one\ntwo\nthree\nfour\nfive"_qs; }, {}},
        {"other scripts", [](Note& n) { n.body = u"会议记录 встреча 🎉 شكرا मीटिंग"_qs.repeated(6); }, {}},
        {"a page", [&](Note& n) {
             NoteSource source;
             source.kind = NoteSourceKind::browser;
             source.url = u"https://example.org/page"_qs;
             source.domain = u"example.org"_qs;
             n.title = u"A page with a title long enough to take two lines of its card"_qs;
             n.body = words.join(u' ');
             n.source = source;
         }, {}},
        {"in a Space", [&](Note& n) {
             n.body = u"Filed"_qs;
             n.spaceID = work.id;
         }, {}},
        {"two files", [&](Note& n) { attach(n, {u"minutes.txt"_qs, u"a-file-name-long-enough-to-wrap-onto-its-second-line.txt"_qs}); },
         {{u"minutes.txt"_qs, "text"}, {u"a-file-name-long-enough-to-wrap-onto-its-second-line.txt"_qs, "text"}}},
        {"more files than rows", [&](Note& n) { attach(n, many); }, manyFiles},
        {"a picture and words", [&](Note& n) {
             n.body = u"The whiteboard"_qs;
             attach(n, {u"board.png"_qs});
         }, {{u"board.png"_qs, png}}},
        {"a picture alone", [&](Note& n) { attach(n, {u"photo.png"_qs}); }, {{u"photo.png"_qs, png}}},
    };
    QMap<QString, QString> kindOf;  // by note id
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        Note n = makeNote(u"Note %1"_qs.arg(i), clock.now().addSecs(-60 * i));
        kinds[i].make(n);
        for (auto file = kinds[i].files.begin(); file != kinds[i].files.end(); ++file) {
            QDir().mkpath(folderOf(n.id));
            QFile out(folderOf(n.id) + u'/' + file.key());
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(file.value());
        }
        library->saveNote(n, false);
        kindOf.insert(n.id.toString(QUuid::WithoutBraces).toLower(), QString::fromLatin1(kinds[i].what));
    }
    for (const QSize size : {QSize(1000, 900), QSize(420, 900)}) {
        SCOPED_TRACE(size.width());
        openGrid(size);
        LibraryNotesPage* page = controller->context()->page();
        QSet<QString> seen;
        QStringList wrong;
        for (int screen = 0; screen < 20; ++screen) {
            for (QQuickItem* card : cards()) {
                if (seen.contains(card->objectName())) continue;
                seen.insert(card->objectName());
                const QVariantMap data = page->card(card->property("cardIndex").toInt());
                const double estimate = noteCardHeight(data, card->width());
                if (std::abs(estimate - card->height()) > 0.5)
                    wrong << u"%1: %2 made, %3 drawn"_qs.arg(kindOf.value(card->objectName().mid(9).toLower()))
                                 .arg(estimate)
                                 .arg(card->height());
            }
            if (contentY() + grid->height() >= grid->property("contentHeight").toDouble()) break;
            grid->setProperty("contentY", contentY() + grid->height() / 2);
            settle();
        }
        EXPECT_EQ(seen.size(), kinds.size());
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u"; "_qs).toStdString();
        window->close();
    }
}

// From the end up, scrolled by half a screen at a time: the cards above the screen are made as they
// come near it, and every card on screen stays where it was each time.
TEST_F(LibraryGridLayout, WhatIsOnScreenStaysPutWhileTheCardsAboveItAreMade) {
    addMixed(240);
    openGrid({1000, 700});
    grid->setProperty("contentY", std::max(0.0, grid->property("contentHeight").toDouble() +
                                                    grid->property("bottomMargin").toDouble() - grid->height()));
    settle();
    QStringList moved;
    int steps = 0;
    while (contentY() > 0 && steps < 100) {
        ++steps;
        grid->setProperty("contentY", std::max(0.0, contentY() - 500));
        // Every card on screen, as drawn right after the scroll.
        QHash<QString, QPointF> drawn;
        for (QQuickItem* card : cards()) {
            const QRectF box = card->mapRectToItem(grid, QRectF(0, 0, card->width(), card->height()));
            if (box.bottom() > 0 && box.top() < grid->height()) drawn.insert(card->objectName(), box.topLeft());
        }
        ASSERT_FALSE(drawn.isEmpty());
        settle();
        for (QQuickItem* card : cards()) {
            const auto was = drawn.constFind(card->objectName());
            if (was == drawn.cend()) continue;
            const QPointF at = card->mapToItem(grid, QPointF(0, 0));
            if ((at - *was).manhattanLength() > 1)
                moved << u"step %1: %2 from %3,%4 to %5,%6"_qs.arg(steps)
                             .arg(card->objectName().mid(9, 8))
                             .arg(was->x())
                             .arg(was->y())
                             .arg(at.x())
                             .arg(at.y());
            drawn.remove(card->objectName());
        }
        for (auto gone = drawn.cbegin(); gone != drawn.cend(); ++gone)
            moved << u"step %1: %2 no longer drawn"_qs.arg(steps).arg(gone.key().mid(9, 8));
    }
    EXPECT_GT(steps, 5);
    EXPECT_TRUE(moved.isEmpty()) << moved.size() << " cards moved on screen in " << steps
                                 << " steps: " << moved.mid(0, 6).join(u"; "_qs).toStdString();
}

// A card drawn other than its texts make it (its picture could not be read) moves the cards after it
// while a flick goes on over it: the flick goes about as far as it carries all the same, also when
// cards tell other heights before the flick has drawn its first frame (it has told no speed then).
TEST_F(LibraryGridLayout, AFlickGoesOnOverCardsDrawnOtherThanPlaced) {
    addMixed(240);
    // Every seventh note with a picture that cannot be read: its card leaves the picture's band out.
    int broken = 0;
    for (const Note& note : QList<Note>(library->notes())) {
        if (++broken % 7 != 0) continue;
        Note n = note;
        NoteSource source = n.source.value_or(NoteSource{});
        source.attachmentNames = {u"torn.png"_qs};
        n.source = source;
        QDir().mkpath(folderOf(n.id));
        QFile torn(folderOf(n.id) + u"/torn.png"_qs);
        ASSERT_TRUE(torn.open(QIODevice::WriteOnly));
        torn.write("not a picture");
        torn.close();
        library->saveNote(n, false);
    }
    openGrid({1000, 700});
    grid->setProperty("contentY", std::max(0.0, grid->property("contentHeight").toDouble() +
                                                    grid->property("bottomMargin").toDouble() - grid->height()));
    settle();
    // A flick up goes about as far as it carries.
    const double from = contentY();
    QSignalSpy shifts(model, &LibraryGridModel::shifted);
    const double velocity = std::min(2000.0, grid->property("maximumFlickVelocity").toDouble());
    QMetaObject::invokeMethod(grid, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, velocity));
    // Before its first frame, the cards made above the screen tell heights other than placed, and the
    // grid comes to place them again before that frame too.
    int told = 0;
    for (QQuickItem* card : cards()) {
        if (card->mapToItem(grid, QPointF(0, card->height())).y() > 0) continue;
        model->measured(card->property("cardKey").toString(), card->height() + 40);
        ++told;
    }
    ASSERT_GT(told, 0);
    QCoreApplication::sendPostedEvents(model, QEvent::MetaCall);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !grid->property("moving").toBool(); }, std::chrono::seconds(10)));
    const double unhindered = velocity * velocity / (2 * grid->property("flickDeceleration").toDouble());
    // Those cards, and one with a torn picture on the way at least.
    EXPECT_GE(shifts.size(), 2) << "no card above was drawn other than placed while it flew";
    // How far the flick went, without the grid's scrolls to keep its cards.
    double flown = from - contentY();
    for (const QList<QVariant>& shift : shifts) flown += shift.value(0).toDouble();
    EXPECT_GT(flown, 0.5 * unhindered) << "the flick stopped after " << flown << " px";
}

}  // namespace
}  // namespace corvella::testing
