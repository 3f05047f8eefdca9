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
    std::optional<QList<IdeaProposal>> findAnswer;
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
