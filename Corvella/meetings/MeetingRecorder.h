#pragma once

#include "Corvella/capture/ThreadSafeAudioStores.h"
#include "Corvella/engines/Transcript.h"
#include "Corvella/meetings/MeetingAudioCapture.h"
#include "Corvella/meetings/MeetingEnvironment.h"
#include "Corvella/meetings/RecordingBounds.h"
#include "Corvella/notes/Note.h"
#include "Corvella/shell/ShellSeams.h"
#include "Corvella/spaces/Space.h"
#include "TessalineDictation/Capture/AudioSpectrumComputation.h"
#include "TessalineUtils/Cancellation.h"
#include "TessalineUtils/Clock.h"

#include <QFuture>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace platform {
class SleepInhibitor;
}

namespace corvella {

class MeetingAudioWriter;
class WindowedTranscriber;

namespace meetings {

// The one recorder of meetings, calls and voice memos into notes (main thread). Observers are told
// through `changed` after any tracked field took a new value, and `phaseChanged` after a phase change.
class MeetingRecorder final : public QObject, public corvella::MeetingRecorder {
    Q_OBJECT
    Q_PROPERTY(int phase READ phaseValue NOTIFY changed)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY changed)
    Q_PROPERTY(QString liveTranscript READ liveTranscript NOTIFY changed)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY changed)
    Q_PROPERTY(QString notice READ noticeText NOTIFY changed)
    Q_PROPERTY(bool isNearingLimit READ isNearingLimit NOTIFY changed)
    Q_PROPERTY(QString message READ messageText NOTIFY changed)
    Q_PROPERTY(bool isPausedForCall READ isPausedForCall NOTIFY changed)
    Q_PROPERTY(float level READ level NOTIFY changed)
    Q_PROPERTY(bool isListening READ isListening NOTIFY changed)

public:
    using CaptureFactory = std::function<std::unique_ptr<MeetingAudioCapture>(MeetingAudioCapture::Options)>;

    struct Dependencies {
        MeetingEnvironment env;
        CaptureFactory makeCapture;
        platform::SleepInhibitor* inhibitor = nullptr;  // none: sleep is not held off
    };

    struct StartOptions {
        QString title;
        std::optional<QString> spaceName;
        int participantCount = 1;
        QStringList attendeeDomains;
        std::optional<QString> ownDomain;
        QStringList memoryKeys;
        bool onCall = false;
    };

    // Stored under this key once the user allowed recording the computer's audio.
    static QString systemAudioConsentKey();

    explicit MeetingRecorder(Dependencies deps, QObject* parent = nullptr);
    ~MeetingRecorder() override;

    static MeetingRecorder* shared();
    static void setShared(MeetingRecorder* recorder);

    // The shell's view.
    Phase phase() const override { return phase_; }
    double elapsed() const override { return elapsed_; }
    std::optional<QUuid> noteID() const override { return noteID_; }
    std::optional<QUuid> followUpTarget() const override { return followUpTarget_; }
    void startByHand() override;
    void stop(std::function<void(std::optional<QUuid>)> done) override;
    std::optional<QString> message() const override;
    // The user has read the message: the failure and the notice are put away until something new happens.
    void dismissMessage();
    void finishLeftoverRecordings() override;

    QCoro::Task<> start(StartOptions options);
    QCoro::Task<std::optional<Note>> stop();
    void discard();
    void pause(bool keepCapture = true);
    void resume();
    bool noteCallStarted(const std::optional<QString>& app);
    QCoro::Task<> finishLeftovers();
    void setFollowUpTarget(std::optional<QUuid> target);

    const QString& liveTranscript() const { return liveTranscript_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    const std::optional<QString>& notice() const { return notice_; }
    bool isNearingLimit() const { return isNearingLimit_; }
    bool isPausedForCall() const { return isPausedForCall_; }
    bool isCall() const { return isCall_; }
    bool isListening() const { return isListening_; }
    float level() const { return level_; }
    bool wantsMicrophone() const { return wantsMicrophone_; }
    bool wantsSystemAudio() const { return wantsSystemAudio_; }
    int restarts() const { return restarts_; }
    int participantCount() const { return participantCount_; }
    const QStringList& attendeeDomains() const { return attendeeDomains_; }
    const std::optional<QString>& ownDomain() const { return ownDomain_; }
    const QStringList& memoryKeys() const { return memoryKeys_; }
    const QSet<QUuid>& puttingAway() const { return puttingAway_; }
    const QSet<QUuid>& awaitingTranscript() const { return awaitingTranscript_; }
    const QSet<QUuid>& summariesDue() const { return summariesDue_; }
    // Whoever writes a note's summary marks it here first, so that nobody else writes it too.
    void setSummaryDue(const QUuid& id, bool due) {
        QSet<QUuid> next = summariesDue_;
        if (due)
            next.insert(id);
        else
            next.remove(id);
        assign(summariesDue_, next);
    }
    const QSet<QUuid>& discardedAfterStop() const { return discardedAfterStop_; }
    MeetingAudioCapture* capture() const { return capture_.get(); }
    // The library, router and clock the recorder works with.
    const MeetingEnvironment& environment() const { return deps_.env; }
    ThreadSafeAudioBands& audioBands() { return *audioBands_; }
    tessaline::Duration summaryWaitAtStop = tessaline::Duration::zero();
    // The longest a recording may run, in seconds; none for no limit. Read at every tick.
    std::function<std::optional<double>(const tessaline::Preferences&)> lengthLimit =
        [](const tessaline::Preferences& p) { return NotetakerLimits::seconds(NotetakerLimits::current(p)); };
    std::function<void(const Note&)> onTranscriptLanded;
    // Makes notes of the dictation audio an earlier run left behind, so that finishing the leftover
    // recordings finishes them too.
    std::function<void()> adoptLeftoverDictations;

    // What the after-stop step reaches in other subsystems; a part left empty is skipped.
    struct AfterStopServices {
        // Whether the tasks library already holds tasks of this note; filing reads new ones out of it.
        std::function<bool(const QUuid&)> hasTasks;
        std::function<QCoro::Task<>(Note)> fileTasks;
        // None when no summary came back (refused or failed).
        std::function<QCoro::Task<std::optional<NoteSummary>>(Note, QList<Space>)> summarize;
        std::function<void(const QUuid&)> readIdeas;
    };
    AfterStopServices afterStop;
    // Files tasks from a finished note and asks for its summary, each in a task of its own after `wait`.
    void scheduleSummaryAndTasks(const Note& note, tessaline::Duration wait);

signals:
    void changed();
    void phaseChanged(corvella::MeetingRecorder::Phase phase);

private:
    struct FinishResult {
        Transcript transcript;
        std::int64_t dropped = 0;
    };
    struct Pipeline;

    int phaseValue() const { return int(phase_); }
    QString lastErrorText() const { return lastError_.value_or(QString()); }
    QString noticeText() const { return notice_.value_or(QString()); }
    QString messageText() const { return message().value_or(QString()); }
    void setPhase(Phase phase);
    template <typename T>
    void assign(T& field, const T& value) {
        if (field == value) return;
        field = value;
        emit changed();
    }
    void resetMeters();
    void resetPipeline();
    void beginCapture();
    // One input of a recording of both went away while the other carries on.
    void inputLost(MeetingAudioCapture::Input input);
    void tearDownWriter();
    void launchTicker();
    QCoro::Task<> runPump(tessaline::CancellationToken token, std::shared_ptr<SampleQueue> queue,
                          std::shared_ptr<WindowedTranscriber> transcriber);
    QCoro::Task<> runTicker(tessaline::CancellationToken token);
    QCoro::Task<> storageRanOut();
    QCoro::Task<> reopenMicrophone();
    bool isOutOfStorage();
    QCoro::Task<> drainForStop(std::shared_ptr<Pipeline> pipeline, std::shared_ptr<QPromise<FinishResult>> promise);
    QCoro::Task<std::optional<FinishResult>> waitForTranscript(QFuture<FinishResult> finishing);
    QCoro::Task<> putAwayInBackground(QFuture<FinishResult> finishing, bool wasLate, Note note, double seconds,
                                      std::shared_ptr<MeetingAudioWriter> writer, bool keepAudio, StopLatency latency,
                                      std::shared_ptr<void> inhibition);
    QCoro::Task<std::optional<tessaline::Duration>> putAwayAudio(std::shared_ptr<MeetingAudioWriter> writer, Note note,
                                                                 bool keepAudio);
    void landLateTranscript(const QUuid& id, const Transcript& transcript, double seconds);
    QCoro::Task<Note> appendFollowUp(Note own, Note target, bool keepAudio, double seconds,
                                     QFuture<FinishResult> finishing);
    void fillNote(Note& note, const Transcript& transcript, bool complete, double seconds);
    void scheduleTasks(const Note& note, tessaline::Duration wait);
    QCoro::Task<> summarizeLater(Note note, tessaline::Duration wait);
    std::shared_ptr<void> inhibit(const QString& reason);
    tessaline::Clock& clock() const { return deps_.env.clockRef(); }
    tessaline::Preferences& prefs() const { return deps_.env.prefs(); }

    Dependencies deps_;
    Phase phase_ = Phase::idle;
    double elapsed_ = 0;
    QString liveTranscript_;
    std::optional<QUuid> noteID_;
    std::optional<QUuid> followUpTarget_;
    std::optional<tessaline::Duration> startedAt_;
    std::optional<QString> lastError_;
    std::optional<QString> notice_;
    bool isNearingLimit_ = false;
    bool isPausedForCall_ = false;
    std::optional<tessaline::Duration> lastSpaceCheck_;
    int participantCount_ = 1;
    QStringList attendeeDomains_;
    std::optional<QString> ownDomain_;
    QStringList memoryKeys_;
    bool isCall_ = false;
    QSet<QUuid> summariesDue_;
    std::shared_ptr<ThreadSafeAudioBands> audioBands_;
    float level_ = 0;
    bool isListening_ = false;
    std::shared_ptr<tessaline::AudioSpectrumComputation> spectrum_;
    std::shared_ptr<Pipeline> pipeline_;
    std::unique_ptr<MeetingAudioCapture> capture_;
    bool wantsMicrophone_ = true;
    bool wantsSystemAudio_ = true;
    std::optional<tessaline::Duration> lastSampleAt_;
    int restarts_ = 0;
    QSet<QUuid> puttingAway_;
    QSet<QUuid> discardedAfterStop_;
    QSet<QUuid> awaitingTranscript_;
    bool abandonStart_ = false;
    // A discard during a stop: the stop deletes what it would have saved.
    QSet<QUuid> discardedWhileFinishing_;
    std::shared_ptr<std::atomic<bool>> levelPosted_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<float>> pendingLevel_ = std::make_shared<std::atomic<float>>(0.0f);
};

}  // namespace meetings
}  // namespace corvella
