#include "Corvella/meetings/MeetingCheckpointer.h"
#include "Corvella/meetings/MeetingRecorder.h"
#include "MeetingsFixture.h"
#include "platform/session/SleepInhibitor.h"
#include "TessalineUtils/TimerWaits.h"

#include <QDirIterator>
#include <QPromise>

#include <qcoro/qcorofuture.h>
#include <future>

using namespace corvella;
using namespace corvella::testing;
using Checkpoint = corvella::meetings::MeetingCheckpoint;
using Checkpointer = corvella::meetings::MeetingCheckpointer;
using namespace std::chrono_literals;
using Phase = corvella::MeetingRecorder::Phase;
using Recorder = corvella::meetings::MeetingRecorder;

namespace {

// Delivers only what a test pushes; can be told to fail its start.
class FakeCapture final : public MeetingAudioCapture {
public:
    struct Shared {
        SampleHandler handler;
        std::function<void(Input)> lose;
        int starts = 0;
        int failingStarts = 0;
        // What a failing start that records the computer's audio says: its tap, not the microphone.
        bool systemAudioFails = false;
        Options lastOptions;
    };
    FakeCapture(std::shared_ptr<Shared> shared, Options options) : shared_(std::move(shared)), options_(options) {}
    void start(SampleHandler handler) override {
        ++shared_->starts;
        shared_->lastOptions = options_;
        if (shared_->failingStarts > 0) {
            --shared_->failingStarts;
            if (shared_->systemAudioFails && options_.includesSystemAudio)
                throw MeetingCaptureFailure::tapUnavailable(u"no default output"_qs);
            throw MeetingCaptureFailure::deviceUnavailable(u"no default input"_qs);
        }
        shared_->handler = std::move(handler);
        shared_->lose = onInputLost;
    }
    void stop() override { shared_->handler = nullptr; }

private:
    std::shared_ptr<Shared> shared_;
    Options options_;
};

}  // namespace

class RecorderTest : public MeetingsTest {
protected:
    std::shared_ptr<FakeCapture::Shared> captures = std::make_shared<FakeCapture::Shared>();
    platform::FakeSleepInhibitor inhibitor;
    std::unique_ptr<Recorder> recorder;

    void SetUp() override {
        open();
        prefs.setValue(Recorder::systemAudioConsentKey(), true);
        recorder = std::make_unique<Recorder>(Recorder::Dependencies{
            env(),
            [this](MeetingAudioCapture::Options options) -> std::unique_ptr<MeetingAudioCapture> {
                return std::make_unique<FakeCapture>(captures, options);
            },
            &inhibitor});
    }
    void TearDown() override {
        // A put-away under way finishes before the recorder, its sleep inhibitor and its clock go: it holds the
        // inhibition until it ends.
        settled();
        recorder.reset();
        QDir(NoteStore::recordingsInProgressFolder()).removeRecursively();
    }

    void startRecording(Recorder::StartOptions options = {}) {
        testsupport::await(recorder->start(options));
        ASSERT_EQ(recorder->phase(), Phase::recording);
    }
    // Pushes `seconds` of audio through the capture and lets the pump hand it on.
    void speak(double seconds, float level = 0.2f) {
        const std::vector<float> second(16000, level);
        for (int i = 0; i < int(seconds); ++i) captures->handler(second.data(), second.size());
        QCoreApplication::processEvents();
    }
    std::optional<Note> stopNow() {
        std::optional<std::optional<Note>> out;
        auto run = [&]() -> QCoro::Task<> {
            auto stopping = recorder->stop();
            out = co_await std::move(stopping);
        };
        auto running = run();
        // The writer and the recogniser finish in their own time; the deadline moves with the clock.
        testsupport::spinUntil([&] { return out.has_value(); }, 10s);
        return out.value_or(std::nullopt);
    }
    QStringList workingFiles() const { return QDir(NoteStore::recordingsInProgressFolder()).entryList(QDir::Files); }
    bool settled() {
        return testsupport::spinUntil([&] { return recorder->puttingAway().isEmpty(); }, 10s);
    }
};

TEST_F(RecorderTest, StartRefusals) {
    struct Case {
        bool microphone;
        bool system;
        bool consent;
        bool records;
        QString message;
    };
    const std::vector<Case> cases{
        {false, false, true, false,
         u"Corvella has been told not to record anything. Turn on the microphone or your computer's own audio in "
         "Recording settings."_qs},
        {false, true, false, false,
         u"Corvella needs your permission to record your computer's audio. Open Settings, then Recording, and allow "
         "recording the computer's audio."_qs},
        {true, true, false, true, QString()},
    };
    for (const Case& c : cases) {
        prefs.setValue(u"notetaker_captures_microphone"_qs, c.microphone);
        prefs.setValue(u"notetaker_captures_system_audio"_qs, c.system);
        prefs.setValue(Recorder::systemAudioConsentKey(), c.consent);
        const int notesBefore = int(library->notes().size());
        testsupport::await(recorder->start({}));
        EXPECT_EQ(recorder->phase() == Phase::recording, c.records);
        if (!c.records) {
            EXPECT_EQ(recorder->lastError().value_or(QString()), c.message);
            EXPECT_EQ(library->notes().size(), notesBefore);
        } else {
            // Without consent the computer's audio is left out, and the recorder says so.
            EXPECT_FALSE(captures->lastOptions.includesSystemAudio);
            EXPECT_TRUE(recorder->notice().has_value());
            recorder->discard();
        }
    }
}

TEST_F(RecorderTest, AFailedCaptureLeavesNothingBehind) {
    captures->failingStarts = 1;
    testsupport::await(recorder->start({}));
    EXPECT_EQ(recorder->phase(), Phase::idle);
    EXPECT_EQ(recorder->lastError(), u"Corvella could not find that microphone. Choose another one in Settings."_qs);
    EXPECT_TRUE(library->notes().isEmpty());
    EXPECT_TRUE(workingFiles().isEmpty());
    EXPECT_EQ(recorder->noteID(), std::nullopt);
}

TEST_F(RecorderTest, StartRecordStopMakesAFinishedNote) {
    startRecording({.title = QString(), .participantCount = 0});
    ASSERT_TRUE(recorder->noteID());
    const QUuid id = *recorder->noteID();
    EXPECT_EQ(library->lookupNote(id)->kind, NoteKind::memo);
    const std::optional<Checkpoint> first = Checkpointer::read(NoteStore::newWorkingRecordingURL(id));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->decodedThrough, 0);
    EXPECT_EQ(first->title, QString());

    speak(12);
    const std::optional<Note> note = stopNow();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->id, id);
    EXPECT_EQ(recorder->phase(), Phase::idle);
    EXPECT_EQ(recorder->noteID(), id);
    EXPECT_EQ(note->duration, 12);
    ASSERT_EQ(note->transcript.size(), 1);
    EXPECT_EQ(note->transcript[0].text, u"words"_qs);
    EXPECT_EQ(note->languageCode, u"en"_qs);
    EXPECT_EQ(note->title, u"words"_qs);
    ASSERT_TRUE(settled());
    EXPECT_EQ(library->lookupNote(id)->audioFileName, u"audio.m4a"_qs);
    EXPECT_EQ(media->encoded(folderOf(id) + u"/audio.m4a"_qs)->size(), 12u * 16000);
    EXPECT_TRUE(workingFiles().isEmpty());
    EXPECT_EQ(inhibitor.reasons, (QStringList{u"Finishing a meeting"_qs, u"Putting a recording away"_qs}));
    EXPECT_TRUE(testsupport::spinUntil([&] { return inhibitor.held == 0; }));
}

TEST_F(RecorderTest, TheMemoRule) {
    struct Case {
        int characters;
        double seconds;
        NoteKind kind;
    };
    for (const Case c :
         {Case{39, 59, NoteKind::memo}, Case{40, 59, NoteKind::meeting}, Case{39, 60, NoteKind::meeting}}) {
        // The text comes with the first window only; the second window of a minute hears nothing.
        auto windows = std::make_shared<int>(0);
        engine->transcribeHook = [c, windows](tessaline::SharedSamples samples,
                                              LocaleLanguage language) -> QCoro::Task<Transcript> {
            if ((*windows)++ > 0) co_return Transcript{{}, language};
            co_return Transcript{{{QString(c.characters, u'a'), 0, double(samples.size()) / 16000}}, language};
        };
        startRecording({.onCall = true});
        EXPECT_EQ(library->lookupNote(*recorder->noteID())->kind, NoteKind::meeting);
        speak(c.seconds);
        const std::optional<Note> note = stopNow();
        ASSERT_TRUE(note);
        EXPECT_EQ(note->kind, c.kind) << c.characters << " characters, " << c.seconds << " s";
        EXPECT_EQ(note->callRecord.has_value(), c.kind == NoteKind::meeting);
        ASSERT_TRUE(settled());
    }
}

TEST_F(RecorderTest, ALateTranscriptLandsAfterTheStop) {
    bool release = false;
    engine->transcribeHook = [&release](tessaline::SharedSamples samples,
                                        LocaleLanguage language) -> QCoro::Task<Transcript> {
        while (!release) {
            auto waiting = tessaline::sleepFor(5ms);
            co_await std::move(waiting);
        }
        co_return Transcript{{{u"late words"_qs, 0, double(samples.size()) / 16000}}, language};
    };
    startRecording();
    speak(3);
    std::optional<std::optional<Note>> out;
    auto run = [&]() -> QCoro::Task<> {
        auto stopping = recorder->stop();
        out = co_await std::move(stopping);
    };
    auto running = run();
    ASSERT_TRUE(testsupport::spinUntil([&] { return clock.pendingTimers() > 0; }));
    clock.advance(2499ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(out.has_value());
    clock.advance(1ms);
    ASSERT_TRUE(testsupport::spinUntil([&] { return out.has_value(); }));
    ASSERT_TRUE(*out);
    const QUuid id = (*out)->id;
    EXPECT_TRUE((*out)->transcript.isEmpty());
    EXPECT_TRUE(recorder->awaitingTranscript().contains(id));
    release = true;
    ASSERT_TRUE(settled());
    EXPECT_FALSE(recorder->awaitingTranscript().contains(id));
    EXPECT_EQ(library->lookupNote(id)->transcript.size(), 1);
    EXPECT_EQ(library->lookupNote(id)->transcript[0].text, u"late words"_qs);
}

TEST_F(RecorderTest, ADiscardDuringTheStopStaysDiscarded) {
    bool release = false;
    engine->transcribeHook = [&release](tessaline::SharedSamples samples,
                                        LocaleLanguage language) -> QCoro::Task<Transcript> {
        while (!release) {
            auto waiting = tessaline::sleepFor(5ms);
            co_await std::move(waiting);
        }
        co_return Transcript{{{u"words"_qs, 0, double(samples.size()) / 16000}}, language};
    };
    startRecording();
    const QUuid id = *recorder->noteID();
    speak(2);
    std::optional<std::optional<Note>> out;
    auto run = [&]() -> QCoro::Task<> {
        auto stopping = recorder->stop();
        out = co_await std::move(stopping);
    };
    auto running = run();
    ASSERT_EQ(recorder->phase(), Phase::finishing);
    recorder->discard();
    EXPECT_EQ(recorder->phase(), Phase::idle);
    release = true;
    ASSERT_TRUE(testsupport::spinUntil([&] { return out.has_value(); }));
    EXPECT_EQ(*out, std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_TRUE(library->notes().isEmpty());
    EXPECT_FALSE(library->lookupNoteIncludingTrash(id));
    EXPECT_TRUE(workingFiles().isEmpty());
}

TEST_F(RecorderTest, ANoteDeletedForGoodDuringThePutAwayDoesNotComeBack) {
    std::promise<void> releaseEncoding;
    std::shared_future<void> released = releaseEncoding.get_future().share();
    std::atomic<bool> encoding = false;
    media->setBeforeFinish([&] {
        encoding = true;
        released.wait();
    });
    startRecording();
    speak(2);
    const std::optional<Note> note = stopNow();
    ASSERT_TRUE(note);
    ASSERT_TRUE(testsupport::spinUntil([&] { return encoding.load(); }));
    library->deletePermanently(note->id);
    releaseEncoding.set_value();
    ASSERT_TRUE(settled());
    media->setBeforeFinish({});
    EXPECT_TRUE(workingFiles().isEmpty());
    EXPECT_TRUE(library->leftoverRecordings().isEmpty());
}

TEST_F(RecorderTest, DictationAudioAdoptedAtTheStartOfFinishingLeftoversIsFinishedInTheSamePass) {
    // The adoption makes a memo of the spooled audio, as the dictation spool does at a wake.
    std::optional<QUuid> adopted;
    recorder->adoptLeftoverDictations = [&] {
        const Note note = library->createRecordingNote(NoteKind::memo, QString(), QString());
        writeWorking(inProgress(note.id), 16000 * 3);
        adopted = note.id;
    };
    recorder->finishLeftoverRecordings();
    ASSERT_TRUE(adopted);
    // Not left as an empty note with no length until the next launch.
    EXPECT_TRUE(testsupport::spinUntil([&] {
        const std::optional<Note> note = library->lookupNote(*adopted);
        return note && note->duration == 3 && note->audioFileName;
    }));
    EXPECT_TRUE(workingFiles().isEmpty());

    // A recording of this run under way: the audio is still adopted, and left for later.
    adopted.reset();
    startRecording();
    recorder->finishLeftoverRecordings();
    EXPECT_TRUE(adopted);
    recorder->discard();
}

TEST_F(RecorderTest, AStalledCaptureIsReopenedThreeTimesThenStopped) {
    startRecording();
    speak(1);
    EXPECT_EQ(captures->starts, 1);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        for (int s = 0; s < 6; ++s) {
            clock.advance(1s);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(recorder->restarts(), attempt);
        EXPECT_EQ(captures->starts, attempt + 1);
    }
    for (int s = 0; s < 6 && recorder->phase() == Phase::recording; ++s) {
        clock.advance(1s);
        testsupport::spinUntil([&] { return recorder->phase() != Phase::finishing; }, 2s);
    }
    ASSERT_TRUE(testsupport::spinUntil([&] { return recorder->phase() == Phase::idle; }));
    EXPECT_EQ(recorder->lastError(),
              u"Corvella stopped hearing this meeting and ended the recording. Everything up "
              "to that point has been kept."_qs);
    ASSERT_TRUE(settled());
    EXPECT_EQ(library->lookupNote(*recorder->noteID())->duration, 1);
}

// The computer's audio or the microphone goes away mid-recording, or will not open again at a
// reopen: the recording goes on with the other input, and the notice names the one that went.
TEST_F(RecorderTest, AnInputThatGoesAwayIsLeftOutAndNamedWhileTheOtherRecordsOn) {
    using Input = MeetingAudioCapture::Input;
    const QString noComputerAudio =
        u"Your computer's audio went away, so Corvella goes on recording your microphone only."_qs;
    const QString noMicrophone =
        u"Your microphone went away, so Corvella goes on recording your computer's audio only."_qs;
    for (const Input input : {Input::systemAudio, Input::microphone}) {
        SCOPED_TRACE(input == Input::systemAudio ? "computer's audio" : "microphone");
        startRecording();
        speak(1);
        ASSERT_TRUE(captures->lose);
        captures->lose(input);
        QCoreApplication::processEvents();
        EXPECT_EQ(recorder->phase(), Phase::recording);
        EXPECT_EQ(recorder->wantsSystemAudio(), input != Input::systemAudio);
        EXPECT_EQ(recorder->wantsMicrophone(), input != Input::microphone);
        EXPECT_EQ(recorder->notice(), input == Input::systemAudio ? noComputerAudio : noMicrophone);
        speak(2);
        EXPECT_EQ(captures->starts, 1) << "the capture goes on; nothing is reopened";
        ASSERT_TRUE(stopNow());
        captures->starts = 0;
    }

    // The computer's audio will not open at a reopen: it is left out, not the microphone.
    captures->systemAudioFails = true;
    startRecording();
    speak(1);
    captures->failingStarts = 1;
    for (int s = 0; s < 6; ++s) {
        clock.advance(1s);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(captures->starts, 2);
    EXPECT_FALSE(recorder->wantsSystemAudio());
    EXPECT_TRUE(recorder->wantsMicrophone());
    for (int s = 0; s < 6; ++s) {
        clock.advance(1s);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(captures->starts, 3);
    EXPECT_TRUE(captures->lastOptions.includesMicrophone);
    EXPECT_FALSE(captures->lastOptions.includesSystemAudio);
    EXPECT_EQ(recorder->phase(), Phase::recording);
    ASSERT_TRUE(stopNow());
}

TEST_F(RecorderTest, TheLengthLimitWarnsTwoMinutesAheadThenStopsAndSaysWhy) {
    recorder->lengthLimit = [](const tessaline::Preferences&) { return std::optional<double>(122); };
    // The writer counts what it wrote on its own queue: a tick reads its count once that has caught up.
    const auto tick = [&] {
        testsupport::spinUntil([] { return false; }, 150ms);
        clock.advance(1s);
        QCoreApplication::processEvents();
    };
    startRecording();
    speak(1);
    tick();
    EXPECT_FALSE(recorder->isNearingLimit());
    EXPECT_EQ(recorder->message(), std::nullopt);
    speak(2);
    for (int i = 0; i < 3 && !recorder->isNearingLimit(); ++i) tick();
    EXPECT_TRUE(recorder->isNearingLimit());
    EXPECT_EQ(recorder->message(),
              u"This recording stops in less than 2 minutes, at the length you set in Recording settings."_qs);
    speak(120);
    for (int i = 0; i < 3 && recorder->phase() == Phase::recording; ++i) tick();
    ASSERT_TRUE(testsupport::spinUntil([&] { return recorder->phase() == Phase::idle; }, 10s));
    const QString stopped = u"This recording reached the length you set and was stopped. It has been kept."_qs;
    EXPECT_EQ(recorder->lastError(), stopped);
    EXPECT_EQ(recorder->message(), stopped);
    ASSERT_TRUE(settled());
    EXPECT_EQ(library->lookupNote(*recorder->noteID())->duration, 123);
    recorder->dismissMessage();
    EXPECT_EQ(recorder->message(), std::nullopt);
}

TEST_F(RecorderTest, TheMicrophoneOnlyNoticeShowsWhileItRecordsAndARefusalUntilPutAway) {
    prefs.setValue(Recorder::systemAudioConsentKey(), false);
    startRecording();
    EXPECT_EQ(recorder->message(),
              u"Recording your microphone only. To include your computer's audio, allow it in "
              "Recording settings."_qs);
    recorder->discard();
    EXPECT_EQ(recorder->message(), std::nullopt);  // said of a recording that is over

    prefs.setValue(u"notetaker_captures_microphone"_qs, false);
    prefs.setValue(u"notetaker_captures_system_audio"_qs, false);
    testsupport::await(recorder->start({}));
    EXPECT_EQ(recorder->phase(), Phase::idle);
    EXPECT_TRUE(
        recorder->message().value_or(QString()).startsWith(u"Corvella has been told not to record anything."_qs));
    recorder->dismissMessage();
    EXPECT_EQ(recorder->message(), std::nullopt);
}

TEST_F(RecorderTest, PauseResumeAndACallDuringAMemo) {
    startRecording();
    speak(2);
    // The file grows before the writer counts what it wrote, so wait on the count itself: each tick
    // reads it into the elapsed time. Three ticks stay clear of the stalled-capture check.
    for (int tick = 0; tick < 3 && recorder->elapsed() < 2; ++tick) {
        clock.advance(1s);
        testsupport::spinUntil([&] { return recorder->elapsed() >= 2; }, 2s);
    }
    ASSERT_EQ(recorder->elapsed(), 2);
    recorder->pause(true);
    EXPECT_EQ(recorder->phase(), Phase::paused);
    EXPECT_EQ(recorder->elapsed(), 2);
    recorder->pause(true);  // not recording: nothing
    captures->failingStarts = 1;
    recorder->resume();
    EXPECT_EQ(recorder->phase(), Phase::paused);
    EXPECT_EQ(recorder->lastError(), u"Corvella could not find that microphone. Choose another one in Settings."_qs);
    recorder->resume();
    EXPECT_EQ(recorder->phase(), Phase::recording);
    EXPECT_EQ(recorder->lastError(), std::nullopt);

    EXPECT_TRUE(recorder->noteCallStarted(u"Meet"_qs));
    EXPECT_FALSE(recorder->noteCallStarted(u"Meet"_qs));
    const Note note = *library->lookupNote(*recorder->noteID());
    EXPECT_EQ(note.kind, NoteKind::meeting);
    EXPECT_EQ(note.callRecord->value(u"app").toString(), u"Meet"_qs);
    recorder->discard();
    EXPECT_EQ(recorder->noteID(), std::nullopt);
    EXPECT_TRUE(library->notes().isEmpty());
}

TEST_F(RecorderTest, AFollowUpIsAppendedOrKeptWhenItsTargetIsGone) {
    Note target = library->createRecordingNote(NoteKind::meeting, u"Planning"_qs, QString());
    target.duration = 30;
    library->saveNote(target, false);
    recorder->setFollowUpTarget(target.id);
    startRecording();
    const QUuid own = *recorder->noteID();
    speak(4);
    const std::optional<Note> appended = stopNow();
    ASSERT_TRUE(appended);
    EXPECT_EQ(appended->id, target.id);
    EXPECT_EQ(appended->duration, 34);
    ASSERT_EQ(appended->transcript.size(), 1);
    EXPECT_EQ(appended->transcript[0].start, 30);
    EXPECT_FALSE(library->lookupNote(own));
    EXPECT_EQ(recorder->noteID(), target.id);
    EXPECT_EQ(recorder->followUpTarget(), std::nullopt);
}

// The after-stop step: tasks and a summary, each after the wait, for the note as it still is.
class AfterStopTest : public RecorderTest {
protected:
    struct Asked {
        Note note;
        std::shared_ptr<QPromise<std::optional<NoteSummary>>> answer;
    };
    std::vector<Asked> summaries;
    QList<QUuid> filed;
    QSet<QUuid> withTasks;

    void SetUp() override {
        RecorderTest::SetUp();
        recorder->afterStop.hasTasks = [this](const QUuid& id) { return withTasks.contains(id); };
        recorder->afterStop.fileTasks = [this](Note note) -> QCoro::Task<> {
            filed.append(note.id);
            co_return;
        };
        recorder->afterStop.summarize = [this](Note note, QList<Space>) -> QCoro::Task<std::optional<NoteSummary>> {
            auto answer = std::make_shared<QPromise<std::optional<NoteSummary>>>();
            answer->start();
            summaries.push_back({note, answer});
            QFuture<std::optional<NoteSummary>> future = answer->future();
            co_return co_await future;
        };
    }
    Note saved(NoteKind kind, int words) {
        Note note = library->createRecordingNote(kind, QString(), QString());
        QStringList text;
        for (int i = 0; i < words; ++i) text << u"word"_qs;
        note.transcript = {noteSegment(text.join(u' '), 0, 10)};
        library->saveNote(note, false);
        return *library->lookupNote(note.id);
    }
    static void answer(const Asked& asked, std::optional<NoteSummary> summary) {
        asked.answer->addResult(summary);
        asked.answer->finish();
    }
    void turn() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
};

TEST_F(AfterStopTest, SummaryFromTwentyFiveWordsAndTasksByKindAndSettings) {
    struct Case {
        NoteKind kind;
        int words;
        bool askBeforeAdding;
        bool findTasks;
        bool hasTasks;
        bool summarized;
        bool tasksFiled;
    };
    const std::vector<Case> cases{
        {NoteKind::memo, 24, false, true, false, false, true},
        {NoteKind::memo, 25, false, true, false, true, true},
        {NoteKind::memo, 25, true, true, false, true, false},
        {NoteKind::meeting, 25, true, true, false, true, true},
        {NoteKind::meeting, 25, false, false, false, true, false},
        {NoteKind::meeting, 25, false, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        prefs.setValue(u"tasks_ask_before_adding"_qs, c.askBeforeAdding);
        prefs.setValue(u"tasks_find_in_new_notes"_qs, c.findTasks);
        summaries.clear();
        filed.clear();
        const Note note = saved(c.kind, c.words);
        if (c.hasTasks) withTasks.insert(note.id);
        recorder->scheduleSummaryAndTasks(note, tessaline::Duration::zero());
        EXPECT_EQ(recorder->summariesDue().contains(note.id), c.summarized);
        // With no wait the work begins at the next turn of the event loop, not inside the call.
        EXPECT_TRUE(summaries.empty());
        EXPECT_TRUE(filed.isEmpty());
        turn();
        EXPECT_EQ(filed.contains(note.id), c.tasksFiled);
        ASSERT_EQ(summaries.size(), c.summarized ? 1u : 0u);
        if (!c.summarized) continue;
        NoteSummary summary;
        summary.title = u"Budget review"_qs;
        summary.overview = u"The budget."_qs;
        answer(summaries[0], summary);
        ASSERT_TRUE(testsupport::spinUntil([&] { return !recorder->summariesDue().contains(note.id); }));
        const Note after = *library->lookupNote(note.id);
        EXPECT_EQ(after.summary, summary);
        EXPECT_EQ(after.title, u"Budget review"_qs);
        EXPECT_EQ(after.updatedAt, note.updatedAt);
    }
    prefs.setValue(u"notes_automatic_summary"_qs, false);
    const Note off = saved(NoteKind::meeting, 30);
    recorder->scheduleSummaryAndTasks(off, tessaline::Duration::zero());
    EXPECT_FALSE(recorder->summariesDue().contains(off.id));
}

// After the wait the note is read again: a new transcript or a deletion ends the work, a failed
// summary changes nothing, and the note always leaves the summaries due.
TEST_F(AfterStopTest, TheNoteIsReadAgainAfterTheWait) {
    const Note replaced = saved(NoteKind::meeting, 30);
    const Note deleted = saved(NoteKind::meeting, 30);
    const Note failing = saved(NoteKind::meeting, 30);
    for (const Note& note : {replaced, deleted, failing}) recorder->scheduleSummaryAndTasks(note, 10s);
    Note changed = replaced;
    changed.transcript = {noteSegment(u"other words entirely"_qs, 0, 2)};
    library->saveNote(changed, true);
    turn();
    clock.advance(10s);
    turn();
    EXPECT_FALSE(filed.contains(replaced.id));
    EXPECT_FALSE(recorder->summariesDue().contains(replaced.id));
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(filed, (QList<QUuid>{deleted.id, failing.id}));

    library->deletePermanently(deleted.id);
    NoteSummary summary;
    summary.overview = u"Late."_qs;
    answer(summaries[0], summary);
    answer(summaries[1], std::nullopt);
    ASSERT_TRUE(testsupport::spinUntil([&] { return recorder->summariesDue().isEmpty(); }));
    EXPECT_FALSE(library->lookupNoteIncludingTrash(deleted.id));
    EXPECT_EQ(library->lookupNote(failing.id)->summary, std::nullopt);
}

TEST_F(AfterStopTest, ASecondRunWhileTheFirstWaitsIsDueOnceAndTheFirstToEndClearsIt) {
    const Note note = saved(NoteKind::meeting, 30);
    recorder->scheduleSummaryAndTasks(note, tessaline::Duration::zero());
    recorder->scheduleSummaryAndTasks(note, tessaline::Duration::zero());
    EXPECT_EQ(recorder->summariesDue(), QSet<QUuid>{note.id});
    turn();
    ASSERT_EQ(summaries.size(), 2u);
    answer(summaries[1], std::nullopt);
    ASSERT_TRUE(testsupport::spinUntil([&] { return recorder->summariesDue().isEmpty(); }));
    answer(summaries[0], std::nullopt);
    turn();
    EXPECT_TRUE(recorder->summariesDue().isEmpty());
}
