#include "Corvella/notelist/NoteFacets.h"
#include "Corvella/notelist/RouteNotes.h"

#include <gtest/gtest.h>

namespace corvella {
namespace {

const QDateTime now(QDate(2026, 3, 30), QTime(12, 0), Qt::UTC);

Note note(const QString& title, qint64 daysAgo = 0) {
    Note n;
    n.title = title;
    n.createdAt = now.addDays(-daysAgo);
    n.updatedAt = n.createdAt;
    n.body = title + u" body"_qs;
    return n;
}

QStringList titles(const QList<const Note*>& notes) {
    QStringList out;
    for (const Note* n : notes) out << n->title;
    return out;
}

TEST(RouteNotes, EachRouteListsItsNotesInLibraryOrder) {
    const QUuid work = QUuid::createUuid();
    QList<Note> notes;
    Note plain = note(u"plain"_qs);
    Note archived = note(u"archived"_qs);
    archived.captureState = CaptureState::archived;
    archived.starred = true;
    Note filed = note(u"filed"_qs, 1);
    filed.spaceID = work;
    filed.kind = NoteKind::meeting;
    Note taskOnly = note(u"taskOnly"_qs, 2);
    taskOnly.role = NoteRole::taskOnly;
    taskOnly.spaceID = work;
    Note fleeting = note(u"fleeting"_qs, 3);
    fleeting.role = NoteRole::fleeting;
    Note reference = note(u"reference"_qs, 4);
    reference.role = NoteRole::reference;
    notes << plain << archived << filed << taskOnly << fleeting << reference;

    struct Case {
        LibraryRoute route;
        QString query;
        QStringList expected;
    };
    const QList<Case> cases = {
        {LibraryRoute::all(), {}, {u"plain"_qs, u"filed"_qs, u"taskOnly"_qs, u"fleeting"_qs, u"reference"_qs}},
        {LibraryRoute::all(), u"   \n"_qs, {u"plain"_qs, u"filed"_qs, u"taskOnly"_qs, u"fleeting"_qs, u"reference"_qs}},
        {LibraryRoute::all(), u"ARCHIVED"_qs, {}},
        {LibraryRoute::all(), u"fleet"_qs, {u"fleeting"_qs}},
        {LibraryRoute::ofSpace(work), {}, {u"filed"_qs, u"taskOnly"_qs}},
        {LibraryRoute::ofSpace(QUuid::createUuid()), {}, {}},
        {LibraryRoute::ofFacet(NoteFacet::meeting), {}, {u"filed"_qs}},
        {LibraryRoute::ofFacet(NoteFacet::written), {}, {u"plain"_qs, u"taskOnly"_qs, u"fleeting"_qs, u"reference"_qs}},
        {LibraryRoute::fleeting(), {}, {u"taskOnly"_qs, u"fleeting"_qs}},
        {LibraryRoute::tasks(TaskBucket::next), {}, {}},
        {LibraryRoute::onSurface(SettingsSurface::today), {}, {}},
        {LibraryRoute::ideas(), {}, {}},
    };
    NoteMatchCache cache;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString() + " " + std::to_string(int(c.route.kind)));
        EXPECT_EQ(titles(RouteNotes::forRoute(c.route, notes, c.query)), c.expected);
        EXPECT_EQ(titles(RouteNotes::forRoute(c.route, notes, c.query, cache)), c.expected);
    }
}

// The folds are reused per keystroke; every kind of change to the notes must still be seen.
TEST(RouteNotes, TheFoldCacheFollowsEveryChangeOfTheNotes) {
    QList<Note> notes{note(u"Café"_qs), note(u"Plan"_qs)};
    NoteMatchCache cache;
    auto expectBoth = [&](const QString& query, const QStringList& expected) {
        SCOPED_TRACE(query.toStdString());
        EXPECT_EQ(titles(RouteNotes::forRoute(LibraryRoute::all(), notes, query, cache)), expected);
        EXPECT_EQ(titles(RouteNotes::forRoute(LibraryRoute::all(), notes, query)), expected);
    };
    expectBoth(u"CAFE"_qs, {u"Café"_qs});
    // Typing on narrows the last matches; taking letters back widens them again.
    expectBoth(u"c"_qs, {u"Café"_qs});
    expectBoth(u"cr"_qs, {});
    expectBoth(u"c"_qs, {u"Café"_qs});
    expectBoth(u"a"_qs, {u"Café"_qs, u"Plan"_qs});
    expectBoth(u"creme"_qs, {});
    notes[1].body += u" crème"_qs;
    expectBoth(u"creme"_qs, {u"Plan"_qs});
    notes[0].transcript.append(NoteSegment{});
    notes[0].transcript.last().text = u"a needle"_qs;
    expectBoth(u"needle"_qs, {u"Café"_qs});
    notes[1].title[0] = u'X';  // same length, written in place
    expectBoth(u"xlan"_qs, {u"Xlan"_qs});
    expectBoth(u"plan"_qs, {u"Xlan"_qs});  // still in the body
    expectBoth(u"xlan\nplan"_qs, {u"Xlan"_qs});
    notes = QList<Note>{note(u"Reloaded"_qs)};  // a new list, as after reading the folder again
    notes[0].id = QUuid();
    expectBoth(u"cafe"_qs, {});
    expectBoth(u"reload"_qs, {u"Reloaded"_qs});
}

TEST(RouteNotes, GridCutsAtItsLimitAfterPuttingPinnedNotesFirst) {
    QList<Note> notes;
    for (int i = 0; i < 100; ++i) notes << note(u"other %1"_qs.arg(i), 0);
    for (int i = 0; i < 300; ++i) {
        Note n = note(u"pinned %1"_qs.arg(i), 1 + i * 3);  // the oldest is over two years old
        n.starred = true;
        notes << n;
    }
    const auto route = RouteNotes::forRoute(LibraryRoute::all(), notes, {});
    auto grid = RouteNotes::sections(route, LibraryLayout::grid, RouteNotes::gridStep, now);
    ASSERT_EQ(grid.days.size(), 1);
    EXPECT_EQ(grid.days[0].bucket, NoteDay::Bucket::pinned);
    EXPECT_EQ(grid.days[0].notes.size(), 200);
    EXPECT_EQ(grid.days[0].notes[0]->title, u"pinned 0"_qs);
    EXPECT_TRUE(grid.hasMore);

    // Grown by the sentinel: the rest of the pinned notes, then today's notes.
    grid = RouteNotes::sections(route, LibraryLayout::grid, 2 * RouteNotes::gridStep, now);
    EXPECT_EQ(grid.shown, 400);
    EXPECT_FALSE(grid.hasMore);
    EXPECT_EQ(grid.days.last().bucket, NoteDay::Bucket::today);

    const auto list = RouteNotes::sections(route, LibraryLayout::list, RouteNotes::gridStep, now);
    EXPECT_EQ(list.shown, 400);
    EXPECT_FALSE(list.hasMore);
}

TEST(RouteNotes, ThousandNotesGrowToTheEndInSteps) {
    QList<Note> notes;
    for (int i = 0; i < 1000; ++i) notes << note(u"n%1"_qs.arg(i), i % 40);
    const auto route = RouteNotes::forRoute(LibraryRoute::all(), notes, {});
    int limit = RouteNotes::gridStep, grown = 0;
    while (RouteNotes::sections(route, LibraryLayout::grid, limit, now).hasMore) limit += RouteNotes::gridStep, ++grown;
    EXPECT_EQ(grown, 4);
    EXPECT_EQ(limit, 1000);
}

// Berlin moves its clocks forward on 29 March 2026 at 02:00.
TEST(NoteDayGrouping, BucketsCountCalendarDaysInTheZone) {
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    auto local = [&](int month, int day, int h, int m) {
        return QDateTime(QDate(2026, month, day), QTime(h, m), berlin);
    };
    struct Case {
        const char* name;
        QDateTime created;
        QDateTime now;
        NoteDay::Bucket bucket;
    };
    const QList<Case> cases = {
        {"23:59 yesterday seen at 00:01", local(3, 14, 23, 59), local(3, 15, 0, 1), NoteDay::Bucket::yesterday},
        {"midnight today", local(3, 15, 0, 0), local(3, 15, 0, 1), NoteDay::Bucket::today},
        {"in the future", local(3, 20, 9, 0), local(3, 15, 0, 1), NoteDay::Bucket::today},
        {"6 days", local(3, 9, 12, 0), local(3, 15, 8, 0), NoteDay::Bucket::week},
        {"7 days", local(3, 8, 23, 59), local(3, 15, 8, 0), NoteDay::Bucket::month},
        {"30 days", local(2, 13, 0, 0), local(3, 15, 8, 0), NoteDay::Bucket::month},
        {"31 days", local(2, 12, 23, 59), local(3, 15, 8, 0), NoteDay::Bucket::earlier},
        // Less than 24 hours apart across the shorter day, yet a calendar day back.
        {"over the spring change", local(3, 29, 0, 10), local(3, 30, 0, 30), NoteDay::Bucket::yesterday},
        // Under 48 hours apart across the longer autumn day, yet two calendar days back.
        {"over the autumn change", local(10, 24, 23, 30), local(10, 26, 0, 10), NoteDay::Bucket::week},
        {"no date", QDateTime(), local(3, 15, 8, 0), NoteDay::Bucket::earlier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Note n = note(u"x"_qs);
        n.createdAt = c.created;
        const auto days = NoteDay::group({&n}, c.now, berlin);
        ASSERT_EQ(days.size(), 1);
        EXPECT_EQ(days[0].bucket, c.bucket);
    }
}

TEST(NoteDayGrouping, SectionsFollowBucketOrderAndKeepTheGivenOrder) {
    Note a = note(u"a"_qs, 40), b = note(u"b"_qs, 0), c = note(u"c"_qs, 400), d = note(u"d"_qs, 0);
    c.starred = true;
    const auto days = NoteDay::group({&a, &b, &c, &d}, now, QTimeZone::utc());
    ASSERT_EQ(days.size(), 3);
    EXPECT_EQ(days[0].bucket, NoteDay::Bucket::pinned);
    EXPECT_EQ(titles(days[0].notes), QStringList{u"c"_qs});
    EXPECT_EQ(titles(days[1].notes), (QStringList{u"b"_qs, u"d"_qs}));
    EXPECT_EQ(days[2].bucket, NoteDay::Bucket::earlier);
    EXPECT_TRUE(NoteDay::group({}, now).isEmpty());
    EXPECT_EQ(NoteDay::bucketFromRaw(6), std::nullopt);
    EXPECT_EQ(NoteDay::title(NoteDay::Bucket::week), u"This week"_qs);
}

TEST(NoteFacetRule, FirstMatchDecides) {
    auto browser = [](std::optional<QString> url, std::optional<QString> cardKind = std::nullopt) {
        NoteSource s;
        s.kind = NoteSourceKind::browser;
        s.url = url;
        if (cardKind) {
            LinkCard card;
            card.kind = *cardKind;
            s.link = card;
        }
        return s;
    };
    NoteSegment segment;
    segment.text = u"captions"_qs;
    struct Case {
        const char* name;
        std::function<void(Note&)> make;
        NoteFacet facet;
    };
    const QList<Case> cases = {
        {"meeting with everything",
         [&](Note& n) {
             n.kind = NoteKind::meeting;
             n.audioFileName = u"a.m4a"_qs;
             n.source = browser(u"https://x.org"_qs);
         },
         NoteFacet::meeting},
        {"empty audio name",
         [&](Note& n) {
             n.audioFileName = QString();
             n.source = browser(u"https://x.org"_qs);
         },
         NoteFacet::memo},
        {"transcript, no source", [&](Note& n) { n.transcript = {segment}; }, NoteFacet::memo},
        {"link-only body",
         [&](Note& n) {
             n.body = u"https://a.org\n\tWWW.b.org  "_qs;
             n.source = browser(u"https://a.org"_qs);
         },
         NoteFacet::bookmark},
        {"one plain word",
         [&](Note& n) {
             n.body = u"https://a.org look"_qs;
             n.source = browser(u"https://a.org"_qs);
         },
         NoteFacet::written},
        {"bare domain",
         [&](Note& n) {
             n.body = u"example.com"_qs;
             n.source = browser(u"https://a.org"_qs);
         },
         NoteFacet::written},
        {"captions of a video",
         [&](Note& n) {
             n.transcript = {segment};
             n.source = browser(u"https://y.be"_qs, u"youtube"_qs);
         },
         NoteFacet::bookmark},
        {"captions of a page",
         [&](Note& n) {
             n.transcript = {segment};
             n.source = browser(u"https://y.be"_qs, u"page"_qs);
         },
         NoteFacet::written},
        {"card without address", [&](Note& n) { n.source = browser(std::nullopt, u"page"_qs); }, NoteFacet::bookmark},
        {"neither address nor card", [&](Note& n) { n.source = browser(std::nullopt); }, NoteFacet::written},
        {"file capture with address",
         [&](Note& n) {
             NoteSource s = browser(u"https://a.org"_qs);
             s.kind = NoteSourceKind::file;
             n.source = s;
         },
         NoteFacet::written},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Note n = note(u"t"_qs);
        n.body.clear();
        c.make(n);
        EXPECT_EQ(facetOf(n), c.facet);
    }
    EXPECT_EQ(noteFacetFromString(u"Meeting"_qs), std::nullopt);
    EXPECT_EQ(noteFacetFromString(QString()), std::nullopt);

    Note typed = note(u"t"_qs);
    EXPECT_EQ(kindLabel(typed), (NoteKindLabel{u"Note"_qs, u"text.alignleft"_qs}));
    typed.source = browser(u"https://a.org"_qs);
    EXPECT_EQ(kindLabel(typed), (NoteKindLabel{u"Link"_qs, u"link"_qs}));
}

}  // namespace
}  // namespace corvella
