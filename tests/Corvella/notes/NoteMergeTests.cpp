#include "Corvella/notes/Note.h"
#include "Corvella/notes/RecordCoders.h"
#include "Corvella/notes/SpaceListMerge.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;

namespace {

QDateTime at(const char* hhmm) {
    return *RecordCoders::decodeDate(QStringLiteral("2026-03-01T%1:00Z").arg(QString::fromLatin1(hhmm)));
}

Note version(const char* time, const QString& body) {
    static const QUuid id = QUuid::createUuid();
    Note n;
    n.id = id;
    n.title = QStringLiteral("t");
    n.body = body;
    n.createdAt = at("09:00");
    n.updatedAt = at(time);
    return n;
}

Highlight highlight(const QUuid& id, const QString& comment) {
    return Highlight{id, QStringLiteral("q"), comment, 0, at("09:00")};
}

struct ToySpace {
    QUuid id;
    QString name;
    QDateTime updatedAt;
    bool operator==(const ToySpace&) const = default;
};

}  // namespace

TEST(NoteMerge, NewerBaseAndTies) {
    EXPECT_EQ(Note::merge(version("10:00", "first"), version("10:05", "second")).body, QString("second"));
    EXPECT_EQ(Note::merge(version("10:00", "first"), version("10:05", "second")).updatedAt, at("10:05"));
    EXPECT_EQ(Note::merge(version("10:00", "first"), version("10:00", "second")).body, QString("first"));
    EXPECT_EQ(Note::merge(version("10:05", "first"), version("10:00", "second")).updatedAt, at("10:05"));
}

TEST(NoteMerge, FieldRules) {
    Note older = version("10:00", "old"), newer = version("10:05", "new");
    older.starred = true;
    older.audioFileName = QStringLiteral("audio.m4a");
    older.deletedAt = at("10:00");
    Note merged = Note::merge(newer, older);
    EXPECT_TRUE(merged.starred);
    EXPECT_EQ(merged.audioFileName, QString("audio.m4a"));
    EXPECT_FALSE(merged.deletedAt) << "the newer version was restored from the Trash";

    newer.deletedAt = at("10:05");
    older.deletedAt.reset();
    EXPECT_TRUE(Note::merge(older, newer).deletedAt);

    const QUuid h1 = QUuid::createUuid(), h2 = QUuid::createUuid(), h3 = QUuid::createUuid();
    newer.highlights = {highlight(h1, "one"), highlight(h2, "base")};
    older.highlights = {highlight(h2, "other"), highlight(h3, "three"), highlight(h3, "dup")};
    merged = Note::merge(older, newer);
    ASSERT_EQ(merged.highlights.size(), 3);
    EXPECT_EQ(merged.highlights[0].id, h1);
    EXPECT_EQ(*merged.highlights[1].comment, QString("base"));
    EXPECT_EQ(*merged.highlights[2].comment, QString("three"));

    NoteExchange e1{QUuid::createUuid(), "q1", "a", at("09:00"), {}},
        e2{QUuid::createUuid(), "q2", "a", at("09:00"), {}};
    newer.exchanges = {e1};
    older.exchanges = {e2, e1};
    merged = Note::merge(newer, older);
    ASSERT_EQ(merged.exchanges.size(), 2);
    EXPECT_EQ(merged.exchanges[1], e2);
}

// A sync tool's conflict copy meets the file's version three ways only against a version known to be where
// both grew from: one the library holds that is neither of them, and that neither side took words out of
// (it may have come from another writer here after the copy was made). Else, and where both changed the
// same words, the file keeps its text and the copy's stands beside it, whichever is newer.
TEST(NoteMerge, ConflictCopyMeetsTheFileThreeWays) {
    const QString base = QStringLiteral("one\n\ntwo\n\nthree");
    const QString front = QStringLiteral("one, from the desk\n\ntwo\n\nthree");
    const QString back = QStringLiteral("one\n\ntwo\n\nthree, from the laptop");
    const QString both = QStringLiteral("one, from the desk\n\ntwo\n\nthree, from the laptop");
    const QString clash = QStringLiteral("one, from the tablet\n\ntwo\n\nthree");
    struct Case {
        const char* name;
        std::optional<QString> held;
        QString file, copy, body;
        std::optional<QString> beside;
    };
    const Case cases[] = {
        {"ancestor held: both edits", base, front, back, both, std::nullopt},
        {"the same on both sides", std::nullopt, front, front, front, std::nullopt},
        {"same words changed apart", base, front, clash, front, clash},
        {"nothing held", std::nullopt, front, back, front, back},
        {"held is the file's version", front, front, back, front, back},
        {"held is the copy's version", back, front, back, front, back},
        // Held from another writer here ("by hand"), the copy from before it: merged against it, the copy
        // would seem to replace "by hand" and those words would be in no note.
        {"held grew past where the copy did", u"one\n\ntwo\n\nthree, by hand"_qs,
         u"one, from the desk\n\ntwo\n\nthree, by hand"_qs, back, u"one, from the desk\n\ntwo\n\nthree, by hand"_qs,
         back},
        {"held grew past where the file did", u"one\n\ntwo, by hand\n\nthree"_qs, front,
         u"one\n\ntwo, by hand\n\nthree, from the laptop"_qs, front,
         u"one\n\ntwo, by hand\n\nthree, from the laptop"_qs},
        {"words added before a paragraph's first", base, u"Now one\n\ntwo\n\nthree"_qs, back,
         u"Now one\n\ntwo\n\nthree, from the laptop"_qs, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The copy is the newer: no time decides.
        const Note file = version("10:00", c.file);
        const Note copy = version("10:05", c.copy);
        const std::optional<Note> held = c.held ? std::optional(version("09:30", *c.held)) : std::nullopt;
        const Note::ConflictMet met = Note::meetConflictCopy(file, copy, held);
        EXPECT_EQ(met.note.body, c.body);
        EXPECT_EQ(met.note.id, file.id);
        EXPECT_EQ(met.beside.has_value(), c.beside.has_value());
        if (met.beside && c.beside) {
            EXPECT_EQ(met.beside->body, *c.beside);
            EXPECT_NE(met.beside->id, file.id);
            EXPECT_EQ(Note::meetConflictCopy(file, copy, held).beside->id, met.beside->id) << "met again, the same";
        }
    }
}

// The note beside says truthfully whose text it holds: the user's typing, or a version of the note that may
// have been written on any computer, this one included.
TEST(NoteMerge, TheNoteBesideSaysWhoseTextItHolds) {
    Note note = version("10:00", QStringLiteral("one, from the desk"));
    note.title = QStringLiteral("Plan");
    const auto copyTitled = [](const QString& title) {
        Note copy = version("10:05", QStringLiteral("one, from the laptop"));
        copy.title = title;
        return copy;
    };
    struct Case {
        const char* name;
        Note beside;
        QString title, body;
    };
    const Case cases[] = {
        {"typing", typingBeside(note, QStringLiteral("Plan B "), QStringLiteral("typed")), "Plan B (your typing)",
         "typed"},
        {"typing with its title cleared", typingBeside(note, QStringLiteral(" "), QStringLiteral("typed")),
         "Plan (your typing)", "typed"},
        {"typing with comments", typingBeside(note, QString(), QStringLiteral("typed"), {QStringLiteral(" why "), {}}),
         "Plan (your typing)", "typed\n\nwhy"},
        {"a sync tool's conflict version",
         *Note::meetConflictCopy(note, copyTitled(QStringLiteral("Plan")), std::nullopt).beside,
         "Plan (other version)", "one, from the laptop"},
        {"a conflict version renamed too",
         *Note::meetConflictCopy(note, copyTitled(QStringLiteral("Plans")), std::nullopt).beside,
         "Plans (other version)", "one, from the laptop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.beside.title, c.title);
        EXPECT_EQ(c.beside.body, c.body);
        EXPECT_NE(c.beside.id, note.id);
    }
}

// A highlight's comment is a part of the note as its title and body are: met three ways, and where both
// sides changed the same words the note keeps the file's and the other goes into the note beside it.
TEST(NoteMerge, AHighlightsCommentMeetsThreeWays) {
    const QUuid h = QUuid::createUuid();
    const auto with = [&h](const char* time, const QString& comment) {
        Note n = version(time, QStringLiteral("body"));
        n.highlights = {highlight(h, comment)};
        return n;
    };
    struct Case {
        const char* name;
        QString ancestor, mine, theirs, kept;
        std::optional<QString> beside;
    };
    const Case cases[] = {
        {"typed here only", "", "mine", "", "mine", std::nullopt},
        {"changed elsewhere only", "old", "old", "theirs", "theirs", std::nullopt},
        {"changed apart", "one\n\ntwo", "one, mine\n\ntwo", "one\n\ntwo, theirs", "one, mine\n\ntwo, theirs",
         std::nullopt},
        {"the same words changed", "", "mine", "theirs", "theirs", "mine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Note::ConflictMet met = Note::meet(with("09:30", c.ancestor), with("10:05", c.mine), with("10:00", c.theirs));
        ASSERT_EQ(met.note.highlights.size(), 1);
        EXPECT_EQ(met.note.highlights[0].comment.value_or(QString()), c.kept);
        EXPECT_EQ(met.note.body, QStringLiteral("body"));
        EXPECT_EQ(met.beside.has_value(), c.beside.has_value());
        if (met.beside && c.beside) EXPECT_EQ(met.beside->body, *c.beside);
    }
    // A sync tool's copy holding a comment typed here meets another computer's edit of the body: neither
    // the body nor the comment is lost from view.
    Note held = with("09:30", "");
    Note file = with("10:00", "");
    file.body = QStringLiteral("body, from the laptop");
    const Note copy = with("10:05", "typed here");
    const Note::ConflictMet met = Note::meetConflictCopy(file, copy, held);
    EXPECT_EQ(met.note.body, file.body);
    ASSERT_TRUE(met.beside);
    EXPECT_TRUE(met.beside->body.contains(u"typed here"_qs)) << met.beside->body.toStdString();
}

TEST(NoteMerge, SourceAttachmentNames) {
    Note base = version("10:05", "b"), other = version("10:00", "o");
    NoteSource s;
    s.kind = NoteSourceKind::image;
    s.capturedAt = at("09:00");
    s.attachmentNames = {"a", "b", "a"};
    other.source = s;
    Note merged = Note::merge(base, other);
    ASSERT_TRUE(merged.source);
    EXPECT_EQ(merged.source->kind, NoteSourceKind::image);
    EXPECT_EQ(merged.source->attachmentNames, (QStringList{"a", "b"}));

    NoteSource mine = s;
    mine.kind = NoteSourceKind::file;
    mine.attachmentNames = {"c", "a"};
    base.source = mine;
    merged = Note::merge(base, other);
    EXPECT_EQ(merged.source->kind, NoteSourceKind::file);
    EXPECT_EQ(merged.source->attachmentNames, (QStringList{"c", "a", "b"}));

    EXPECT_FALSE(Note::merge(version("10:00", "x"), version("10:01", "y")).source);
}

TEST(SpaceMerge, ListRules) {
    const QUuid s1 = QUuid::createUuid(), s2 = QUuid::createUuid(), s3 = QUuid::createUuid();
    const QList<ToySpace> held{{s1, "held S1", at("10:00")}, {s2, "S2", at("10:00")}};
    const QList<ToySpace> other{{s1, "other S1", at("10:05")}, {s3, "S3", at("09:00")}};
    auto merged = mergeSpaceLists(held, other);
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged[0].name, QString("other S1"));
    EXPECT_EQ(merged[1].id, s2);
    EXPECT_EQ(merged[2].id, s3);

    QList<ToySpace> tie = held;
    tie[0].updatedAt = at("10:05");
    EXPECT_EQ(mergeSpaceLists(tie, other)[0].name, QString("held S1"));
    EXPECT_EQ(mergeSpaceLists(held, {}), held);
    EXPECT_EQ(mergeSpaceLists({}, other), other);
    // A repeated id in the other list is added once.
    EXPECT_EQ(mergeSpaceLists(QList<ToySpace>{}, QList<ToySpace>{other[1], other[1]}).size(), 1);
}
