// The reader of a meeting note with every tab, on a real display, compared with committed pictures;
// a note filed in another Space from the reader's meta line with the pointer.
// CORVELLA_UPDATE_REFERENCES=1 writes the pictures instead (after a deliberate change of the look).
#include "Corvella/notes/RecordCoders.h"
#include "Corvella/reader/NoteReaderModel.h"
#include "Corvella/reader/ReaderQml.h"
#include "Corvella/window/LibraryWindow.h"
#include "TessalineUI/Animation.h"
#include "TessalineUtils/Preferences.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include "tests/support/XTestPerson.h"

using namespace corvella;
using namespace std::chrono_literals;

namespace {

QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* hit = findItem(child, name)) return hit;
    return nullptr;
}

// Share of pixels whose channels differ by more than a little (antialiasing and hinting drift).
double differingShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 1.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            if (std::abs(qRed(p[col]) - qRed(q[col])) > 24 || std::abs(qGreen(p[col]) - qGreen(q[col])) > 24 ||
                std::abs(qBlue(p[col]) - qBlue(q[col])) > 24)
                ++differing;
    }
    return double(differing) / double(x.width() * x.height());
}

class ReaderE2E : public ::testing::Test {
protected:
    testsupport::IsolatedHome home;
    tessaline::Preferences prefs{home.path() + u"/prefs.ini"_qs};
    std::unique_ptr<NotesLibrary> library;
    std::unique_ptr<LibraryWindow> controller;

    void SetUp() override {
        tessaline::Preferences::setStandardForTesting(&prefs);
        // One font everywhere, whatever the machine's defaults.
        QGuiApplication::setFont(QFont(u"DejaVu Sans"_qs, 10));
        // Pictures of a settled screen: the tab pill jumps instead of gliding.
        tessaline::ReducedMotion::setOverride(true);
        registerReaderQml();
        NoteReaderServices::standard() = {};
        library = std::make_unique<NotesLibrary>(NoteStore{home.path() + u"/library/Notes"_qs, false},
                                                 NotesLocation::local, NotesLibrary::Environment{nullptr, &prefs, {}});
        controller = std::make_unique<LibraryWindow>(
            prefs, LibraryWindow::Seams{[this]() -> NotesLibrary& { return *library; }});
        controller->setPane(u"reader"_qs, readerPaneUrl());
    }
    void TearDown() override {
        controller.reset();
        testsupport::await(library->drain());
        library.reset();
        tessaline::Preferences::setStandardForTesting(nullptr);
        tessaline::ReducedMotion::setOverride(std::nullopt);
    }

    Note meeting() {
        Note n;
        n.kind = NoteKind::meeting;
        n.title = u"Roadmap review with the design team"_qs;
        // A fixed date of an earlier year keeps the meta line the same whenever the test runs.
        n.createdAt = n.updatedAt = QDateTime(QDate(2024, 5, 14), QTime(9, 30), Qt::UTC);
        n.duration = 1834;
        n.body =
            u"# Decisions\n- Ship the **reader** in May\n- Keep *exports* private\n\nSee [the plan](https://example.org/plan)."_qs;
        const QStringList lines = {u"Let us start with the reader."_qs, u"The exports should stay on this machine."_qs,
                                   u"We agreed on May for the first release."_qs};
        for (int i = 0; i < lines.size(); ++i) {
            NoteSegment s;
            s.start = i * 40.0;
            s.end = s.start + 30;
            s.text = lines[i];
            s.speakerName = i % 2 ? u"Ben"_qs : u"Anna"_qs;
            n.transcript << s;
        }
        NoteSummary summary;
        summary.overview = u"The team reviewed the roadmap and set May for the reader."_qs;
        summary.keyPoints = {u"Reader ships in May"_qs, u"Exports stay private"_qs};
        summary.actions = {u"Anna drafts the release note"_qs};
        summary.generatedAt = n.updatedAt;
        n.summary = summary;
        n.addHighlight(u"in May"_qs, 30);
        n.setCreation(u"Hi all, here is what we agreed."_qs, RepurposeTarget::summaryEmail, n.updatedAt);
        return n;
    }

    QImage shot(QQuickWindow* window) {
        Q_UNUSED(window);
        return window->grabWindow();
    }

    void compare(const QImage& image, const QString& name) {
        const QString folder = qEnvironmentVariable("CORVELLA_READER_REFERENCES");
        ASSERT_FALSE(folder.isEmpty());
        const QString path = folder + u'/' + name + u".png"_qs;
        if (qEnvironmentVariableIntValue("CORVELLA_UPDATE_REFERENCES") == 1) {
            QDir().mkpath(folder);
            ASSERT_TRUE(image.save(path));
            return;
        }
        const QImage reference(path);
        ASSERT_FALSE(reference.isNull()) << "no reference picture " << path.toStdString();
        const double share = differingShare(image, reference);
        if (share > 0.01) image.save(home.path() + u'/' + name + u".png"_qs);
        EXPECT_LE(share, 0.01) << name.toStdString() << " differs from its reference";
    }
};

TEST_F(ReaderE2E, EveryTabOfAMeetingNoteMatchesItsReference) {
    const Note note = meeting();
    library->saveNote(note, false);
    testsupport::await(library->drain());
    controller->show(LibraryRoute::all(), note.id);
    QQuickWindow* window = controller->window();
    ASSERT_TRUE(window);
    window->resize(1000, 760);
    window->setPosition(20, 20);
    ASSERT_TRUE(testsupport::spinUntil([&] { return window->isExposed() && window->width() == 1000; }, 10s));
    QQuickItem* reader = nullptr;
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return (reader = findItem(window->contentItem(), u"noteReader"_qs)) != nullptr; }, 20s));
    auto* model = reader->property("model").value<NoteReaderModel*>();
    ASSERT_TRUE(model);
    for (const QString& tab : {u"summary"_qs, u"todo"_qs, u"transcript"_qs, u"note"_qs, u"creations"_qs}) {
        SCOPED_TRACE(tab.toStdString());
        model->chooseTab(tab);
        ASSERT_EQ(model->shownTab(), tab);
        testsupport::spinUntil([] { return false; }, 300ms);
        compare(shot(window), u"reader-"_qs + tab);
    }
}

TEST_F(ReaderE2E, APointerFilesTheNoteInAnotherSpaceFromTheMetaLine) {
    const Space work = *library->createSpace(u"Work"_qs, std::nullopt, u"#2E6FD8"_qs);
    const Space home_ = *library->createSpace(u"Home"_qs, std::nullopt, std::nullopt);
    Note note = meeting();
    note.spaceID = work.id;
    library->saveNote(note, false);
    testsupport::await(library->drain());
    controller->show(LibraryRoute::all(), note.id);
    QQuickWindow* window = controller->window();
    ASSERT_TRUE(window);
    window->resize(1000, 760);
    window->setPosition(20, 20);
    ASSERT_TRUE(testsupport::spinUntil([&] { return window->isExposed() && window->width() == 1000; }, 10s));
    QQuickItem* menu = nullptr;
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return (menu = findItem(window->contentItem(), u"spaceMenu"_qs)) && menu->isVisible(); }, 20s));
    QObject* menuModel = menu->property("model").value<QObject*>();
    ASSERT_EQ(menuModel->property("spaceName").toString(), u"Work"_qs);

    testsupport::XTestPerson hand;
    // Where the window manager put the window, as X has it: Qt's own idea may lag behind the frame.
    auto centreOf = [&](QQuickItem* item) {
        Display* display = XOpenDisplay(nullptr);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, Window(window->winId()), DefaultRootWindow(display), 0, 0, &x, &y, &child);
        XCloseDisplay(display);
        return QPoint(x, y) + item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    };
    hand.click(centreOf(menu));
    // The entries open in the window's overlay, outside the content.
    const QString entryName = u"space-"_qs + RecordCoders::encodeUuid(home_.id);
    QQuickItem* entry = nullptr;
    ASSERT_TRUE(testsupport::spinUntil(
        [&] {
            entry = findItem(window->contentItem(), entryName);
            return entry && entry->isVisible() && entry->height() > 0;
        },
        10s))
        << "the Space menu did not open under the pointer";
    testsupport::spinUntil([] { return false; }, 300ms);  // the menu's opening transition
    hand.click(centreOf(entry));
    ASSERT_TRUE(testsupport::spinUntil([&] { return library->lookupNote(note.id)->spaceID == home_.id; }, 10s));
    EXPECT_TRUE(testsupport::spinUntil([&] { return menuModel->property("spaceName").toString() == u"Home"_qs; }));
    if (const QString dir = qEnvironmentVariable("CORVELLA_SCREENSHOT_DIR"); !dir.isEmpty()) {
        testsupport::spinUntil([] { return false; }, 500ms);
        shot(window).save(dir + u"/reader-space-menu-refiled.png"_qs);
    }
}

}  // namespace
