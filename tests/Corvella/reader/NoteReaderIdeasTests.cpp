#include "Corvella/ideas/IdeasLibrary.h"
#include "tests/Corvella/reader/ReaderFixture.h"

#include <QSignalSpy>

namespace corvella::testing {
namespace {

// The reader with an ideas library over the reader's own notes.
class ReaderIdeas : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        ideas = std::make_unique<IdeasLibrary>(
            NotesLocation::local, IdeaStore::at(root, false), [this] { return library->notes(); },
            IdeasLibrary::Environment{&clock, &prefs});
        NoteReaderServices::standard().ideas = ideas.get();
    }
    void TearDown() override {
        testsupport::await(ideas->drain());
        ideas.reset();
        ReaderTest::TearDown();
    }
    Idea citing(const QString& sentence, const QList<QUuid>& notes) {
        Idea idea;
        idea.id = QUuid::createUuid();
        idea.sentence = sentence;
        for (const QUuid& n : notes) idea.sources.append({n, u"t"_qs, clock.now(), u"a quote from it"_qs});
        idea.createdAt = idea.updatedAt = clock.now();
        ideas->saveIdea(idea, false);
        return idea;
    }
    static QStringList values(const QVariantList& rows, const QString& key) {
        QStringList out;
        for (const QVariant& row : rows) out << row.toMap().value(key).toString();
        return out;
    }
    std::unique_ptr<IdeasLibrary> ideas;
};

TEST_F(ReaderIdeas, RowsCountOtherLiveNotesAndShowTheTitleOverTheSentence) {
    const Note open = add(written(u"Open"_qs, u"body"_qs));
    QList<QUuid> others;
    for (int i = 0; i < 3; ++i) others << add(written(u"Other %1"_qs.arg(i), u"body"_qs)).id;
    auto r = reader(open.id);
    QSignalSpy changed(r.get(), &NoteReaderModel::changed);
    EXPECT_TRUE(r->ideaRows().isEmpty());
    EXPECT_TRUE(r->relatedNotes().isEmpty());

    citing(u"Only here"_qs, {open.id});
    EXPECT_FALSE(changed.isEmpty());  // the section follows the ideas library
    Idea titled = citing(u"With one gone"_qs, {open.id, others[0], QUuid::createUuid()});
    titled.title = u"A title"_qs;
    ideas->saveIdea(titled, false);
    citing(u"Shared widely"_qs, {open.id, others[0], others[1], others[2]});
    citing(u"Not about this note"_qs, {others[1], others[2]});

    const QVariantList rows = r->ideaRows();
    EXPECT_EQ(values(rows, u"text"_qs), (QStringList{u"Shared widely"_qs, u"A title"_qs, u"Only here"_qs}));
    EXPECT_EQ(values(rows, u"sentence"_qs)[1], u"With one gone"_qs);
    EXPECT_EQ(values(rows, u"others"_qs), (QStringList{u"3 other notes"_qs, u"1 other note"_qs, u"only this note"_qs}));
}

TEST_F(ReaderIdeas, RelatedNotesAreTheFiveSharingMostThenNewest) {
    const Note open = add(written(u"Open"_qs, u"body"_qs));
    const int shared[] = {3, 3, 2, 2, 1, 1, 1};
    QList<Note> related;
    for (int i = 0; i < 7; ++i) {
        Note n = written(i == 6 ? QString() : u"Note %1"_qs.arg(i), u"body"_qs);
        n.createdAt = clock.now().addDays(i);
        // Saving names an untitled note; only another writer leaves the title empty.
        if (i == 6)
            put(n);
        else
            n = add(n);
        related << n;
        for (int k = 0; k < shared[i]; ++k) citing(u"idea %1.%2"_qs.arg(i).arg(k), {open.id, n.id});
    }
    drain();
    this->open();
    auto r = reader(open.id);
    const QVariantList notes = r->relatedNotes();
    EXPECT_EQ(values(notes, u"label"_qs),
              (QStringList{u"Note 1"_qs, u"Note 0"_qs, u"Note 3"_qs, u"Note 2"_qs, u"Untitled note"_qs}));
    EXPECT_EQ(values(notes, u"help"_qs)[0], u"Open Note 1"_qs);
    EXPECT_EQ(values(notes, u"help"_qs)[4], u"Open "_qs);

    QSignalSpy chosen(r.get(), &NoteReaderModel::relatedNoteChosen);
    r->openRelatedNote(values(notes, u"id"_qs)[0]);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(QUuid::fromString(chosen[0][0].toString()), related[1].id);
}

TEST_F(ReaderIdeas, APassageBecomesAnIdeaOnceAndOpens) {
    Note note = written(u"Retro"_qs, u"Small teams ship faster."_qs);
    note.addHighlight(u"Small teams ship faster."_qs, 0, u"Keep teams small"_qs);
    // Too long for a sentence, and no comment to fall back on.
    const QString rambling = u"word "_qs.repeated(60);
    note.body += rambling;
    note.addHighlight(rambling, 24);
    note = add(note);
    auto r = reader(note.id);
    QSignalSpy chosen(r.get(), &NoteReaderModel::ideaChosen);
    const QString highlightID = r->highlights()[0].toMap().value(u"id"_qs).toString();

    r->makeIdea(highlightID);
    ASSERT_EQ(chosen.size(), 1);
    ASSERT_EQ(ideas->ideas().size(), 1);
    const Idea idea = ideas->ideas()[0];
    EXPECT_EQ(idea.sentence, u"Small teams ship faster."_qs);
    EXPECT_EQ(QUuid::fromString(chosen[0][0].toString()), idea.id);
    r->makeIdea(highlightID);
    EXPECT_EQ(ideas->ideas().size(), 1);
    EXPECT_EQ(chosen.size(), 2);
    r->makeIdea(QUuid::createUuid().toString());
    r->makeIdea(r->highlights()[1].toMap().value(u"id"_qs).toString());
    EXPECT_EQ(chosen.size(), 2);
    EXPECT_EQ(ideas->ideas().size(), 1);

    NoteReaderServices::standard().ideas = nullptr;
    auto without = reader(note.id);
    EXPECT_FALSE(without->canMakeIdeas());
    without->makeIdea(highlightID);
    EXPECT_EQ(ideas->ideas().size(), 1);
}

TEST_F(ReaderIdeas, AStoredSummaryIsReadForIdeas) {
    const Note note = add(written(u"Plan"_qs, u"some words to summarise"_qs));
    QList<QUuid> read;
    NoteReaderServices::standard().readIdeas = [&read](const QUuid& id) { read << id; };
    NoteReaderServices::standard().summarise = [](Note,
                                                  QList<Space>) -> QCoro::Task<std::expected<NoteSummary, QString>> {
        NoteSummary s;
        s.overview = u"The plan."_qs;
        co_return s;
    };
    auto r = reader(note.id);
    r->summarise();
    EXPECT_TRUE(testsupport::spinUntil([&] { return !read.isEmpty(); }));
    EXPECT_EQ(read, QList<QUuid>{note.id});
}

}  // namespace
}  // namespace corvella::testing
