#include "Corvella/window/LibraryState.h"
#include "Corvella/window/Rediscovery.h"

#include "tests/Corvella/library/LibraryFixture.h"

#include <QSignalSpy>

namespace corvella::testing {
namespace {

const QUuid spaceID = QUuid::fromString(u"0f8a1b2c-3d4e-4f50-8a6b-7c8d9e0f1a2b"_qs);

TEST(LibraryRouteIDs, EveryRouteRoundTrips) {
    QList<LibraryRoute> routes = {LibraryRoute::all(), LibraryRoute::fleeting(), LibraryRoute::ideas(),
                                  LibraryRoute::ofSpace(spaceID)};
    for (NoteFacet f : allNoteFacets) routes << LibraryRoute::ofFacet(f);
    for (TaskBucket b : {TaskBucket::next, TaskBucket::waiting, TaskBucket::later, TaskBucket::done})
        routes << LibraryRoute::tasks(b);
    for (int s = 0; s <= int(SettingsSurface::tasks); ++s) routes << LibraryRoute::onSurface(SettingsSurface(s));
    for (const LibraryRoute& route : routes) {
        const QString id = LibraryRoutes::stringID(route);
        EXPECT_EQ(LibraryRoutes::fromStringID(id), route) << id.toStdString();
    }
    EXPECT_EQ(LibraryRoutes::stringID(LibraryRoute::ofSpace(spaceID)),
              u"space.0F8A1B2C-3D4E-4F50-8A6B-7C8D9E0F1A2B"_qs);
    EXPECT_EQ(LibraryRoutes::stringID(LibraryRoute::ofFacet(NoteFacet::memo)), u"facet.memo"_qs);
    EXPECT_EQ(LibraryRoutes::stringID(LibraryRoute::tasks(TaskBucket::waiting)), u"tasks.waiting"_qs);
}

TEST(LibraryRouteIDs, ParsingTable) {
    const std::optional<LibraryRoute> none;
    const QString uuid = spaceID.toString(QUuid::WithoutBraces);
    const QList<std::pair<QString, std::optional<LibraryRoute>>> cases = {
        {QString(), none},
        {u"."_qs, none},
        {u"all"_qs, LibraryRoute::all()},
        {u"all.anything.else"_qs, LibraryRoute::all()},
        {u".all"_qs, LibraryRoute::all()},
        {u"fleeting."_qs, LibraryRoute::fleeting()},
        {u"..ideas"_qs, LibraryRoute::ideas()},
        {u"All"_qs, none},
        {u"facet."_qs, none},
        {u"facet.Memo"_qs, none},
        {u"facet.memo"_qs, LibraryRoute::ofFacet(NoteFacet::memo)},
        {u"tasks.inbox"_qs, none},
        {u"tasks.done"_qs, LibraryRoute::tasks(TaskBucket::done)},
        {u"space."_qs + uuid, LibraryRoute::ofSpace(spaceID)},
        {u"space."_qs + uuid.toUpper(), LibraryRoute::ofSpace(spaceID)},
        {u"space."_qs + uuid + u".x"_qs, none},
        {u"space.{"_qs + uuid + u"}"_qs, none},
        {u"Space."_qs + uuid, none},
        {u"surface.today"_qs, LibraryRoute::onSurface(SettingsSurface::today)},
        {u"surface.aboutYou"_qs, LibraryRoute::onSurface(SettingsSurface::aboutYou)},
        {u"surface.nowhere"_qs, none},
        {u"inbox"_qs, none},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(LibraryRoutes::fromStringID(text), expected) << text.toStdString();
}

TEST(LibraryRouteIDs, LabelsAndDefaultLayouts) {
    EXPECT_EQ(LibraryRoutes::defaultLayout(LibraryRoute::ofFacet(NoteFacet::written)), LibraryLayout::grid);
    EXPECT_EQ(LibraryRoutes::defaultLayout(LibraryRoute::ofFacet(NoteFacet::bookmark)), LibraryLayout::grid);
    for (const LibraryRoute& r : {LibraryRoute::all(), LibraryRoute::fleeting(), LibraryRoute::ofSpace(spaceID),
                                  LibraryRoute::ofFacet(NoteFacet::meeting), LibraryRoute::ofFacet(NoteFacet::memo)})
        EXPECT_EQ(LibraryRoutes::defaultLayout(r), LibraryLayout::list);
    EXPECT_TRUE(LibraryRoutes::subtitle(LibraryRoute::tasks(TaskBucket::next)).isEmpty());
    EXPECT_TRUE(LibraryRoutes::subtitle(LibraryRoute::onSurface(SettingsSurface::today)).isEmpty());
    EXPECT_EQ(LibraryRoutes::title(LibraryRoute::ofFacet(NoteFacet::memo)), u"Memos"_qs);
    EXPECT_EQ(LibraryRoutes::symbolName(LibraryRoute::onSurface(SettingsSurface::today)), u"sun.max.fill"_qs);
}

using LibraryStateTest = LibraryTest;

TEST_F(LibraryStateTest, RouteAndLayoutsSurviveANewStateButNothingElse) {
    open();
    {
        LibraryState state(prefs);
        EXPECT_EQ(state.route(), LibraryRoute::all());
        state.setRoute(LibraryRoute::ofSpace(spaceID));
        state.setQuery(u"milk"_qs);
        state.setOpenNote(QUuid::createUuid());
        state.setLayout(LibraryLayout::grid, LibraryRoute::all());
    }
    LibraryState again(prefs);
    EXPECT_EQ(again.route(), LibraryRoute::ofSpace(spaceID));
    EXPECT_EQ(again.layoutForRoute(LibraryRoute::all()), LibraryLayout::grid);
    EXPECT_TRUE(again.query().isEmpty());
    EXPECT_FALSE(again.openNote());

    prefs.setValue(u"library_route"_qs, u"tasks.inbox"_qs);
    EXPECT_EQ(LibraryState(prefs).route(), LibraryRoute::all());
}

TEST_F(LibraryStateTest, SettersNotifyOnlyOnChangeButStillRunTheirAfterStep) {
    open();
    LibraryState state(prefs);
    QSignalSpy routes(&state, &LibraryState::routeChanged);
    state.setHeadingScrolledAway(true);
    state.setRoute(LibraryRoute::all());  // the same route: nothing written, flag kept
    EXPECT_EQ(routes.count(), 0);
    EXPECT_TRUE(state.isHeadingScrolledAway());
    EXPECT_FALSE(prefs.string(u"library_route"_qs));

    const QUuid note = QUuid::createUuid();
    state.setOpenNote(note);
    state.setHeadingScrolledAway(true);
    QSignalSpy opens(&state, &LibraryState::openNoteChanged);
    state.setOpenNote(note);  // the same note still resets the flag
    EXPECT_EQ(opens.count(), 0);
    EXPECT_FALSE(state.isHeadingScrolledAway());

    state.setHeadingScrolledAway(true);
    state.setRoute(LibraryRoute::fleeting());
    EXPECT_EQ(routes.count(), 1);
    EXPECT_FALSE(state.isHeadingScrolledAway());
    EXPECT_EQ(prefs.string(u"library_route"_qs), u"fleeting"_qs);
}

TEST_F(LibraryStateTest, ShowNoteAndShowIdea) {
    open();
    LibraryState state(prefs);
    const QUuid idea = QUuid::createUuid(), note = QUuid::createUuid();
    state.showIdea(idea);
    EXPECT_EQ(state.route(), LibraryRoute::ideas());
    state.showNote(note);
    EXPECT_EQ(state.route(), LibraryRoute::all());
    EXPECT_EQ(state.openNote(), note);
    EXPECT_EQ(state.openIdea(), idea);

    state.setRoute(LibraryRoute::ofFacet(NoteFacet::memo));
    state.showNote(note);
    EXPECT_EQ(state.route(), LibraryRoute::ofFacet(NoteFacet::memo));
    for (const LibraryRoute& away :
         {LibraryRoute::onSurface(SettingsSurface::today), LibraryRoute::tasks(TaskBucket::later)}) {
        state.setRoute(away);
        state.showNote(note);
        EXPECT_EQ(state.route(), LibraryRoute::all());
    }
}

TEST_F(LibraryStateTest, ASearchBegunAwayFromTheNotesListsAllNotes) {
    open();
    LibraryState state(prefs);
    state.setRoute(LibraryRoute::ofFacet(NoteFacet::memo));
    state.setQuery(u"milk"_qs);
    EXPECT_EQ(state.route(), LibraryRoute::ofFacet(NoteFacet::memo));
    state.setQuery({});
    state.setRoute(LibraryRoute::tasks(TaskBucket::later));
    state.setQuery({});
    EXPECT_EQ(state.route(), LibraryRoute::tasks(TaskBucket::later));
    state.setQuery(u"milk"_qs);
    EXPECT_EQ(state.route(), LibraryRoute::all());
    EXPECT_EQ(state.query(), u"milk"_qs);
}

TEST_F(LibraryStateTest, LayoutsAreStoredOnlyWhenTheyDifferFromWhatTheRouteShows) {
    open();
    LibraryState state(prefs);
    const LibraryRoute written = LibraryRoute::ofFacet(NoteFacet::written);
    state.setLayout(LibraryLayout::grid, written);
    EXPECT_FALSE(prefs.string(u"library_layout"_qs));
    state.setLayout(LibraryLayout::list, written);
    state.setLayout(LibraryLayout::grid, written);
    EXPECT_EQ(LibraryState::decodeLayouts(*prefs.string(u"library_layout"_qs)).value(u"facet.written"_qs),
              LibraryLayout::grid);

    const auto loaded = LibraryState::decodeLayouts(uR"({"all":"grid","facet.memo":"tiles","x":3})"_qs);
    EXPECT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.value(u"all"_qs), LibraryLayout::grid);
    EXPECT_TRUE(LibraryState::decodeLayouts(u"not json"_qs).isEmpty());
}

TEST_F(LibraryStateTest, HeadingNamesTheSpaceAsItIsNow) {
    open();
    Space work = *library->createSpace(u"Work"_qs, std::nullopt, std::nullopt);
    EXPECT_EQ(LibraryRoutes::heading(LibraryRoute::ofSpace(work.id), *library, true), u"Work"_qs);
    EXPECT_EQ(LibraryRoutes::heading(LibraryRoute::ofSpace(work.id), *library, false), u"Notes"_qs);
    library->deleteSpace(work.id);
    EXPECT_EQ(LibraryRoutes::heading(LibraryRoute::ofSpace(work.id), *library, true), u"Space"_qs);
}

TEST(Resurfacing, WeightsFavourStarredAndOldNotes) {
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    struct Case {
        bool starred;
        qint64 daysAgo;
        double weight;
    };
    for (const Case& c :
         {Case{true, 100, 12}, Case{false, 0, 1}, Case{true, 45, 7.5}, Case{false, -3, 1}, Case{false, 90, 4}}) {
        Note n;
        n.starred = c.starred;
        n.updatedAt = now.addDays(-c.daysAgo);
        EXPECT_DOUBLE_EQ(Rediscovery::weight(n, now), c.weight) << c.daysAgo;
    }
}

TEST(Resurfacing, EveryNoteComesBackOnceBeforeAnyComesBackTwice) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Note> notes(3);
    for (Note& n : notes) n.updatedAt = now.addDays(-10);
    notes[0].starred = true;
    Rediscovery rediscovery;
    QSet<QUuid> seen;
    for (int i = 0; i < 3; ++i) seen.insert(*rediscovery.pick(notes, now, [] { return 0.0; }));
    EXPECT_EQ(seen.size(), 3);
    EXPECT_TRUE(rediscovery.pick(notes, now, [] { return 0.999; }));  // a new cycle
    EXPECT_EQ(rediscovery.shown.size(), 1);
    EXPECT_FALSE(Rediscovery().pick({}, now, [] { return 0.5; }));
}

}  // namespace
}  // namespace corvella::testing
