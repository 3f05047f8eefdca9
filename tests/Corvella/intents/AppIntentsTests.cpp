#include "Corvella/intents/NoteEntity.h"
#include "tests/Corvella/intents/IntentsFixture.h"

#include <QFileInfo>

using namespace corvella;
using namespace corvella::testing;
using Phase = MeetingRecorder::Phase;

namespace {
const QString notReadyText = QStringLiteral("Corvella is still starting up. Try again in a moment.");
const QString notTrustedText = QStringLiteral("Corvella cannot see your keyboard yet. Open it and finish setting up.");
const QString busyText = QStringLiteral("Corvella is still writing down what you just said.");
const QString nothingText = QStringLiteral("There was nothing to write down.");
}  // namespace

using StartDictation = IntentsTest;

TEST_F(StartDictation, TheControllersCodeDecidesTheAnswer) {
    struct Case {
        int code;
        QString failure;
    };
    const Case cases[] = {{0, {}}, {1, {}}, {3, notTrustedText}, {4, busyText}, {6, busyText}};
    for (const Case& c : cases) {
        fakeDictation.code = c.code;
        EXPECT_EQ(failure(StartDictationIntent{}), c.failure) << "code " << c.code;
    }
    EXPECT_EQ(fakeDictation.toggles, 5);
}

TEST_F(StartDictation, BeforeLaunchHasMadeTheControllersEveryActionThatNeedsThemIsNotReady) {
    delegate = false;
    for (const AppIntent& intent : {AppIntent{StartDictationIntent{}}, AppIntent{StartRecordingIntent{}},
                                    AppIntent{OpenNoteIntent{QUuid::createUuid()}}})
        EXPECT_EQ(failure(intent), notReadyText) << AppIntents::title(intent).toStdString();
    EXPECT_EQ(fakeDictation.toggles, 0);
    EXPECT_EQ(starts, 0);
    EXPECT_TRUE(presented.isEmpty());

    // The delegate is there but one of its parts is not yet.
    delegate = true;
    withDictation = withRecorder = libraryAction = false;
    for (const AppIntent& intent : {AppIntent{StartDictationIntent{}}, AppIntent{StartRecordingIntent{}},
                                    AppIntent{OpenNoteIntent{QUuid::createUuid()}}})
        EXPECT_EQ(failure(intent), notReadyText) << AppIntents::title(intent).toStdString();
}

using StartRecording = IntentsTest;

TEST_F(StartRecording, StartsOnlyFromIdleAndLeavesARunningRecordingAlone) {
    EXPECT_EQ(failure(StartRecordingIntent{}), QString());
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(recorder.current, Phase::recording);

    for (Phase phase : {Phase::starting, Phase::recording, Phase::paused, Phase::finishing}) {
        recorder.current = phase;
        EXPECT_EQ(failure(StartRecordingIntent{}), QString());
        EXPECT_EQ(recorder.current, phase);
    }
    EXPECT_EQ(starts, 1);
}

TEST_F(StartRecording, AStartThatDidNotTakeIsReportedNotPassedOffAsARecording) {
    afterStart = Phase::idle;
    EXPECT_EQ(failure(StartRecordingIntent{}), QStringLiteral("Corvella could not start the recording."));
    EXPECT_EQ(starts, 1);
}

using OpenNote = IntentsTest;

TEST_F(OpenNote, ShowsTheNoteInTheLibraryWindowAndRefusesOnesThatAreNotThere) {
    const Note kept = putNote(QStringLiteral("Kept"), intentsStart);
    const Note gone = putNote(QStringLiteral("Gone"), intentsStart);
    notesLibrary().moveToTrash(gone.id, intentsStart);

    EXPECT_EQ(run(OpenNoteIntent{kept.id}), IntentResult{});
    EXPECT_EQ(presented, QList<std::optional<QUuid>>{kept.id});

    for (const QUuid& id : {gone.id, QUuid::createUuid()})
        EXPECT_EQ(failure(OpenNoteIntent{id}), QStringLiteral("That note is not in your library."));
    EXPECT_EQ(presented.size(), 1);
}

using CaptureNote = IntentsTest;

TEST_F(CaptureNote, KeepsTheTrimmedTextAsAMemoAndAnswersWithItsTitle) {
    struct Case {
        QString text;
        std::optional<QString> title;
        QString body;
        QString keptTitle;  // empty: the library's fallback title, made from the text
    };
    const Case cases[] = {
        {QStringLiteral("  Buy oat milk\n"), std::nullopt, QStringLiteral("Buy oat milk"), {}},
        {QStringLiteral("\tCall the plumber "), QStringLiteral("  \n "), QStringLiteral("Call the plumber"), {}},
        {QStringLiteral("Draft the talk"), QStringLiteral("  Talk  "), QStringLiteral("Draft the talk"),
         QStringLiteral("Talk")},
    };
    for (const Case& c : cases) {
        const IntentResult result = run(CaptureNoteIntent{c.text, c.title});
        EXPECT_EQ(result.dialog, QStringLiteral("Kept it in your notes."));
        const auto made = std::ranges::find_if(notes->notes(), [&](const Note& n) { return n.body == c.body; });
        ASSERT_NE(made, notes->notes().end()) << c.body.toStdString();
        const QString expectedTitle =
            c.keptTitle.isEmpty() ? Note::fallbackTitle(c.body, NoteKind::memo, intentsStart) : c.keptTitle;
        EXPECT_EQ(made->title, expectedTitle);
        EXPECT_EQ(result.value, expectedTitle);
        ASSERT_TRUE(made->source);
        EXPECT_EQ(made->source->kind, NoteSourceKind::memo);
        EXPECT_EQ(made->source->capturedAt, intentsStart);
        EXPECT_FALSE(made->source->url);
        EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/Notes/") + RecordCoders::encodeUuid(made->id) +
                                      QStringLiteral("/note.json")));
    }
}

TEST_F(CaptureNote, BlankTextKeepsNothing) {
    for (const QString& text : {QString(), QStringLiteral("   "), QStringLiteral(" \n\t\n ")})
        EXPECT_EQ(failure(CaptureNoteIntent{text, QStringLiteral("Title")}), nothingText);
    EXPECT_TRUE(notesLibrary().notes().isEmpty());
}

TEST_F(CaptureNote, AWriteThatFailsIsNotToldAsKept) {
    notesLibrary();
    blockFolder(QStringLiteral("Notes"));
    // The write can fail on the folder's thread before or after the answer starts waiting for it;
    // each capture gives that race another chance to be lost.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(failure(CaptureNoteIntent{QStringLiteral("Lost words %1").arg(i), std::nullopt}),
                  QStringLiteral("Corvella could not save it. Try again."))
            << "capture " << i;
}

// Titles handed in by other programs keep no control character: the terminal that later lists them, and
// every view, get text only.
TEST_F(CaptureNote, TitlesFromOutsideKeepNoControlCharacters) {
    const struct {
        QString text;
        std::optional<QString> title;
        QString keptTitle;
    } cases[] = {
        {QStringLiteral("Body one"), QStringLiteral("\x1b[2JPlan\x07 for\u009b Monday\x1b]52;c;eA==\x07"),
         QStringLiteral("[2JPlan for Monday]52;c;eA==")},
        {QStringLiteral("Body two"), QStringLiteral("Tab\there\r\nand\x7f there"),
         QStringLiteral("Tab here and there")},
        {QStringLiteral("\x1b[31mRed words\x07"), std::nullopt, QStringLiteral("[31mRed words")},
    };
    for (const auto& c : cases) {
        const IntentResult result = run(CaptureNoteIntent{c.text, c.title});
        EXPECT_EQ(result.value, c.keptTitle);
        EXPECT_TRUE(std::ranges::any_of(notes->notes(), [&](const Note& n) { return n.title == c.keptTitle; }))
            << c.keptTitle.toStdString();
    }
    const IntentResult task = run(AddTaskIntent{QStringLiteral("Pay\x1b]0;x\x07 rent\u009b")});
    EXPECT_EQ(task.value, QStringLiteral("Pay]0;x rent"));
}

using AddTask = IntentsTest;

TEST_F(AddTask, ClipsTheTitleFilesItInItsBucketAndNamesTheBucket) {
    const QString longTitle(200, u'x');
    struct Case {
        AddTaskIntent intent;
        QString title;
        QString dialog;
    };
    const Case cases[] = {
        {{QStringLiteral("Send the invoice")}, QStringLiteral("Send the invoice"), QStringLiteral("Added it to Next.")},
        {{QStringLiteral(" Reply from Ana\n"), TaskBucket::waiting},
         QStringLiteral("Reply from Ana"),
         QStringLiteral("Added it to Waiting.")},
        {{QStringLiteral("Line one\nline two"), TaskBucket::later},
         QStringLiteral("Line one line two"),
         QStringLiteral("Added it to Later.")},
        {{longTitle, TaskBucket::done}, QString(120, u'x') + QChar(0x2026), QStringLiteral("Added it to Done.")},
    };
    for (const Case& c : cases) {
        const IntentResult result = run(c.intent);
        EXPECT_EQ(result.dialog, c.dialog);
        EXPECT_EQ(result.value, c.title);
        const auto made = std::ranges::find_if(tasks->tasks(), [&](const TaskItem& t) { return t.title == c.title; });
        ASSERT_NE(made, tasks->tasks().end()) << c.title.toStdString();
        EXPECT_EQ(made->bucket, c.intent.bucket);
        EXPECT_EQ(made->createdAt, intentsStart);
        EXPECT_EQ(made->updatedAt, intentsStart);
        EXPECT_FALSE(made->completedAt || made->project || made->noteID || made->date);
        EXPECT_TRUE(QFileInfo::exists(tasks->taskStore().recordFile(made->id)));
    }
}

TEST_F(AddTask, ATitleOfNothingButBlanksIsRefusedAndAFailedWriteIsNotToldAsAdded) {
    for (const QString& title : {QString(), QStringLiteral("\n\n"), QStringLiteral(" \t ")})
        EXPECT_EQ(failure(AddTaskIntent{title}), nothingText);
    EXPECT_TRUE(tasksLibrary().tasks().isEmpty());

    blockFolder(QStringLiteral("Tasks"));
    EXPECT_EQ(failure(AddTaskIntent{QStringLiteral("Water the plants")}),
              QStringLiteral("Corvella could not save it. Try again."));
}

using SearchNotes = IntentsTest;

TEST_F(SearchNotes, AnswersWithTheNewestMatchAndHandsBackAtMostTen) {
    // Twelve notes about rockets, a day apart: the newest is "Rocket 11".
    for (int i = 0; i < 12; ++i) putNote(QStringLiteral("Rocket %1").arg(i), intentsStart.addDays(i - 20));
    const Note soup = putNote(QStringLiteral("Soup"), intentsStart.addDays(-30), QStringLiteral("Lentils and cumin"));
    putNote(QStringLiteral("Sunday Soup"), intentsStart.addDays(-25));
    putNote(QStringLiteral("Tomato soup"), intentsStart.addDays(-26));

    struct Case {
        QString query;
        QString dialog;
        QStringList titles;  // the first of those handed back
        qsizetype count;
    };
    const Case cases[] = {
        {QStringLiteral("cumin"), QStringLiteral("Found Soup."), {QStringLiteral("Soup")}, 1},
        {QStringLiteral("SOUP"),
         QStringLiteral("Found 3 notes. The newest is Sunday Soup."),
         {QStringLiteral("Sunday Soup"), QStringLiteral("Tomato soup"), QStringLiteral("Soup")},
         3},
        // Every match is counted; the ten newest come back.
        {QStringLiteral("rocket"),
         QStringLiteral("Found 12 notes. The newest is Rocket 11."),
         {QStringLiteral("Rocket 11"), QStringLiteral("Rocket 10")},
         10},
        {QStringLiteral("  "),
         QStringLiteral("Found 15 notes. The newest is Rocket 11."),
         {QStringLiteral("Rocket 11")},
         10},
        {QStringLiteral("walrus"), QStringLiteral("No notes mention that."), {}, 0},
    };
    for (const Case& c : cases) {
        const IntentResult result = run(SearchNotesIntent{c.query});
        EXPECT_EQ(result.dialog, c.dialog) << c.query.toStdString();
        ASSERT_EQ(result.entities.size(), c.count) << c.query.toStdString();
        for (qsizetype i = 0; i < c.titles.size(); ++i) EXPECT_EQ(result.entities[i].title, c.titles[i]);
    }
    const IntentResult one = run(SearchNotesIntent{QStringLiteral("cumin")});
    EXPECT_EQ(one.entities.first(), (NoteEntity{soup.id, soup.title, soup.createdAt}));
}

TEST_F(SearchNotes, ALockedSessionGetsNoNotes) {
    putNote(QStringLiteral("Private"), intentsStart);
    locked = true;
    EXPECT_EQ(failure(SearchNotesIntent{QStringLiteral("private")}),
              QStringLiteral("Unlock your session to search your notes."));
    locked = false;
    EXPECT_EQ(run(SearchNotesIntent{QStringLiteral("private")}).dialog, QStringLiteral("Found Private."));
}

TEST(NoteEntityQuery, MatchesAccentsAndCaseNewestFirstWithTiesInLibraryOrder) {
    const QDateTime day(QDate(2026, 5, 4), QTime(9, 30), Qt::UTC);
    QList<Note> notes;
    for (const auto& [title, created] : {std::pair{"Café notes", day}, std::pair{"CAFE plans", day.addDays(1)},
                                         std::pair{"cafe tie A", day}, std::pair{"Tea", day.addDays(2)}}) {
        Note n;
        n.id = QUuid::createUuid();
        n.title = QString::fromUtf8(title);
        n.createdAt = created;
        notes << n;
    }
    QStringList titles;
    for (const NoteEntity& e : NoteEntityQuery::matching(notes, QStringLiteral("café"))) titles << e.title;
    EXPECT_EQ(titles, (QStringList{"CAFE plans", "Café notes", "cafe tie A"}));

    const NoteEntityQuery query([&notes] { return notes; });
    const QList<NoteEntity> found =
        testsupport::await(query.entitiesFor({notes[3].id, QUuid::createUuid(), notes[0].id, notes[3].id}));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].id, notes[0].id);
    EXPECT_EQ(found[1].id, notes[3].id);
}

// The desktop shells' words: each found anywhere in a note (title, body, transcript, ...), in any order.
TEST(NoteEntityQuery, EveryWordIsFoundSomewhereInTheNote) {
    const QDateTime day(QDate(2026, 5, 4), QTime(9, 30), Qt::UTC);
    QList<Note> notes;
    const auto add = [&](const char* title, const char* body, const char* spoken = nullptr) {
        Note n;
        n.id = QUuid::createUuid();
        n.title = QString::fromUtf8(title);
        n.body = QString::fromUtf8(body);
        if (spoken) n.transcript = {NoteSegment{.text = QString::fromUtf8(spoken), .start = 0, .end = 1}};
        n.createdAt = day.addDays(notes.size());
        notes << n;
    };
    add("Rocket launch", "");
    add("Launch day", "the pad", "then the rocket rose");
    add("Launch party", "cake");
    add("Café", "Rocketry club");
    struct Case {
        const char* words;
        QStringList titles;  // newest first
    };
    const Case cases[] = {
        {"launch rocket", {"Launch day", "Rocket launch"}},
        {"  ROCKET\tlaunch ", {"Launch day", "Rocket launch"}},
        {"rocket cafe", {"Café"}},
        {"launch launch", {"Launch party", "Launch day", "Rocket launch"}},
        {"rocket rocketry", {"Café"}},
        {"launch rocket lunch", {}},
        {"pad rose", {"Launch day"}},
        {"", {"Café", "Launch party", "Launch day", "Rocket launch"}},
    };
    for (const Case& c : cases) {
        const QString words = QString::fromUtf8(c.words);
        QStringList titles;
        for (const NoteEntity& e : NoteEntityQuery::matchingEvery(notes, NoteEntityQuery::wordsOf(words)))
            titles << e.title;
        EXPECT_EQ(titles, c.titles) << c.words;
    }
    EXPECT_EQ(NoteEntityQuery::wordsOf(QStringLiteral("\u2003a  b\nc\u00a0d ")), (QStringList{"a", "b", "c", "d"}));
    // The phrase search of the action itself is unchanged: the words in this order, side by side.
    EXPECT_TRUE(NoteEntityQuery::matching(notes, QStringLiteral("launch rocket")).isEmpty());
}

TEST(NoteEntity, TheSubtitleIsTheDayWithoutTheTime) {
    const QDateTime morning(QDate(2026, 5, 4), QTime(12, 5), Qt::UTC);
    const NoteEntity a{QUuid::createUuid(), QStringLiteral("A"), morning};
    const NoteEntity b{QUuid::createUuid(), QStringLiteral("B"), morning.addSecs(35 * 60)};
    const NoteEntity c{QUuid::createUuid(), QStringLiteral("C"), morning.addDays(1)};
    EXPECT_FALSE(a.subtitle().isEmpty());
    EXPECT_EQ(a.subtitle(), b.subtitle());
    EXPECT_NE(a.subtitle(), c.subtitle());
    EXPECT_TRUE(a.subtitle().contains(QStringLiteral("2026")));
}
