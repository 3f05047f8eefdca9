#include "Corvella/quickcapture/CapturePanelText.h"
#include "TessalineUtils/Paths.h"
#include "tests/Corvella/library/LibraryFixture.h"
#include "tests/Corvella/quickcapture/CapturePanelFakes.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSignalSpy>

namespace corvella::quickcapture {
namespace {

using platform::screencapture::FakeScreenCapture;
using platform::screencapture::PickedContent;
using testing::FakePanel;
using testing::FakeVoiceRecorder;
using RecorderPhase = CaptureVoiceRecorder::Phase;

QString touchFile(const QString& path) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
    return path;
}

// The model on its own: what it tells its observers, and the files it owns.
class CapturePanelModelTest : public ::testing::Test {
protected:
    testsupport::IsolatedHome home;
    tessaline::ManualClock clock;
    FakeScreenCapture screens;
    FakeVoiceRecorder recorder;
    CapturePanelModel model{screens, clock, &recorder, home.path()};
};

TEST_F(CapturePanelModelTest, EqualAssignmentsTellNobodyAndEditsInPlaceAlwaysTell) {
    QSignalSpy draft(&model, &CapturePanelModel::draftChanged);
    QSignalSpy target(&model, &CapturePanelModel::targetChanged);
    CaptureDraft d;
    d.text = QStringLiteral("idea");
    model.setDraft(d);
    model.setDraft(d);
    EXPECT_EQ(draft.count(), 1);
    model.editDraft([](CaptureDraft& x) { x.hasRecording = false; });
    EXPECT_EQ(draft.count(), 2) << "an edit in place tells even when nothing changed";

    Note note;
    note.title = QStringLiteral("Plan");
    model.setTarget(note);
    model.setTarget(note);
    EXPECT_EQ(target.count(), 1);
    note.title = QStringLiteral("Plan B");
    model.setTarget(note);
    EXPECT_EQ(target.count(), 2);
    model.setTarget(std::nullopt);
    model.setTarget(std::nullopt);
    EXPECT_EQ(target.count(), 3);
}

TEST_F(CapturePanelModelTest, RemovingAndDiscardingDeleteOnlyThePanelsOwnFiles) {
    const QString dropped = touchFile(home.path() + QStringLiteral("/dropped.pdf"));
    const QString shot = touchFile(home.path() + QStringLiteral("/shot.png"));
    const QString gone = touchFile(home.path() + QStringLiteral("/gone.png"));
    const QString movie = touchFile(home.path() + QStringLiteral("/movie.mov"));
    model.editDraft([&](CaptureDraft& d) { d.files << dropped << dropped; });
    model.addTemporary(shot, false);
    model.addTemporary(gone, false);
    model.addTemporary(movie, true);
    EXPECT_EQ(model.draft().files, (QStringList{dropped, dropped, shot, gone}));
    EXPECT_EQ(model.draft().screenRecordings, QStringList{movie});

    model.removeFile(dropped);
    EXPECT_EQ(model.draft().files, (QStringList{shot, gone})) << "both entries go";
    EXPECT_TRUE(QFile::exists(dropped)) << "a file the person added is never deleted";
    model.removeFile(shot);
    EXPECT_FALSE(QFile::exists(shot));

    QFile::remove(gone);  // someone else got there first
    model.discardTemporaries();
    EXPECT_FALSE(QFile::exists(movie));
    EXPECT_TRUE(model.temporaries().isEmpty());
}

TEST_F(CapturePanelModelTest, OnlyThePanelsOwnRecordingsCount) {
    recorder.setPhase(RecorderPhase::recording);
    EXPECT_FALSE(model.isRecording()) << "a meeting started elsewhere";
    EXPECT_TRUE(model.voiceActive()) << "still shown, so that it can be stopped";
    model.editDraft([](CaptureDraft& d) { d.hasRecording = true; });
    EXPECT_TRUE(model.isRecording());
    recorder.setPhase(RecorderPhase::idle);
    EXPECT_FALSE(model.draft().hasRecording) << "a memo that ended elsewhere leaves no mark";

    model.screenRecording().start([] {}, [](std::optional<QString>) {});
    EXPECT_TRUE(model.isRecording()) << "the screen recorder only showing its picker";
    EXPECT_FALSE(model.screenshotEnabled());
}

TEST_F(CapturePanelModelTest, Drops) {
    const QUrl a(QStringLiteral("https://a.example/x")), b(QStringLiteral("https://b.example/y"));
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf"));
    struct Case {
        const char* name;
        QString text;
        QList<QUrl> urls;
        QString textAfter;
        QStringList filesAfter;
    } cases[] = {
        {"two links on padded text",
         QStringLiteral("  idea  "),
         {a, b},
         QStringLiteral("https://a.example/x\nidea"),
         {}},
        {"one link on nothing", {}, {a}, QStringLiteral("https://a.example/x"), {}},
        {"a link with a file",
         QStringLiteral("keep"),
         {a, file},
         QStringLiteral("keep"),
         {QStringLiteral("/tmp/report.pdf")}},
        {"nothing", QStringLiteral("keep"), {}, QStringLiteral("keep"), {}},
    };
    for (const Case& c : cases) {
        model.setDraft({});
        model.setText(c.text);
        model.setIsDropTarget(true);
        model.drop(c.urls);
        EXPECT_EQ(model.text(), c.textAfter) << c.name;
        EXPECT_EQ(model.draft().files, c.filesAfter) << c.name;
        EXPECT_FALSE(model.isDropTarget()) << c.name;
    }
}

TEST(CapturePanelText, FooterSummaries) {
    using Kind = CaptureDraft::Kind;
    struct Case {
        Kind kind;
        CaptureSummary summary;
    } cases[] = {
        {Kind{}, {{}, QStringLiteral("square.and.pencil"), false}},
        {Kind{std::nullopt, false, 1, 2, false},
         {QStringLiteral("1 file \u00b7 2 screens"), QStringLiteral("square.stack"), true}},
        {Kind{QStringLiteral("example.com"), true, 0, 0, true},
         {QStringLiteral("Link to example.com \u00b7 voice"), QStringLiteral("link"), true}},
        {Kind{std::nullopt, true, 0, 0, true},
         {QStringLiteral("Note \u00b7 voice"), QStringLiteral("square.and.pencil"), true}},
        {Kind{std::nullopt, false, 0, 0, true}, {QStringLiteral("voice"), QStringLiteral("square.stack"), true}},
        {Kind{std::nullopt, true, 3, 1, false},
         {QStringLiteral("Note \u00b7 3 files \u00b7 screen"), QStringLiteral("square.and.pencil"), true}},
    };
    for (const Case& c : cases) EXPECT_EQ(captureSummary(c.kind), c.summary) << c.summary.title.toStdString();

    const Space work{QUuid::createUuid(), QStringLiteral("Work")};
    EXPECT_EQ(selectedSpaceName(work.id, {work}), QStringLiteral("Work"));
    EXPECT_EQ(selectedSpaceName(QUuid::createUuid(), {work}), QStringLiteral("No Space"));
    EXPECT_EQ(savedConfirmation(std::nullopt, {work}), QStringLiteral("Kept in your library"));
    EXPECT_EQ(savedConfirmation(QUuid::createUuid(), {work}), QStringLiteral("Kept in No Space"));
    EXPECT_EQ(savedConfirmation(work.id, {work}), QStringLiteral("Kept in Work"));
}

// The controller over a real library on a temporary folder, with fakes for everything else.
class CaptureControllerTest : public corvella::testing::LibraryTest {
protected:
    FakeScreenCapture screens;
    FakeVoiceRecorder recorder;
    FakePanel* panel = nullptr;
    QList<QStringList> transcribed;
    QList<QUuid> enriched;
    QList<QUuid> taskReadings;
    std::optional<QStringList> chosen;
    std::unique_ptr<CaptureController> controller;

    void SetUp() override {
        open();
        CaptureControllerServices services;
        services.library = [this]() -> NotesLibrary& { return *library; };
        services.recorder = &recorder;
        services.transcribe = [this](const QStringList& files) { transcribed << files; };
        services.enrichLink = [this](const QUuid& id) { enriched << id; };
        services.fileTasks = [this](const Note& note) { taskReadings << note.id; };
        services.chooseFiles = [this] { return chosen; };
        services.makePanel = [this](CaptureController&) {
            auto made = std::make_unique<FakePanel>();
            panel = made.get();
            return made;
        };
        services.screens = &screens;
        services.preferences = &prefs;
        services.clock = &clock;
        services.temporaryFolder = home.path();
        controller = std::make_unique<CaptureController>(services);
    }
    CapturePanelModel& model() { return controller->model(); }
    void type(const QString& text) { model().setText(text); }
    Note savedNote(const QString& title, const QString& body) {
        Note note = makeNote(title, clock.now());
        note.body = body;
        library->saveNote(note, false);
        return note;
    }
    void press(int key, Qt::KeyboardModifiers modifiers, bool expected, const char* what) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        EXPECT_EQ(controller->handleKey(&event), expected) << what;
    }
};

TEST_F(CaptureControllerTest, ShortcutMenuAndAddToNoteKeepOrResetTheDraft) {
    controller->toggleFromShortcut();
    ASSERT_TRUE(panel && panel->visible);
    EXPECT_EQ(model().focusRequest(), 1);
    type(QStringLiteral("first thought"));
    controller->toggleFromShortcut();
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(model().text(), QStringLiteral("first thought")) << "closing keeps the draft";

    controller->showCapture();
    controller->showCapture();  // the menu item on a visible panel
    EXPECT_EQ(panel->presentations, 2) << "a visible panel is not presented again";
    EXPECT_EQ(model().text(), QStringLiteral("first thought")) << "opening again keeps what was not saved";
    controller->save();
    controller->showCapture();
    EXPECT_EQ(model().text(), QString()) << "a saved draft makes way for a new one";

    const Note plan = savedNote(QStringLiteral("Plan"), {}), other = savedNote(QStringLiteral("Other"), {});
    controller->showAppending(plan);
    type(QStringLiteral("for the plan"));
    controller->showAppending(plan);
    EXPECT_EQ(model().text(), QStringLiteral("for the plan"));
    controller->showAppending(other);
    EXPECT_EQ(model().text(), QStringLiteral("for the plan")) << "what was typed is there to go elsewhere";
    EXPECT_EQ(model().target()->id, other.id);
}

// Escape, the shortcut or a screenshot closes the panel with its draft unsaved: however it opens again
// (the shortcut, the menu's item, the shell asking for a new capture, a note's "Add to note"), the
// typed text and the files are there, until a save files them.
TEST_F(CaptureControllerTest, WhatWasTypedComesBackHoweverThePanelOpensAgainUntilItIsSaved) {
    const QString pdf = makeFile(QStringLiteral("a.pdf"), "%PDF");
    const Note plan = savedNote(QStringLiteral("Plan"), {});
    const struct {
        const char* name;
        std::function<void()> open;
    } ways[] = {
        {"the shortcut", [&] { controller->toggleFromShortcut(); }},
        {"the menu's item", [&] { controller->showCapture(); }},
        {"the shell's new capture", [&] {
             controller->clearTarget();
             controller->show(false);
         }},
        {"a note's Add to note", [&] { controller->showAppending(plan); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        controller->showCapture();
        type(QStringLiteral("a thought worth keeping"));
        model().editDraft([&](CaptureDraft& draft) { draft.files = {pdf}; });
        controller->closePanel();  // what Escape does
        ASSERT_FALSE(panel->visible);
        way.open();
        EXPECT_TRUE(panel->visible);
        EXPECT_EQ(model().text(), QStringLiteral("a thought worth keeping"));
        EXPECT_EQ(model().draft().files, QStringList{pdf});
        controller->save();
        clock.advance(CaptureController::savedCloseDelay);
        controller->showCapture();
        EXPECT_TRUE(model().isEmpty()) << "the saved draft came back";
    }
}

TEST_F(CaptureControllerTest, KeysAreCtrlChordsOnly) {
    const QString pdf = makeFile(QStringLiteral("a.pdf"), "%PDF");
    chosen = QStringList{pdf};
    controller->showCapture();
    press(Qt::Key_O, Qt::ControlModifier, true, "Ctrl+O");
    EXPECT_EQ(model().draft().files, QStringList{pdf});
    press(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier, false, "Ctrl+Shift+O");
    press(Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier, false, "Ctrl+Alt+Return");
    press(Qt::Key_Return, Qt::NoModifier, false, "Return alone types a line");
    press(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, true, "Ctrl+keypad Enter");
    EXPECT_TRUE(model().isSaved());
    controller->showCapture();
    chosen = std::nullopt;
    press(Qt::Key_O, Qt::ControlModifier, true, "Ctrl+O cancelled");
    EXPECT_TRUE(model().draft().files.isEmpty());
}

TEST_F(CaptureControllerTest, ThePanelTakesTheKeyboardBackAfterTheFileChooser) {
    const QString pdf = makeFile(QStringLiteral("a.pdf"), "%PDF");
    controller->showCapture();
    ASSERT_TRUE(panel);
    for (const std::optional<QStringList>& answer : {std::optional<QStringList>{QStringList{pdf}},
                                                     std::optional<QStringList>{}}) {
        SCOPED_TRACE(answer ? "chosen" : "cancelled");
        chosen = answer;
        const int presented = panel->presentations;
        const int focusRequests = model().focusRequest();
        controller->addFiles();
        EXPECT_EQ(panel->presentations, presented + 1);
        EXPECT_GT(model().focusRequest(), focusRequests);
    }
    // A chooser answered after the panel went away does not bring it back.
    controller->closePanel();
    chosen = QStringList{pdf};
    const int presented = panel->presentations;
    controller->addFiles();
    EXPECT_EQ(panel->presentations, presented);
}

TEST_F(CaptureControllerTest, SavingALinkMakesOneNoteWithEnrichmentAndTaskReadingThenCloses) {
    controller->showCapture();
    type(QStringLiteral("https://www.example.com/article\nRead this later"));
    controller->save();
    ASSERT_EQ(library->notes().size(), 1);
    const Note note = library->notes().first();
    EXPECT_EQ(note.title, QStringLiteral("example.com"));
    EXPECT_EQ(note.body, QStringLiteral("Read this later"));
    EXPECT_EQ(note.source->url, QStringLiteral("https://www.example.com/article"));
    EXPECT_EQ(enriched, QList<QUuid>{note.id});
    EXPECT_EQ(taskReadings, QList<QUuid>{note.id});
    EXPECT_TRUE(model().isSaved());
    EXPECT_EQ(model().savedText(), QStringLiteral("Kept in your library"));
    clock.advance(std::chrono::milliseconds(699));
    EXPECT_TRUE(panel->visible);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(panel->visible);
}

// The panel closes a moment after a save; a new capture opened in that moment is not closed by it, and
// what is typed there stays.
TEST_F(CaptureControllerTest, ACaptureOpenedRightAfterASaveIsNotClosedByIt) {
    controller->showCapture();
    type(QStringLiteral("first thought"));
    controller->save();
    ASSERT_TRUE(model().isSaved());
    clock.advance(std::chrono::milliseconds(300));
    controller->showCapture();
    type(QStringLiteral("second thought"));
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_TRUE(panel->visible) << "closed by the earlier save";
    EXPECT_EQ(model().text(), QStringLiteral("second thought"));

    // Its own save still closes it.
    controller->save();
    clock.advance(std::chrono::milliseconds(700));
    EXPECT_FALSE(panel->visible);
}

TEST_F(CaptureControllerTest, TaskReadingFollowsTheSettings) {
    struct Case {
        std::optional<bool> find, ask;
        bool reads;
    } cases[] = {{std::nullopt, std::nullopt, true}, {std::nullopt, true, false}, {false, std::nullopt, false}};
    for (const Case& c : cases) {
        prefs.remove(QStringLiteral("tasks_find_in_new_notes"));
        prefs.remove(QStringLiteral("tasks_ask_before_adding"));
        if (c.find) prefs.setValue(QStringLiteral("tasks_find_in_new_notes"), *c.find);
        if (c.ask) prefs.setValue(QStringLiteral("tasks_ask_before_adding"), *c.ask);
        taskReadings.clear();
        controller->showCapture();
        type(QStringLiteral("Call the river office"));
        controller->save();
        EXPECT_EQ(taskReadings.size(), c.reads ? 1 : 0);
    }
}

TEST_F(CaptureControllerTest, MediaGoesToTranscriptionUnlessAddedToANote) {
    const QString a = makeFile(QStringLiteral("a.mp3"), "a"), b = makeFile(QStringLiteral("b.m4a"), "b");
    controller->showCapture();
    model().editDraft([&](CaptureDraft& d) { d.files << a << b; });
    controller->save();
    EXPECT_EQ(transcribed, QList<QStringList>{(QStringList{a, b})});
    EXPECT_TRUE(library->notes().isEmpty());
    EXPECT_TRUE(model().isSaved());

    transcribed.clear();
    const Note target = savedNote(QStringLiteral("Plan"), QStringLiteral("Existing text"));
    controller->showAppending(target);
    type(QStringLiteral("More text"));
    model().editDraft([&](CaptureDraft& d) { d.files << a; });
    controller->save();
    EXPECT_TRUE(transcribed.isEmpty());
    const Note after = *library->lookupNote(target.id);
    EXPECT_EQ(after.body, QStringLiteral("Existing text\n\nMore text"));
    EXPECT_EQ(after.source->attachmentNames, QStringList{QStringLiteral("a.mp3")});
    EXPECT_FALSE(model().target());
}

TEST_F(CaptureControllerTest, SavingWhileTheMemoRecordsFilesTheDraftIntoTheMemo) {
    const Space space = *library->createSpace(QStringLiteral("Work"), std::nullopt, std::nullopt);
    const QString pdf = makeFile(QStringLiteral("b.pdf"), "%PDF");
    controller->showCapture();
    controller->toggleVoiceMemo();
    EXPECT_EQ(recorder.starts, 1);
    EXPECT_TRUE(model().draft().hasRecording);
    EXPECT_TRUE(controller->isRecording());

    recorder.answer = savedNote(QStringLiteral("Voice memo"), QStringLiteral("Transcript"));
    type(QStringLiteral("  typed while talking  "));
    model().editDraft([&](CaptureDraft& d) {
        d.files << pdf;
        d.spaceID = space.id;
    });
    controller->save();
    ASSERT_TRUE(testsupport::spinUntil([&] { return model().isSaved(); }));
    EXPECT_EQ(recorder.stops, 1);
    const Note memo = *library->lookupNote(recorder.answer->id);
    EXPECT_EQ(memo.body, QStringLiteral("Transcript\n\ntyped while talking"));
    EXPECT_EQ(memo.source->attachmentNames, QStringList{QStringLiteral("b.pdf")});
    EXPECT_EQ(memo.spaceID, space.id);
    EXPECT_EQ(library->notes().size(), 1) << "no capture note besides the memo";
    EXPECT_TRUE(enriched.isEmpty());
}

TEST_F(CaptureControllerTest, StopOnARecordingStartedElsewhereLeavesTheDraftInThePanel) {
    recorder.answer = savedNote(QStringLiteral("Meeting"), QStringLiteral("What was said"));
    recorder.setPhase(RecorderPhase::recording);
    controller->showCapture();
    type(QStringLiteral("my own note"));
    controller->toggleVoiceMemo();
    ASSERT_TRUE(testsupport::spinUntil([&] { return recorder.stops == 1; }));
    EXPECT_EQ(model().text(), QStringLiteral("my own note"));
    EXPECT_FALSE(model().isSaved());
    EXPECT_EQ(library->lookupNote(recorder.answer->id)->body, QStringLiteral("What was said"));
}

TEST_F(CaptureControllerTest, AMemoThatDoesNotStartOrFilesNothingLeavesTheDraft) {
    const Note target = savedNote(QStringLiteral("Plan"), {});
    recorder.startFails = true;
    controller->showAppending(target);
    controller->toggleVoiceMemo();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !model().draft().hasRecording; }));
    EXPECT_EQ(recorder.followUp, std::nullopt) << "the follow-up target is cleared with the failed start";

    recorder.startFails = false;
    controller->toggleVoiceMemo();
    EXPECT_EQ(recorder.followUp, target.id);
    type(QStringLiteral("words"));
    controller->toggleVoiceMemo();  // the stop files no note
    ASSERT_TRUE(testsupport::spinUntil([&] { return recorder.stops == 1; }));
    EXPECT_FALSE(model().draft().hasRecording);
    EXPECT_FALSE(model().isSaved());
    EXPECT_EQ(model().text(), QStringLiteral("words"));
}

TEST_F(CaptureControllerTest, AScreenshotJoinsTheDraftAndIsDeletedOnceSavedOrDropped) {
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    screens.image = image;
    clock.setNow(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)));
    controller->showCapture();
    controller->takeScreenshot();
    EXPECT_FALSE(panel->visible) << "the panel makes way for the picker";
    screens.fakePicker.pick(PickedContent{PickedContent::Kind::window, 42, QRect(0, 0, 320, 200)});
    EXPECT_TRUE(panel->visible);
    ASSERT_EQ(model().draft().files.size(), 1);
    const QString shot = model().draft().files.first();
    EXPECT_EQ(shot, home.path() + QStringLiteral("/Screenshot 2026-03-05 at 14.07.09.png"));
    EXPECT_EQ(QImage(shot).size(), QSize(320, 200));

    controller->save();
    ASSERT_EQ(library->notes().size(), 1);
    EXPECT_EQ(library->notes().first().title, QStringLiteral("Screenshot"));
    EXPECT_FALSE(QFile::exists(shot)) << "the note keeps its own copy";

    controller->showCapture();
    controller->takeScreenshot();
    screens.fakePicker.cancel();
    EXPECT_TRUE(panel->visible) << "a cancel brings the panel back";
    EXPECT_TRUE(model().draft().files.isEmpty());
}

TEST_F(CaptureControllerTest, ALateSecondPickerAnswerLeavesNoOrphanScreenshot) {
    QImage image(32, 20, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    screens.image = image;
    controller->showCapture();
    controller->takeScreenshot();
    const auto late = screens.fakePicker.given;
    screens.fakePicker.pick(PickedContent{PickedContent::Kind::window, 42, QRect(0, 0, 32, 20)});
    ASSERT_EQ(model().draft().files.size(), 1);
    QFile::remove(model().draft().files.first());
    late.picked(PickedContent{PickedContent::Kind::window, 42, QRect(0, 0, 32, 20)});
    QCoreApplication::processEvents();
    EXPECT_EQ(screens.shots.size(), 1) << "no second capture";
    EXPECT_TRUE(QDir(home.path()).entryList({QStringLiteral("Screenshot*")}).isEmpty());
    EXPECT_EQ(model().draft().files.size(), 1);
}

TEST(ScreenCaptureFiles, GoToThePrivateTemporaryFolder) {
    testsupport::IsolatedHome home;
    tessaline::ManualClock clock;
    FakeScreenCapture screens;
    screens.image = QImage(4, 4, QImage::Format_RGB32);
    std::optional<QString> file;
    ScreenshotCapture shot(screens, clock);
    shot.completion = [&](std::optional<QString> f) { file = f; };
    shot.present();
    screens.fakePicker.pick(PickedContent{});
    ASSERT_TRUE(file);
    const QFileInfo info(*file);
    EXPECT_EQ(info.absolutePath(), QFileInfo(tessaline::Paths::privateTempFolder()).absoluteFilePath());
    EXPECT_EQ(QFile::permissions(info.absolutePath()) & 0x0077, 0) << "nobody else may read the captures";

    ScreenRecordingCapture recording(screens, clock);
    recording.start([] {}, [](std::optional<QString>) {});
    screens.fakePicker.pick(PickedContent{});
    EXPECT_EQ(QFileInfo(screens.lastStream->file).absolutePath(), info.absolutePath());
    recording.stop();
}

TEST_F(CaptureControllerTest, AScreenRecordingComesBackAsTheDraftsRecording) {
    controller->showCapture();
    type(QStringLiteral("demo"));
    controller->toggleScreenRecording();
    EXPECT_FALSE(panel->visible);
    screens.fakePicker.pick(PickedContent{PickedContent::Kind::display, 0, QRect(0, 0, 800, 600)});
    EXPECT_TRUE(panel->visible) << "back while recording";
    EXPECT_TRUE(model().screenActive());
    ASSERT_TRUE(screens.lastStream);
    touchFile(screens.lastStream->file);
    controller->toggleScreenRecording();
    EXPECT_TRUE(model().screenFinishing());
    EXPECT_FALSE(model().canCapture()) << "no saving while the movie is being closed";
    emit screens.lastStream->finished();
    ASSERT_EQ(model().draft().screenRecordings.size(), 1);
    EXPECT_TRUE(model().draft().screenRecordings.first().endsWith(u".mov"));
    EXPECT_EQ(model().text(), QStringLiteral("demo"));
}

// The recorder's states, with the stream's reports given by hand.
class ScreenRecordingTest : public ::testing::Test {
protected:
    testsupport::IsolatedHome home;
    tessaline::ManualClock clock;
    FakeScreenCapture screens;
    ScreenRecordingCapture recording{screens, clock, home.path()};
    QList<std::optional<QString>> handedBack;
    int starts = 0;
    using Phase = ScreenRecordingCapture::Phase;

    void start() {
        recording.start([this] { ++starts; }, [this](std::optional<QString> file) { handedBack << file; });
    }
    void record() {
        start();
        screens.fakePicker.pick(PickedContent{PickedContent::Kind::window, 7, QRect(0, 0, 640, 480)});
        ASSERT_EQ(recording.phase(), Phase::recording);
    }
    platform::screencapture::FakeScreenStream& stream() { return *screens.lastStream; }
};

TEST_F(ScreenRecordingTest, PickingEndsWithNothingWhenStoppedCancelledOrFailing) {
    start();
    EXPECT_EQ(recording.phase(), Phase::picking);
    recording.stop();
    EXPECT_EQ(recording.phase(), Phase::idle);
    EXPECT_FALSE(screens.fakePicker.isActive());
    EXPECT_EQ(handedBack, (QList<std::optional<QString>>{std::nullopt}));

    start();
    screens.fakePicker.cancel();
    screens.fakePicker.given.picked(PickedContent{});  // an update after the cancel
    EXPECT_EQ(recording.phase(), Phase::idle);
    EXPECT_EQ(handedBack.size(), 2);

    start();
    screens.fakePicker.fail(QStringLiteral("no display"));
    EXPECT_EQ(handedBack.size(), 3);
    EXPECT_EQ(starts, 0);
}

TEST_F(ScreenRecordingTest, ARecordingIsHandedBackOnceWhenItsFileIsClosed) {
    clock.setNow(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)));
    record();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stream().file, home.path() + QStringLiteral("/Screen Recording 2026-03-05 at 14.07.09.mov"));
    EXPECT_EQ(stream().started->window, 7u);
    start();  // ignored while recording
    recording.stop();
    EXPECT_EQ(recording.phase(), Phase::finishing);
    recording.stop();  // ignored while finishing
    EXPECT_EQ(stream().stops, 1);
    const QString file = stream().file;
    emit stream().finished();
    EXPECT_EQ(handedBack, (QList<std::optional<QString>>{file}));
    clock.advance(ScreenRecordingCapture::stopFallback);
    EXPECT_EQ(handedBack.size(), 1) << "the fallback finds nothing left to do";
}

TEST_F(ScreenRecordingTest, FailuresEndWithNothingAndAFailedStopFallsBackToTheFileOnDisk) {
    screens.nextStartError = QStringLiteral("busy");
    start();
    screens.fakePicker.pick(PickedContent{});
    EXPECT_EQ(recording.phase(), Phase::idle);
    EXPECT_EQ(starts, 0);

    record();
    emit stream().failed(QStringLiteral("disk full"));
    EXPECT_EQ(recording.phase(), Phase::idle);

    record();
    stream().stopError = QStringLiteral("refused");
    touchFile(stream().file);
    const QString file = stream().file;
    recording.stop();
    clock.advance(ScreenRecordingCapture::stopFallback - std::chrono::milliseconds(1));
    EXPECT_EQ(recording.phase(), Phase::finishing);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(recording.phase(), Phase::idle);
    EXPECT_EQ(handedBack, (QList<std::optional<QString>>{std::nullopt, std::nullopt, file}));
}

TEST_F(ScreenRecordingTest, AStreamThatStopsItselfCannotStayFinishing) {
    record();
    emit stream().stoppedWithError(QStringLiteral("the window went away"));
    EXPECT_EQ(recording.phase(), Phase::finishing);
    EXPECT_TRUE(recording.startedAt()) << "shown as finishing";
    clock.advance(ScreenRecordingCapture::stopFallback);
    EXPECT_EQ(recording.phase(), Phase::idle);
    EXPECT_EQ(handedBack, (QList<std::optional<QString>>{std::nullopt})) << "no file was written";

    record();
    touchFile(stream().file);
    emit stream().stoppedWithError(QStringLiteral("the window went away"));
    emit stream().finished();
    EXPECT_EQ(handedBack.size(), 2);
    EXPECT_TRUE(handedBack.last().has_value());
}

}  // namespace
}  // namespace corvella::quickcapture
