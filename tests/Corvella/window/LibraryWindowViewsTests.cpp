#include "Corvella/window/LibraryTrashModel.h"
#include "Corvella/window/LibraryWindow.h"
#include "Corvella/window/OpenWindows.h"

#include "tests/Corvella/library/LibraryFixture.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace corvella::testing {
namespace {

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

}  // namespace
}  // namespace corvella::testing
