#include "Corvella/ideas/IdeaFinder.h"
#include "IdeasFixture.h"

#include <qcoro/qcorofuture.h>
#include <QPromise>
#include <QSignalSpy>

using namespace corvella;
using namespace corvella::testing;

namespace {

// Requests that wait for the test to answer them.
struct HeldRequests {
    QList<QPair<Note, QList<Idea>>> finds;
    QList<QList<Idea>> names;
    QList<QList<Idea>> groupings;
    std::optional<QList<IdeaProposal>> findAnswer;
    std::function<std::optional<QList<QList<QUuid>>>(const QList<Idea>&)> groupAnswer;
    bool namingFails = false;
    QPromise<void> gate;  // finds wait until it finishes

    HeldRequests() { gate.start(); }
    IdeaFinder::Requests requests() {
        IdeaFinder::Requests r;
        r.find = [this](Note note, QList<Idea> kept) -> QCoro::Task<std::optional<QList<IdeaProposal>>> {
            finds.append({note, kept});
            QFuture<void> opened = gate.future();
            co_await std::move(opened);
            co_return findAnswer;
        };
        r.name = [this](QList<Idea> ideas) -> QCoro::Task<std::optional<QHash<QUuid, QString>>> {
            names.append(ideas);
            if (namingFails) co_return std::nullopt;
            QHash<QUuid, QString> titles;
            for (const Idea& idea : ideas) titles.insert(idea.id, u"Title of "_qs + idea.sentence);
            co_return titles;
        };
        r.group = [this](QList<Idea> ideas) -> QCoro::Task<std::optional<QList<QList<QUuid>>>> {
            groupings.append(ideas);
            co_return groupAnswer ? groupAnswer(ideas) : std::optional<QList<QList<QUuid>>>{};
        };
        return r;
    }
};

}  // namespace

class IdeaFinderTest : public IdeasTest {
protected:
    HeldRequests held;
    bool mayRun = true;
    std::unique_ptr<IdeaFinder> finder;

    IdeaFinder& start() {
        IdeaFinder::Dependencies deps;
        deps.lookupNote = [this](const QUuid& id) -> std::optional<Note> {
            for (const Note& n : notes)
                if (n.id == id) return n;
            return std::nullopt;
        };
        deps.ideas = library.get();
        deps.requests = held.requests();
        deps.mayRun = [this] { return mayRun; };
        deps.clock = &clock;
        finder = std::make_unique<IdeaFinder>(std::move(deps));
        return *finder;
    }
    void TearDown() override {
        finder.reset();
        IdeasTest::TearDown();
    }
};

TEST_F(IdeaFinderTest, ReadingANoteFilesWhatWasFoundAgainstTheNoteAsItIsNow) {
    Note& note = addNote(u"Planning"_qs);
    note.body = u"Small teams ship faster because every extra person adds a conversation."_qs;
    const Idea kept = makeIdea(u"Small teams ship faster"_qs, {note.id});
    put(localRoot(), kept);
    open();
    start();
    QSignalSpy read(finder.get(), &IdeaFinder::noteRead);

    finder->readNote(note.id);
    finder->readNote(note.id);  // already being read
    ASSERT_EQ(held.finds.size(), 1);
    EXPECT_EQ(held.finds[0].second, QList<Idea>{kept});
    EXPECT_TRUE(finder->isReading(note.id));

    notes[0].title = u"Renamed meanwhile"_qs;
    held.findAnswer =
        QList<IdeaProposal>{{u"Conversations cost time"_qs, std::nullopt, {u"adds a conversation"_qs}, {}}};
    held.gate.finish();
    ASSERT_TRUE(testsupport::spinUntil([&] { return read.size() == 1; }));
    EXPECT_EQ(read[0][1].toInt(), 1);
    EXPECT_FALSE(finder->isReading(note.id));
    ASSERT_EQ(library->ideasCiting(note.id).size(), 2);
    const Idea filed = library->ideas().first();
    EXPECT_EQ(filed.sentence, u"Conversations cost time"_qs);
    EXPECT_EQ(filed.sources[0].noteTitle, u"Renamed meanwhile"_qs);
}

TEST_F(IdeaFinderTest, ReadsNothingWhenItMayNotRunOrTheNoteIsGone) {
    const QUuid id = addNote(u"Note"_qs).id;
    open();
    start();
    QSignalSpy read(finder.get(), &IdeaFinder::noteRead);
    mayRun = false;
    finder->readNote(id);
    EXPECT_TRUE(held.finds.isEmpty());
    EXPECT_FALSE(finder->isReading(id));

    mayRun = true;
    held.gate.finish();
    finder->readNote(QUuid::createUuid());
    EXPECT_TRUE(held.finds.isEmpty());
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0][1].toInt(), 0);
}

TEST_F(IdeaFinderTest, NamesUntitledIdeasAfterAQuietSpellTwentyAtATime) {
    QList<Idea> ideas;
    for (int i = 0; i < 25; ++i) ideas.append(makeIdea(u"idea %1"_qs.arg(i)));
    ideas[3].title = u"Already named"_qs;
    for (const Idea& i : ideas) put(localRoot(), i);
    open();
    start();

    clock.advance(IdeaFinder::namingDelay - std::chrono::seconds(1));
    EXPECT_TRUE(held.names.isEmpty());
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(testsupport::spinUntil([&] { return held.names.size() == 1; }));
    EXPECT_EQ(held.names[0].size(), IdeaFinder::namingBatch);
    EXPECT_EQ(library->idea(held.names[0][0].id)->title, u"Title of "_qs + held.names[0][0].sentence);
    EXPECT_FALSE(finder->isNaming());

    // The titles change the library, which brings the next pass for the rest.
    clock.advance(IdeaFinder::namingDelay);
    ASSERT_TRUE(testsupport::spinUntil([&] { return held.names.size() == 2; }));
    EXPECT_EQ(held.names[1].size(), 4);
    clock.advance(IdeaFinder::namingDelay);
    QCoreApplication::processEvents();
    EXPECT_EQ(held.names.size(), 2);
    EXPECT_EQ(library->idea(ideas[3].id)->title, u"Already named"_qs);
    EXPECT_EQ(library->idea(ideas[24].id)->title, u"Title of idea 24"_qs);
}

TEST_F(IdeaFinderTest, AFailedNamingIsNotRetriedInTheSameRun) {
    put(localRoot(), makeIdea(u"Untitled"_qs));
    open();
    held.namingFails = true;
    start();
    clock.advance(IdeaFinder::namingDelay);
    ASSERT_EQ(held.names.size(), 1);
    library->saveIdea(makeIdea(u"Another"_qs), false);
    clock.advance(IdeaFinder::namingDelay);
    ASSERT_EQ(held.names.size(), 2);
    EXPECT_EQ(sentences(held.names[1]), QStringList{u"Another"_qs});
}

TEST_F(IdeaFinderTest, AReadingThatFiledIdeasMergesTheDuplicatesTheServerGroups) {
    const QUuid kickoffID = addNote(u"Kickoff"_qs).id;
    Note& retro = addNote(u"Retro"_qs);
    retro.body = u"Fewer people on a team means fewer conversations and faster shipping."_qs;
    Idea older = makeIdea(u"Small teams ship faster"_qs, {kickoffID});
    older.title = u"Small teams"_qs;
    older.createdAt = ideasStart.addDays(-3);
    older.creations.append(NoteCreation{RepurposeTarget::article, u"A piece"_qs, ideasStart});
    const Idea unrelated = makeIdea(u"Write things down"_qs, {kickoffID});
    put(localRoot(), older);
    put(localRoot(), unrelated);
    open();
    const QUuid retroID = retro.id;
    start();
    QSignalSpy grouped(finder.get(), &IdeaFinder::groupingPassEnded);

    // The server names the new idea and the old one as the same claim; a second group with an id that
    // is gone and a repeated one merges nothing.
    held.groupAnswer = [&](const QList<Idea>& sent) -> std::optional<QList<QList<QUuid>>> {
        const auto fresh = std::ranges::find(sent, u"Teams ship faster when they are small"_qs, &Idea::sentence);
        if (fresh == sent.end()) return std::nullopt;
        return QList<QList<QUuid>>{{fresh->id, older.id}, {QUuid::createUuid(), unrelated.id}};
    };
    held.findAnswer = QList<IdeaProposal>{
        {u"Teams ship faster when they are small"_qs, std::nullopt, {u"fewer conversations and faster shipping"_qs}, {}}};
    held.gate.finish();
    finder->readNote(retroID);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !finder->isReading(retroID); }));
    EXPECT_TRUE(held.groupings.isEmpty());

    clock.advance(IdeaFinder::groupingDelay);
    ASSERT_TRUE(testsupport::spinUntil([&] { return grouped.size() == 1; }));
    EXPECT_EQ(grouped[0][0].toInt(), 1);
    // Newest first: the idea just filed leads the list sent.
    EXPECT_EQ(held.groupings[0].first().sentence, u"Teams ship faster when they are small"_qs);
    EXPECT_EQ(held.groupings[0].size(), 3);

    ASSERT_EQ(library->ideas().size(), 2);
    const std::optional<Idea> merged = library->idea(older.id);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->noteIDs(), (QSet<QUuid>{kickoffID, retroID}));
    EXPECT_EQ(merged->createdAt, older.createdAt);
    EXPECT_EQ(merged->sentence, older.sentence);
    EXPECT_EQ(merged->title, u"Small teams"_qs);
    EXPECT_EQ(merged->creations.size(), 1);
    EXPECT_EQ(library->ideasCiting(retroID), QList<Idea>{*merged});
    drain();
    const QDir folder(localRoot() + u"/Ideas"_qs);
    EXPECT_EQ(folder.entryList({u"*.json"_qs}, QDir::Files).size(), 2);
    EXPECT_EQ(onDisk(localRoot(), older.id)->sources.size(), 2);
}

TEST_F(IdeaFinderTest, GroupingIsHeldBackWhenItMayNotRunAndSurvivesAFailedAnswer) {
    const Idea a = makeIdea(u"One"_qs), b = makeIdea(u"Two"_qs);
    put(localRoot(), a);
    put(localRoot(), b);
    open();
    start();
    QSignalSpy grouped(finder.get(), &IdeaFinder::groupingPassEnded);
    mayRun = false;
    finder->scheduleGrouping();
    clock.advance(IdeaFinder::groupingDelay);
    QCoreApplication::processEvents();
    EXPECT_TRUE(held.groupings.isEmpty());

    mayRun = true;
    finder->scheduleGrouping();
    clock.advance(IdeaFinder::groupingDelay);
    ASSERT_TRUE(testsupport::spinUntil([&] { return grouped.size() == 1; }));
    EXPECT_EQ(grouped[0][0].toInt(), 0);
    EXPECT_EQ(library->ideas().size(), 2);
    EXPECT_FALSE(finder->isGrouping());
}
