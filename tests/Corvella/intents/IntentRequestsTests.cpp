#include "Corvella/intents/DesktopIntents.h"
#include "Corvella/intents/IntentRequests.h"
#include "tests/Corvella/intents/IntentsFixture.h"

#include "TessalineUtils/Paths.h"

#include <QTemporaryDir>

using namespace corvella;
using namespace corvella::testing;

namespace {

// Later launches asking the running application, as its launch responder hands them on.
class LaunchRequests : public IntentsTest {
protected:
    std::unique_ptr<DesktopIntents> intents;
    QList<IntentAnswer> answers;

    void SetUp() override {
        IntentsTest::SetUp();
        intents = std::make_unique<DesktopIntents>(*this);
    }
    void TearDown() override {
        intents.reset();
        IntentsTest::TearDown();
    }
    void ask(AppIntent intent, std::optional<QString> id) {
        intents->answerLaunch(std::move(intent), id, [this](const IntentAnswer& a) { answers << a; });
    }
    void untilAnswered(qsizetype count) {
        ASSERT_TRUE(testsupport::spinUntil([&] { return answers.size() >= count; })) << answers.size();
    }
};

}  // namespace

// A launch that got no answer in time and is run again sends its request again under the same id: the
// capture is filed once, and both launches hear the outcome, whether the second came while the first was
// under way or after it. Another id, or the same one once it is forgotten, is a new capture.
TEST_F(LaunchRequests, TheSameRequestAskedTwiceIsDoneOnce) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ask(CaptureNoteIntent{QStringLiteral("Heron count"), std::nullopt}, id);
    ask(CaptureNoteIntent{QStringLiteral("Heron count"), std::nullopt}, id);
    untilAnswered(2);
    ask(CaptureNoteIntent{QStringLiteral("Heron count"), std::nullopt}, id);
    untilAnswered(3);
    for (const IntentAnswer& answer : answers) {
        ASSERT_TRUE(answer.result) << answer.errorMessage.toStdString();
        EXPECT_EQ(answer.result->dialog, QStringLiteral("Kept it in your notes."));
    }
    EXPECT_EQ(notesHolding(QStringLiteral("Heron count")), 1);

    ask(CaptureNoteIntent{QStringLiteral("Heron count"), std::nullopt}, QUuid::createUuid().toString());
    untilAnswered(4);
    EXPECT_EQ(notesHolding(QStringLiteral("Heron count")), 2);

    manualClock.advance(HandledRequests::keptFor);
    ask(CaptureNoteIntent{QStringLiteral("Heron count"), std::nullopt}, id);
    untilAnswered(5);
    EXPECT_EQ(notesHolding(QStringLiteral("Heron count")), 3);

    // Without an id every request is its own (an older launch's).
    ask(AddTaskIntent{QStringLiteral("Ring the warden"), TaskBucket::next}, std::nullopt);
    ask(AddTaskIntent{QStringLiteral("Ring the warden"), TaskBucket::next}, std::nullopt);
    untilAnswered(7);
    EXPECT_EQ(tasksLibrary().tasks().size(), 2);
}

// A toggle asked again under its id is not toggled back; a failure is not kept: nothing was done, and the
// same id asked again does it.
TEST_F(LaunchRequests, AToggleIsNotUndoneAndAFailureIsTriedAgain) {
    const QString toggle = QStringLiteral("toggle-1");
    ask(StartDictationIntent{}, toggle);
    ask(StartDictationIntent{}, toggle);
    untilAnswered(2);
    EXPECT_EQ(fakeDictation.toggles, 1);

    withDictation = false;
    ask(StartDictationIntent{}, QStringLiteral("toggle-2"));
    untilAnswered(3);
    EXPECT_FALSE(answers.last().result);
    withDictation = true;
    ask(StartDictationIntent{}, QStringLiteral("toggle-2"));
    untilAnswered(4);
    EXPECT_TRUE(answers.last().result);
    EXPECT_EQ(fakeDictation.toggles, 2);
}

// A script or shortcut that gives every action one id: the first is done, the same action again gets its
// outcome, and any other action under that id (another text, title or action) is refused with a message
// that says so, at once, and nothing of it is done; while the first is under way too.
TEST_F(LaunchRequests, AnIdGivenWithAnotherActionIsRefusedAndNothingOfItIsDone) {
    const QString id = QStringLiteral("shortcut");
    const auto askUnderId = [&](AppIntent intent) {
        auto answered = std::make_shared<std::optional<IntentAnswer>>();
        intents->answerLaunch(std::move(intent), id, [answered](const IntentAnswer& a) { *answered = a; });
        return answered;
    };
    const auto expectRefused = [](const std::optional<IntentAnswer>& answer, const char* what) {
        ASSERT_TRUE(answer) << what << ": not answered at once";
        EXPECT_FALSE(answer->result) << what;
        EXPECT_EQ(answer->errorName, QStringLiteral("com.corvella.app.Error.RequestIdTaken")) << what;
        EXPECT_EQ(answer->errorMessage.toStdString(),
                  "Nothing was done: that request id was given before with another action. Give each action an "
                  "id of its own.")
            << what;
        EXPECT_EQ(answer->exitCode(), 1) << what;
    };
    const CaptureNoteIntent curlew{QStringLiteral("Curlew call"), std::nullopt};
    const auto first = askUnderId(curlew);
    expectRefused(*askUnderId(CaptureNoteIntent{QStringLiteral("Curlew flight"), std::nullopt}),
                  "another text while the first is under way");
    ASSERT_TRUE(testsupport::spinUntil([&] { return first->has_value(); }));
    ASSERT_TRUE((*first)->result) << (*first)->errorMessage.toStdString();

    struct Case {
        const char* what;
        AppIntent intent;
    };
    const Case others[] = {
        {"another text", CaptureNoteIntent{QStringLiteral("Curlew flight"), std::nullopt}},
        {"a title", CaptureNoteIntent{QStringLiteral("Curlew call"), QStringLiteral("Birds")}},
        {"a to-do after the capture", AddTaskIntent{QStringLiteral("Curlew call"), TaskBucket::next}},
        {"a search", SearchNotesIntent{QStringLiteral("Curlew")}},
    };
    for (const Case& c : others) expectRefused(*askUnderId(c.intent), c.what);

    const auto again = askUnderId(curlew);
    ASSERT_TRUE(testsupport::spinUntil([&] { return again->has_value(); }));
    EXPECT_EQ(**again, **first);
    testsupport::await(notesLibrary().drain());
    testsupport::await(tasksLibrary().drain());
    EXPECT_EQ(notesHolding(QStringLiteral("Curlew call")), 1);
    EXPECT_EQ(notesHolding(QStringLiteral("Curlew flight")), 0);
    EXPECT_EQ(notesLibrary().notes().size(), 1);
    EXPECT_TRUE(tasksLibrary().tasks().isEmpty());
}

// Corvella ended (a logout, a kill) between a launch's request and its retry: the Corvella started for the
// retry knows the outcome, refuses another action under the id, and forgets it once its time is up. The
// outcome is on disk before any launch hears it.
TEST_F(LaunchRequests, OutcomesOutliveTheApplication) {
    const QString id = QStringLiteral("walk-7");
    const CaptureNoteIntent capture{QStringLiteral("Gannet colony"), std::nullopt};
    const QByteArray key = IntentCommandLine::requestKey(capture);
    bool knownWhenAnswered = false;
    intents->answerLaunch(capture, id, [&](const IntentAnswer& a) {
        HandledRequests afterACrash(manualClock);
        knownWhenAnswered = !afterACrash.claim(id, key, [](const IntentAnswer&) {});
        answers << a;
    });
    untilAnswered(1);
    ASSERT_TRUE(answers[0].result) << answers[0].errorMessage.toStdString();
    EXPECT_TRUE(knownWhenAnswered) << "the outcome was not kept before the answer";

    const auto restart = [&] {
        testsupport::await(notesLibrary().drain());
        intents = std::make_unique<DesktopIntents>(*this);
    };
    restart();
    ask(capture, id);
    untilAnswered(2);
    EXPECT_EQ(answers[1], answers[0]);
    EXPECT_EQ(notesHolding(QStringLiteral("Gannet colony")), 1);
    ask(CaptureNoteIntent{QStringLiteral("Gannet flight"), std::nullopt}, id);
    untilAnswered(3);
    EXPECT_EQ(answers[2].errorName, QStringLiteral("com.corvella.app.Error.RequestIdTaken"));

    // A failure is not kept: asked again after a restart, it is done.
    withDictation = false;
    ask(StartDictationIntent{}, QStringLiteral("toggle-9"));
    untilAnswered(4);
    ASSERT_FALSE(answers[3].result);
    withDictation = true;
    restart();
    ask(StartDictationIntent{}, QStringLiteral("toggle-9"));
    untilAnswered(5);
    EXPECT_TRUE(answers[4].result);
    EXPECT_EQ(fakeDictation.toggles, 1);

    // Its time up, the next Corvella forgets it, and leaves no record of it behind.
    manualClock.advance(HandledRequests::keptFor);
    restart();
    EXPECT_TRUE(QDir(tessaline::Paths::stateFolder() + QStringLiteral("/Handled requests"))
                    .entryList(QDir::Files | QDir::Hidden)
                    .isEmpty());
    ask(capture, id);
    untilAnswered(6);
    EXPECT_EQ(notesHolding(QStringLiteral("Gannet colony")), 2);
}

// What a later run finds in the folder of kept outcomes: only a whole record of its own, still in its time,
// answers a launch; anything else is removed and no launch is answered from it.
TEST(HandledRequests, OnlyWholeRecordsInTheirTimeAreTakenBack) {
    QTemporaryDir folder;
    tessaline::ManualClock clock{QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC)};
    const QByteArray key = IntentCommandLine::requestKey(StartDictationIntent{});
    const auto ignore = [](const IntentAnswer&) {};
    {
        HandledRequests first(clock, folder.path());
        // "old" is done a minute before the others: its time is up first.
        for (const char* id : {"old", "whole", "cut", "renamed"}) {
            ASSERT_TRUE(first.claim(QString::fromLatin1(id), key, ignore));
            first.finish(QString::fromLatin1(id), IntentAnswer::of(IntentResult{QStringLiteral("Kept."), {}, {}}));
            if (std::string_view(id) == "old") clock.advance(std::chrono::minutes(1));
        }
    }
    const QStringList written = QDir(folder.path()).entryList(QDir::Files);
    ASSERT_EQ(written.size(), 4);
    const auto pathOf = [&](const char* id) {
        for (const QString& name : written) {
            QFile file(QDir(folder.path()).filePath(name));
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(QByteArray("\"id\":\"") + id + '"'))
                return file.fileName();
        }
        return QString();
    };
    const QString cut = pathOf("cut"), renamed = pathOf("renamed");
    {
        QFile file(cut);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray whole = file.readAll();
        ASSERT_TRUE(file.resize(whole.size() / 2));
    }
    ASSERT_TRUE(QFile::rename(renamed, folder.path() + QStringLiteral("/other.json")));
    clock.advance(HandledRequests::keptFor - std::chrono::minutes(1));

    HandledRequests later(clock, folder.path());
    std::optional<IntentAnswer> heard;
    EXPECT_FALSE(later.claim(QStringLiteral("whole"), key, [&](const IntentAnswer& a) { heard = a; }));
    ASSERT_TRUE(heard && heard->result);
    EXPECT_EQ(heard->result->dialog, QStringLiteral("Kept."));
    for (const char* id : {"cut", "renamed", "old"})
        EXPECT_TRUE(later.claim(QString::fromLatin1(id), key, ignore)) << id << " was taken back";
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QFileInfo(pathOf("whole")).fileName()});
}

// The launch's side: an id is reused only by a launch asking the same thing after one that got no answer,
// within the window; an answer, or the window's end, makes the next one new. Records live in their own
// folder, and an answer removes only its own.
TEST(UnansweredRequests, ReusesTheIdOfAnUnansweredTwinOnly) {
    QTemporaryDir runtime;
    const UnansweredRequests requests(runtime.path());
    const QByteArray capture =
        IntentCommandLine::requestKey(CaptureNoteIntent{QStringLiteral("Heron count"), std::nullopt});
    const QByteArray other =
        IntentCommandLine::requestKey(CaptureNoteIntent{QStringLiteral("Heron count 2"), std::nullopt});

    const QString first = requests.idFor(capture);
    EXPECT_NE(requests.idFor(capture), first);
    requests.unanswered(capture, first);
    EXPECT_EQ(requests.idFor(capture), first);
    EXPECT_NE(requests.idFor(other), first);
    requests.unanswered(other, requests.idFor(other));

    for (const QString& name : QDir(requests.recordFolder()).entryList(QDir::Files)) {
        QFile file(QDir(requests.recordFolder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        if (!file.readAll().startsWith(first.toLatin1())) continue;
        const QDateTime old =
            QDateTime::currentDateTimeUtc().addSecs(-std::chrono::seconds(UnansweredRequests::reusedFor).count() - 1);
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    EXPECT_NE(requests.idFor(capture), first);
    // A record no retry can use any more goes when the next one is kept: the folder may outlive the session.
    requests.unanswered(other, requests.idFor(other));
    EXPECT_EQ(QDir(requests.recordFolder()).entryList(QDir::Files).size(), 1);

    requests.unanswered(capture, first);
    QFile foreign(runtime.path() + QStringLiteral("/com.corvella.app"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    requests.answered(capture);
    EXPECT_NE(requests.idFor(capture), first);
    EXPECT_EQ(QDir(requests.recordFolder()).entryList(QDir::Files).size(), 1);  // the other's
    EXPECT_TRUE(foreign.exists());
}

// An action that never finishes is kept, but holds back the forgetting of none of those after it.
TEST(HandledRequests, OneActionUnderWayHoldsBackTheForgettingOfNoOther) {
    QTemporaryDir folder;
    tessaline::ManualClock clock{QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC)};
    HandledRequests handled(clock, folder.path());
    const auto ignore = [](const IntentAnswer&) {};
    const QByteArray key = IntentCommandLine::requestKey(StartDictationIntent{});
    ASSERT_TRUE(handled.claim(QStringLiteral("stuck"), key, ignore));
    ASSERT_TRUE(handled.claim(QStringLiteral("done"), key, ignore));
    handled.finish(QStringLiteral("done"), IntentAnswer::of(IntentResult{QStringLiteral("Kept."), {}, {}}));
    EXPECT_FALSE(handled.claim(QStringLiteral("done"), key, ignore)) << "known while it is kept";
    clock.advance(HandledRequests::keptFor);
    EXPECT_TRUE(handled.claim(QStringLiteral("done"), key, ignore)) << "forgotten once its time is up";
    EXPECT_FALSE(handled.claim(QStringLiteral("stuck"), key, ignore)) << "still under way";
}

TEST(IntentCommandLine, ARequestIdGoesWithAnAction) {
    EXPECT_EQ(IntentCommandLine::parse({"--add-task", "x", "--request-id", "abc"}).requestId, QStringLiteral("abc"));
    EXPECT_EQ(IntentCommandLine::parse({"--add-task", "x"}).requestId, std::nullopt);
    EXPECT_TRUE(IntentCommandLine::parse({"--request-id", "abc"}).error.contains(QStringLiteral("goes with")));
    EXPECT_FALSE(IntentCommandLine::parse({"--start-dictation", "--request-id", QString(200, u'a')}).intent);
}
