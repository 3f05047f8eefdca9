#include "Corvella/searchpanel/NoteSearchModel.h"
#include "Corvella/searchpanel/NoteSearchResults.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;

namespace {

QDateTime at(int minutes) {
    return QDateTime(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC).addSecs(minutes * 60);
}

Note note(const QString& title, const QString& body, int created, int updated = -1) {
    Note n;
    n.title = title;
    n.body = body;
    n.createdAt = at(created);
    n.updatedAt = at(updated < 0 ? created : updated);
    return n;
}

QStringList titles(const QList<Note>& notes) {
    QStringList out;
    for (const Note& n : notes) out.append(n.title);
    return out;
}

}  // namespace

TEST(SearchResultsTest, RanksByTitlePositionThenNewestCreated) {
    const QList<Note> notes = {
        note(QStringLiteral("Weekly plan"), QString(), 5),
        note(QStringLiteral("Groceries"), QStringLiteral("Plan the dinner"), 9),
        note(QStringLiteral("Plan for Monday"), QString(), 1),
        note(QStringLiteral("Old"), QStringLiteral("nothing here"), 0, 100),  // updated a minute ago
        note(QStringLiteral("Planète"), QString(), 3),
        note(QStringLiteral("Another weekly PLAN"), QString(), 7),
    };
    const struct {
        QString query;
        QStringList expected;
    } cases[] = {
        {QStringLiteral("plan"), {"Planète", "Plan for Monday", "Another weekly PLAN", "Weekly plan", "Groceries"}},
        {QStringLiteral("  plan \n"),
         {"Planète", "Plan for Monday", "Another weekly PLAN", "Weekly plan", "Groceries"}},
        {QStringLiteral("PLANE"), {"Planète"}},
        {QString(), {"Old", "Groceries", "Another weekly PLAN", "Weekly plan", "Planète", "Plan for Monday"}},
        {QStringLiteral(" \n "),
         {"Old", "Groceries", "Another weekly PLAN", "Weekly plan", "Planète", "Plan for Monday"}},
        {QStringLiteral("zebra"), {}},
    };
    NoteMatchCache cache;
    cache.update(notes);
    for (const auto& c : cases) {
        EXPECT_EQ(titles(searchResults(c.query, notes)), c.expected) << c.query.toStdString();
        EXPECT_EQ(titles(searchResults(c.query, notes, cache)), c.expected) << c.query.toStdString();
    }
}

TEST(SearchResultsTest, KeepsFortyAndTheCacheFollowsEdits) {
    QList<Note> notes;
    for (int i = 0; i < 41; ++i) notes.append(note(QStringLiteral("Match %1").arg(i), QString(), i));
    EXPECT_EQ(searchResults(QStringLiteral("match"), notes).size(), 40);
    EXPECT_EQ(searchResults(QStringLiteral("match"), notes).first().title, QStringLiteral("Match 40"));
    EXPECT_EQ(searchResults(QString(), notes).size(), 40);

    NoteMatchCache cache;
    cache.update(notes);
    notes[3].body += QStringLiteral(" crème brûlée");
    notes[4].transcript.append(NoteSegment{});
    notes[4].transcript.last().text = QStringLiteral("Creme");
    cache.update(notes);
    EXPECT_EQ(titles(searchResults(QStringLiteral("creme"), notes, cache)), (QStringList{"Match 4", "Match 3"}));
    EXPECT_EQ(titles(searchResults(QStringLiteral("creme"), notes)), (QStringList{"Match 4", "Match 3"}));
}

TEST(SearchResultsTest, KeystrokesThroughTheCacheGiveWhatAFullScanGives) {
    QList<Note> notes = {
        note(QStringLiteral("Crème brûlée"), QString(), 1),
        note(QStringLiteral("Dessert"), QStringLiteral("a creme\nbrulee"), 2),
        note(QStringLiteral("Call"), QString(), 3),
        note(QStringLiteral("Quote"), QString(), 4),
        note(QStringLiteral("Summary"), QString(), 5),
        note(QStringLiteral("Plain"), QStringLiteral("nothing sweet"), 6),
    };
    notes[2].transcript.append(NoteSegment{});
    notes[2].transcript.last().text = QStringLiteral("We said CREME twice");
    notes[3].highlights.append(Highlight{QUuid::createUuid(), "quote", QStringLiteral("crémeux"), 0, {}});
    notes[4].summary = NoteSummary{std::nullopt, QStringLiteral("Crème anglaise"), {}, {}, at(0), std::nullopt};
    NoteMatchCache cache;
    cache.update(notes);
    // Typing on, deleting, a line break (sought in the whole text), and typing on after it.
    const QStringList typed = {"c",   "cr",       "crè",   "crem",     "creme", "creme ", "creme b", "creme",
                               "cre", "creme\nb", "creme", "creme\nb", "x",     "",       "  ",      "crémeu"};
    for (const QString& q : typed)
        EXPECT_EQ(titles(searchResults(q, notes, cache)), titles(searchResults(q, notes))) << q.toStdString();

    // An edit between two keystrokes is seen by the next one, narrower or not.
    EXPECT_EQ(titles(searchResults(QStringLiteral("sweet"), notes, cache)), (QStringList{"Plain"}));
    notes[1].body = QStringLiteral("sweet things");
    cache.update(notes);
    EXPECT_EQ(titles(searchResults(QStringLiteral("sweet "), notes, cache)), (QStringList{"Plain", "Dessert"}));
    EXPECT_EQ(titles(searchResults(QStringLiteral("sweet t"), notes, cache)), (QStringList{"Dessert"}));
}

TEST(SearchSnippetTest, ExcerptAroundTheFirstMatchOrTheSummaryOrFirstLine) {
    const QString long60 = QString(u'x').repeated(60);
    Note plain = note(QStringLiteral("Title"), long60 + QStringLiteral(" needle ") + QString(u'y').repeated(100), 0);
    Note early = note(QStringLiteral("Title"), QStringLiteral("The needle is early.\nSecond line"), 0);
    Note combining = note(QStringLiteral("Title"), QStringLiteral("e\u0301").repeated(50) + QStringLiteral(" Café"), 0);
    Note summarised = note(QStringLiteral("Needle notes"), QStringLiteral("First line\nSecond"), 0);
    summarised.summary = NoteSummary{std::nullopt, QStringLiteral("The overview."), {}, {}, at(0), std::nullopt};
    Note emptyOverview = note(QStringLiteral("Needle"), QStringLiteral("Body"), 0);
    emptyOverview.summary = NoteSummary{std::nullopt, QString(), {}, {}, at(0), std::nullopt};
    const struct {
        const char* name;
        Note note;
        QString query;
        QString expected;
    } cases[] = {
        {"cut both sides", plain, QStringLiteral("needle"),
         QStringLiteral("…") + QString(u'x').repeated(39) + QStringLiteral(" needle ") + QString(u'y').repeated(79)},
        {"match in the first 40 characters", early, QStringLiteral(" NEEDLE "),
         QStringLiteral("The needle is early. Second line")},
        {"grapheme offsets", combining, QStringLiteral("cafe"),
         QStringLiteral("…") + QStringLiteral("e\u0301").repeated(39) + QStringLiteral(" Café")},
        {"title holds the query", summarised, QStringLiteral("needle"), QStringLiteral("The overview.")},
        {"empty query, first line", early, QString(), QStringLiteral("The needle is early.")},
        {"no match", early, QStringLiteral("zebra"), QStringLiteral("The needle is early.")},
        {"empty overview", emptyOverview, QStringLiteral("needle"), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(searchSnippet(c.note, c.query), c.expected) << c.name;
}

TEST(NoteSymbolTest, FollowsKindSourceAndAttachments) {
    Note memo = note(QStringLiteral("a"), QString(), 0);
    Note meeting = memo;
    meeting.kind = NoteKind::meeting;
    Note browser = memo;
    browser.source = NoteSource{};
    browser.source->kind = NoteSourceKind::browser;
    Note browserWithAudio = browser;
    browserWithAudio.audioFileName = QStringLiteral("a.m4a");
    Note photo = browser;
    photo.source->attachmentNames = {QStringLiteral("shot.png"), QStringLiteral("x.pdf")};
    Note document = browser;
    document.source->attachmentNames = {QStringLiteral("x.pdf")};
    const std::pair<Note, const char*> cases[] = {{memo, "mic"},     {meeting, "person.2.wave.2"},
                                                  {browser, "link"}, {browserWithAudio, "mic"},
                                                  {photo, "photo"},  {document, "doc"}};
    for (const auto& [n, symbol] : cases) EXPECT_EQ(noteSymbolName(n), QString::fromLatin1(symbol)) << symbol;
}

TEST(NoteSearchModelTest, SelectionClampsAndResetsOnEveryQuery) {
    NoteSearchModel model;
    QList<Note> notes;
    for (int i = 0; i < 3; ++i) notes.append(note(QStringLiteral("Note %1").arg(i), QString(), i));
    model.load(notes, {});
    EXPECT_EQ(model.focusRequest(), 1);
    EXPECT_EQ(model.count(), 3);
    model.moveSelection(-1);
    EXPECT_EQ(model.selection(), 0);
    model.moveSelection(5);
    EXPECT_EQ(model.selection(), 2);
    model.setQuery(QString());  // the same text still refreshes and resets
    EXPECT_EQ(model.selection(), 0);
    model.setQuery(QStringLiteral("note 1"));
    EXPECT_EQ(model.count(), 1);
    model.setQuery(QStringLiteral("zebra"));
    EXPECT_FALSE(model.selectedNote());
    model.moveSelection(1);
    EXPECT_EQ(model.selection(), 0);
    model.load(notes, {});
    EXPECT_EQ(model.query(), QString());
    EXPECT_EQ(model.focusRequest(), 2);
}

// Notes that land under an open panel (the library's first read) are searched with what the user has
// typed so far; the field is not asked to take focus again.
TEST(NoteSearchModelTest, NotesArrivingKeepTheQuery) {
    NoteSearchModel model;
    model.load({}, {});
    model.setQuery(QStringLiteral("walrus"));
    EXPECT_EQ(model.count(), 0);
    model.replaceNotes({note(QStringLiteral("Walrus counts"), QString(), 0), note(QStringLiteral("Other"), QString(), 1)},
                       {});
    EXPECT_EQ(model.query(), QStringLiteral("walrus"));
    EXPECT_EQ(model.count(), 1);
    EXPECT_EQ(model.focusRequest(), 1);
}

// Opening the panel over a long library never folds its notes on the main thread: the recent notes
// show at once, a query typed before the folds are ready is answered when they come, and later
// keystrokes and a few arriving notes are answered in place.
TEST(NoteSearchModelTest, ALongLibraryIsFoldedOffTheOpening) {
    QList<Note> notes;
    for (int i = 0; i < 30; ++i)
        notes.append(note(QStringLiteral("note %1").arg(i),
                          (i == 7 ? QStringLiteral("A walrus. ") : QStringLiteral("Plain words. ")).repeated(1000), i));
    NoteSearchModel model;
    model.load(notes, {});
    EXPECT_EQ(model.count(), 30);
    model.setQuery(QStringLiteral("walrus"));
    EXPECT_EQ(model.count(), 30) << "the opening folded every note before showing the panel";
    ASSERT_TRUE(testsupport::spinUntil([&] { return model.count() == 1; }));
    EXPECT_EQ(model.results().first().title, QStringLiteral("note 7"));
    model.setQuery(QStringLiteral("walru"));
    EXPECT_EQ(model.count(), 1);
    notes.append(note(QStringLiteral("late"), QStringLiteral("Another walrus."), 40));
    model.replaceNotes(notes, {});
    EXPECT_EQ(model.count(), 2);
}
