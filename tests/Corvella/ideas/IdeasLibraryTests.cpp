#include "Corvella/ideas/IdeaText.h"
#include "IdeasFixture.h"

using namespace corvella;
using namespace corvella::testing;

TEST_F(IdeasTest, LoadsSavesAndDeletesIdeaFiles) {
    const Idea stored = makeIdea(u"Stored"_qs);
    put(localRoot(), stored);
    putFile(ideaFile(localRoot(), QUuid::createUuid()), "{\"sentence\": 3}");
    // A copy under another idea's name would be saved over that idea's file.
    Idea copied = makeIdea(u"Copied"_qs);
    putFile(ideaFile(localRoot(), QUuid::createUuid()), RecordCoders::encode(toJson(copied)));
    open();
    EXPECT_EQ(sentences(library->ideas()), QStringList{u"Stored"_qs});

    clock.advance(std::chrono::minutes(5));
    Idea changed = stored;
    changed.title = u"Now titled"_qs;
    library->saveIdea(changed, true);
    const Idea added = makeIdea(u"Added"_qs);
    library->saveIdea(added, false);
    drain();
    EXPECT_EQ(onDisk(localRoot(), stored.id)->title, u"Now titled"_qs);
    EXPECT_EQ(onDisk(localRoot(), stored.id)->updatedAt, ideasStart.addSecs(300));
    EXPECT_EQ(onDisk(localRoot(), added.id), added);

    library->deleteIdea(stored.id);
    drain();
    EXPECT_FALSE(QFileInfo::exists(ideaFile(localRoot(), stored.id)));
    EXPECT_EQ(sentences(library->ideas()), QStringList{u"Added"_qs});

    // Another writer's file shows after a reload.
    const Idea elsewhere = makeIdea(u"Elsewhere"_qs);
    put(localRoot(), elsewhere);
    library->reload();
    drain();
    EXPECT_TRUE(testsupport::spinUntil([&] { return library->idea(elsewhere.id).has_value(); }));
}

TEST_F(IdeasTest, IdeasCitingRankByLiveNotesThenUnwrittenThenOldestThenId) {
    const QUuid open_ = addNote(u"Open"_qs).id, b = addNote(u"B"_qs).id, c = addNote(u"C"_qs).id;
    const QUuid gone = QUuid::createUuid();
    Idea three = makeIdea(u"three live"_qs, {open_, b, c});
    Idea twoWithGone = makeIdea(u"two live and a gone note"_qs, {open_, b, gone}, ideasStart.addDays(5));
    Idea twoWritten = makeIdea(u"two live, written from"_qs, {open_, c}, ideasStart.addDays(-5));
    twoWritten.creations = {{RepurposeTarget::article, u"x"_qs, ideasStart}};
    Idea twoOlder = makeIdea(u"two live, older"_qs, {open_, c}, ideasStart.addDays(1));
    Idea tieLow = makeIdea(u"tie, lower id"_qs, {open_}), tieHigh = makeIdea(u"tie, higher id"_qs, {open_});
    tieLow.id = QUuid::fromString(u"00000000-0000-4000-8000-00000000000A"_qs);
    tieHigh.id = QUuid::fromString(u"0000000B-0000-4000-8000-000000000000"_qs);
    const Idea elsewhere = makeIdea(u"not citing"_qs, {b, c});
    for (const Idea& i : {tieHigh, twoWritten, elsewhere, tieLow, twoWithGone, three, twoOlder}) put(localRoot(), i);
    open();

    EXPECT_EQ(sentences(library->ideasCiting(open_)),
              (QStringList{u"three live"_qs, u"two live, older"_qs, u"two live and a gone note"_qs,
                           u"two live, written from"_qs, u"tie, lower id"_qs, u"tie, higher id"_qs}));
    EXPECT_TRUE(library->ideasCiting(gone).size() == 1);
    EXPECT_TRUE(library->ideasCiting(QUuid::createUuid()).isEmpty());
    EXPECT_EQ(library->liveNoteIDs(), (QSet<QUuid>{open_, b, c}));
    // Shown in the ideas list: at least two live notes.
    EXPECT_EQ(sentences(library->shownIdeas()),
              (QStringList{u"three live"_qs, u"not citing"_qs, u"two live, older"_qs, u"two live and a gone note"_qs,
                           u"two live, written from"_qs}));
}

TEST_F(IdeasTest, NotesSharingIdeasCountsSharedIdeasThenNewestFirst) {
    const QUuid self = addNote(u"Self"_qs).id;
    QList<QUuid> related;
    const int shared[] = {1, 3, 2, 1, 3, 2, 1};
    for (int i = 0; i < 7; ++i) related.append(addNote(QString::number(i), ideasStart.addDays(i)).id);
    QList<Idea> ideas;
    for (int i = 0; i < 7; ++i)
        for (int k = 0; k < shared[i]; ++k) ideas.append(makeIdea(u"idea %1.%2"_qs.arg(i).arg(k), {self, related[i]}));
    // Not about this note: counts for nobody; a note no longer in the library is left out.
    ideas.append(makeIdea(u"elsewhere"_qs, {related[0], related[3]}));
    ideas.append(makeIdea(u"gone"_qs, {self, QUuid::createUuid()}));
    for (const Idea& i : ideas) put(localRoot(), i);
    open();

    QStringList titles;
    for (const Note& n : library->notesSharingIdeas(self)) titles << n.title;
    EXPECT_EQ(titles, (QStringList{u"4"_qs, u"1"_qs, u"5"_qs, u"2"_qs, u"6"_qs, u"3"_qs, u"0"_qs}));
    EXPECT_TRUE(library->notesSharingIdeas(QUuid::createUuid()).isEmpty());
}

TEST_F(IdeasTest, AnIdeaFromAPassageTakesTheFirstUsableSentence) {
    Note& note = addNote(u"Retro"_qs);
    const QString limit(IdeaText::sentenceLimit, u'x'), over(IdeaText::sentenceLimit + 1, u'y');
    const struct {
        const char* name;
        QString text;
        std::optional<QString> comment;
        QString quote;
        std::optional<QString> sentence;
    } cases[] = {
        {"text", u"  \u201CTeams   stay small\u201D "_qs, u"comment"_qs, u"quote one"_qs, u"Teams stay small"_qs},
        {"blank text gives the comment", u" \" "_qs, u"A comment"_qs, u"quote two"_qs, u"A comment"_qs},
        {"long text and no comment", over, std::nullopt, u"The quote"_qs, u"The quote"_qs},
        {"at the limit", limit, std::nullopt, u"quote four"_qs, limit},
        {"nothing usable", u""_qs, over, u"  "_qs, std::nullopt},
    };
    for (const auto& c : cases) {
        open();
        Highlight h;
        h.quote = c.quote;
        h.comment = c.comment;
        const std::optional<Idea> idea = library->addIdeaFromPassage(h, note, c.text);
        ASSERT_EQ(idea.has_value(), c.sentence.has_value()) << c.name;
        drain();
        if (!idea) {
            EXPECT_TRUE(library->ideas().isEmpty());
            continue;
        }
        EXPECT_EQ(idea->sentence, *c.sentence) << c.name;
        EXPECT_EQ(idea->sources, (QList<IdeaSource>{{note.id, u"Retro"_qs, ideasStart, c.quote}})) << c.name;
        EXPECT_FALSE(idea->title);
        EXPECT_EQ(onDisk(localRoot(), idea->id), idea) << c.name;
        QDir(localRoot() + u"/Ideas"_qs).removeRecursively();
    }
}

TEST_F(IdeasTest, APassageAlreadyMadeIntoAnIdeaGivesThatIdea) {
    const Note note = addNote(u"Retro"_qs), other = addNote(u"Kickoff"_qs);
    open();
    Highlight h;
    h.quote = u"Small teams, ship faster!"_qs;
    const Idea first = *library->addIdeaFromPassage(h, note, u"Small teams ship faster"_qs);
    Highlight again;
    again.quote = u"small TEAMS ship faster"_qs;
    EXPECT_EQ(library->addIdeaFromPassage(again, note, u"Something else entirely"_qs), first);
    EXPECT_EQ(library->ideas().size(), 1);
    // The same words in another note are another passage.
    EXPECT_NE(library->addIdeaFromPassage(again, other, u"Something else"_qs)->id, first.id);
    EXPECT_EQ(library->ideas().size(), 2);
}

TEST_F(IdeasTest, ProposalsJoinTheIdeaTheyNameOrRepeatElseBecomeNewIdeas) {
    const Note note = addNote(u"Planning"_qs);
    Idea named = makeIdea(u"Named idea"_qs, {QUuid::createUuid()});
    Idea same = makeIdea(u"Meetings cost focus"_qs);
    same.title = u"Kept title"_qs;
    put(localRoot(), named);
    put(localRoot(), same);
    open();
    clock.advance(std::chrono::hours(1));
    const QList<IdeaProposal> proposals{
        {u"Reworded claim"_qs, u"Proposed title"_qs, {u"first quote"_qs, u"second quote"_qs}, named.id},
        {u"meetings, cost FOCUS."_qs, u"Other title"_qs, {u"third quote"_qs}, std::nullopt},
        {u"A new claim"_qs, u"New title"_qs, {u"fourth quote"_qs}, QUuid::createUuid()},
    };
    const QList<Idea> filed = library->fileProposals(proposals, note);
    ASSERT_EQ(filed.size(), 3);
    EXPECT_EQ(filed[0].id, named.id);
    EXPECT_EQ(filed[0].sentence, u"Named idea"_qs);
    EXPECT_EQ(filed[0].sources.size(), 3);
    EXPECT_EQ(filed[0].title, u"Proposed title"_qs);  // it had none
    EXPECT_EQ(filed[1].id, same.id);
    EXPECT_EQ(filed[1].title, u"Kept title"_qs);
    EXPECT_EQ(filed[2].sentence, u"A new claim"_qs);
    EXPECT_EQ(filed[2].createdAt, ideasStart.addSecs(3600));
    EXPECT_EQ(filed[2].sources, (QList<IdeaSource>{{note.id, u"Planning"_qs, ideasStart, u"fourth quote"_qs}}));
    // Reading the same note again adds nothing.
    EXPECT_TRUE(library->fileProposals(proposals.mid(0, 2), note).isEmpty());
    drain();
    EXPECT_EQ(onDisk(localRoot(), named.id)->sources.size(), 3);
}

TEST_F(IdeasTest, TitlesGoOnlyToIdeasStillUntitled) {
    Idea untitled = makeIdea(u"Untitled"_qs), titled = makeIdea(u"Titled"_qs);
    titled.title = u"Mine"_qs;
    for (const Idea& i : {untitled, titled}) put(localRoot(), i);
    open();
    library->applyTitles({{untitled.id, u"Given"_qs}, {titled.id, u"Not given"_qs}, {QUuid::createUuid(), u"x"_qs}});
    drain();
    EXPECT_EQ(onDisk(localRoot(), untitled.id)->title, u"Given"_qs);
    EXPECT_EQ(library->idea(titled.id)->title, u"Mine"_qs);
    EXPECT_EQ(library->ideas().size(), 2);
}

TEST_F(IdeasTest, RelocationMovesIdeasAndReadMarks) {
    open();
    testsupport::await(library->relocate(NotesLocation::iCloud));  // no synced folder on disk
    EXPECT_EQ(library->lastError(), u"No synced folder is set up, so there is nowhere to put your notes."_qs);
    EXPECT_EQ(library->location(), NotesLocation::local);

    QDir().mkpath(syncedRoot());
    const Idea idea = makeIdea(u"Travels"_qs);
    library->saveIdea(idea, false);
    const QString mark = u"/Ideas/Read/"_qs + RecordCoders::encodeUuid(QUuid::createUuid()) + u".json"_qs;
    putFile(localRoot() + mark, "{}");
    testsupport::await(library->relocate(NotesLocation::iCloud));
    EXPECT_FALSE(library->lastError());
    EXPECT_EQ(library->store().directory, syncedRoot() + u"/Ideas"_qs);
    EXPECT_EQ(onDisk(syncedRoot(), idea.id), idea);
    EXPECT_TRUE(QFileInfo::exists(syncedRoot() + mark));
    EXPECT_FALSE(QFileInfo::exists(ideaFile(localRoot(), idea.id)));
    EXPECT_EQ(sentences(library->ideas()), QStringList{u"Travels"_qs});
}
