#include "Corvella/library/NotesLibrary.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;

namespace {

const QDateTime base(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);

Note note(const char* title, qint64 createdSecs, std::optional<qint64> deletedSecs = std::nullopt) {
    Note n;
    n.title = QString::fromUtf8(title);
    n.createdAt = base.addSecs(createdSecs);
    n.updatedAt = n.createdAt;
    if (deletedSecs) n.deletedAt = base.addSecs(*deletedSecs);
    return n;
}

QStringList titles(const QList<Note>& notes) {
    QStringList out;
    for (const Note& n : notes) out << n.title;
    return out;
}

Space space(const char* name, qint64 order, QUuid id = QUuid::createUuid()) {
    Space s;
    s.id = id;
    s.name = QString::fromUtf8(name);
    s.sortOrder = order;
    s.createdAt = s.updatedAt = base;
    return s;
}

QStringList names(const QList<Space>& spaces) {
    QStringList out;
    for (const Space& s : spaces) out << s.name;
    return out;
}

}  // namespace

TEST(NoteOrdering, CreationOrderIsNewestFirstAndStable) {
    QList<Note> notes{note("old", 0), note("tieA", 60), note("new", 120), note("tieB", 60)};
    NotesLibrary::sortByCreation(notes);
    EXPECT_EQ(titles(notes), (QStringList{u"new"_qs, u"tieA"_qs, u"tieB"_qs, u"old"_qs}));
}

// A note saved into the list goes where prepending it and sorting again would put it: before the notes made
// at the same moment, and a list someone left out of order is still sorted.
TEST(NoteOrdering, AnInsertedNoteGoesWhereASortAfterPrependingPutsIt) {
    const QList<Note> sorted{note("c", 120), note("b1", 60), note("b2", 60), note("a", 0)};
    const QList<Note> unsorted{note("a", 0), note("c", 120), note("b1", 60)};
    struct Case {
        const char* name;
        QList<Note> list;
        qint64 createdSecs;
    };
    for (const Case& c : {Case{"newest", sorted, 180}, Case{"oldest", sorted, -60}, Case{"tied", sorted, 60},
                          Case{"between", sorted, 90}, Case{"into none", {}, 0}, Case{"unsorted", unsorted, 60}}) {
        QList<Note> expected = c.list;
        expected.prepend(note("new", c.createdSecs));
        NotesLibrary::sortByCreation(expected);
        QList<Note> inserted = c.list;
        NotesLibrary::insertByCreation(inserted, note("new", c.createdSecs));
        EXPECT_EQ(titles(inserted), titles(expected)) << c.name;
    }
}

TEST(NoteOrdering, TrashOrderPutsNotesWithoutDeletionLast) {
    QList<Note> notes{note("none", 0), note("early", 0, 10), note("late", 0, 50), note("sameA", 9, 30),
                      note("sameB", 1, 30)};
    NotesLibrary::sortByTrashDate(notes);
    EXPECT_EQ(titles(notes), (QStringList{u"late"_qs, u"sameA"_qs, u"sameB"_qs, u"early"_qs, u"none"_qs}));
}

TEST(NoteOrdering, DaysLeftInTrash) {
    const QDateTime now = base.addDays(60);
    const qint64 day = 86'400;
    struct Case {
        const char* what;
        std::optional<qint64> deletedSecondsAgo;
        int days;
    };
    const Case cases[] = {
        {"no deletion date", std::nullopt, 0},
        {"a second ago", 1, 30},
        {"12 hours ago", day / 2, 30},
        {"exactly 29 days ago", 29 * day, 1},
        {"29 days and a second ago", 29 * day + 1, 1},
        {"exactly 30 days ago", 30 * day, 0},
        {"45 days ago", 45 * day, 0},
        {"a day in the future", -day, 31},
    };
    for (const Case& c : cases) {
        Note n = note("n", 0);
        if (c.deletedSecondsAgo) n.deletedAt = now.addSecs(-*c.deletedSecondsAgo);
        EXPECT_EQ(NotesLibrary::daysLeftInTrash(n, now), c.days) << c.what;
    }
}

TEST(NoteOrdering, MergedSpacesForAMove) {
    const QUuid both = QUuid::createUuid();
    Space mine = space("mine", 0, both);
    Space theirs = space("theirs", 5, both);
    struct Case {
        const char* what;
        QList<Space> current, incoming;
        QStringList expected;
    };
    const Case cases[] = {
        {"same id keeps the destination's copy", {mine}, {theirs}, {u"theirs"_qs}},
        {"empty incoming gives current in space order", {space("b", 2), space("a", 1)}, {}, {u"a"_qs, u"b"_qs}},
        {"empty current gives incoming unchanged", {}, {space("x", 0), space("y", 3)}, {u"x"_qs, u"y"_qs}},
        {"equal sortOrder: destination first", {space("carried", 1)}, {space("dest", 1)}, {u"dest"_qs, u"carried"_qs}},
        {"carried spaces interleave by sortOrder",
         {space("c0", 0), space("c2", 2)},
         {space("d1", 1), space("d3", 3)},
         {u"c0"_qs, u"d1"_qs, u"c2"_qs, u"d3"_qs}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(NotesLibrary::mergedSpaces(c.current, c.incoming)), c.expected) << c.what;
}
