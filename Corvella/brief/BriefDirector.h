#pragma once

#include "Corvella/brief/BriefReading.h"
#include "Corvella/brief/BriefRecorder.h"
#include "Corvella/brief/CallContext.h"
#include "Corvella/brief/CallMemory.h"
#include "Corvella/brief/MeetingIntelligence.h"
#include "Corvella/server/Profile.h"
#include "Corvella/shell/ShellSeams.h"
#include "TessalineUtils/Cancellation.h"
#include "TessalineUtils/Clock.h"

#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace tessaline {
class Preferences;
}

namespace corvella {

class NotesLibrary;

namespace brief {

// Runs the live brief of a call: follows the recorder, takes readings, shows the panel, and at the end
// writes the call record, the brief and the debrief into the meeting's note. Main thread only.
class BriefDirector final : public QObject, public corvella::BriefDirector {
    Q_OBJECT

public:
    struct Stage {
        enum class Kind { off, listening, live, rating, rated, failed };
        Kind kind = Kind::off;
        std::optional<Debrief> debrief;  // rated
        QString message;                 // failed
        bool operator==(const Stage&) const = default;
        static Stage of(Kind kind) { return {kind, std::nullopt, {}}; }
        bool isFollowing() const { return kind == Kind::listening || kind == Kind::live; }
    };
    enum class KindState { open, settled, chosen };

    struct Dependencies {
        NotesLibrary* library = nullptr;
        MeetingIntelligence* intelligence = nullptr;
        // The shared recorder; none before it exists.
        std::function<BriefRecorder*()> recorder;
        // The tasks library's profile, client domains and profile update.
        std::function<Profile()> profile;
        std::function<QSet<QString>()> clientDomains;
        std::function<void(const Profile&)> updateProfile;
        tessaline::Clock* clock = &tessaline::Clock::system();
        tessaline::Preferences* prefs = nullptr;
        // "Profile" in the local notes location: the call memory and coach context.
        QString profileFolder;
        // Made the first time the panel is needed; none shows nothing.
        using PanelFactory = std::function<std::unique_ptr<BriefPanelHost>(BriefDirector&)>;
        PanelFactory makePanel;
    };

    static constexpr std::chrono::seconds tick{2};
    static constexpr std::chrono::seconds inTimeLimit{15};
    static constexpr std::chrono::seconds nothingNowFor{4};
    static constexpr std::chrono::seconds withdrawAfter{45};

    explicit BriefDirector(Dependencies deps, QObject* parent = nullptr);
    ~BriefDirector() override;

    // The shell's seam.
    void readNow() override;
    void followPhaseChange(MeetingRecorder::Phase phase) override;
    void followIfRecording() override;

    void toggleCollapsed() { assign(isCollapsed_, !isCollapsed_); }
    void close();
    void chooseKind(std::optional<CallWho> who, std::optional<CallPurpose> purpose);
    void clearNothingNow();
    // "Hide this" on a card: the live line, the cue and the quiet card go.
    void hideCard();

    const Stage& stage() const { return stage_; }
    const MeetingBrief& brief() const { return brief_; }
    bool isThinking() const { return isThinking_; }
    const std::optional<QString>& notice() const { return notice_; }
    double elapsed() const { return elapsed_; }
    bool isCollapsed() const { return isCollapsed_; }
    const std::optional<CoachCue>& cue() const { return cue_; }
    const std::optional<LiveLine>& live() const { return live_; }
    bool nothingNow() const { return nothingNow_; }
    const QString& lastPayload() const { return lastPayload_; }
    KindState kindState() const { return kindState_; }
    bool isDismissed() const { return isDismissed_; }
    const std::optional<CallKind>& guessedKind() const { return guessedKind_; }
    const std::optional<CallKind>& firstReadKind() const { return firstReadKind_; }
    const std::optional<CallKind>& settledKind() const { return settledKind_; }
    bool userChangedKind() const { return userChangedKind_; }
    const QString& previousCall() const { return previousCall_; }
    int readings() const { return readings_; }
    int failures() const { return failures_; }
    bool isLooping() const { return loop_.has_value(); }

    // Earlier calls with the same people: notes with a brief sharing one of `externalDomains`, and the
    // notes with a brief in their Spaces, oldest first; never the meeting's own note.
    static QList<Note> earlierCalls(const QStringList& externalDomains, const QList<Note>& notes,
                                    const std::optional<QUuid>& meetingNote);
    // The loop's trigger for a transcript of `length` characters.
    bool shouldRead(qsizetype length) const;

signals:
    // After any observed property took a new value.
    void changed();

private:
    template <typename T>
    void assign(T& field, const T& value) {
        if (field == value) return;
        field = value;
        emit changed();
    }
    BriefRecorder* recorder() const { return deps_.recorder ? deps_.recorder() : nullptr; }
    tessaline::Clock& clock() const { return *deps_.clock; }
    BriefPanelHost* panel();

    void begin();
    void end();
    void windDown();
    void prepareKind();
    void recordCallKinds(const QUuid& noteID);
    void saveBriefInto(const QUuid& noteID);
    QCoro::Task<> runLoop(tessaline::CancellationToken token);
    QCoro::Task<> takeReading(QString transcript, bool asked);
    QCoro::Task<> readWhenAsked();
    QCoro::Task<> runDebrief(QUuid noteID, quint64 generation);
    void storeLateDebrief(const QUuid& noteID, const Debrief& debrief);
    bool wantsCue() const;
    void applyReading(const BriefReading& reading, const QString& transcript, double stretchStart);
    void applyLiveAndCue(const std::optional<LiveLine>& live,
                         const std::optional<MeetingIntelligence::Result<std::optional<CoachCue>>>& cue, bool inTime,
                         tessaline::Duration requestedAt);
    void afterAsk();
    void readingFailed(const MeetingIntelligence::Failure& failure);
    void stopLoop();

    Dependencies deps_;
    CallMemoryStore memory_;
    CallContextStore contextStore_;
    Stage stage_;
    MeetingBrief brief_;
    bool isThinking_ = false;
    std::optional<QString> notice_;
    double elapsed_ = 0;
    bool isCollapsed_ = false;
    std::optional<CoachCue> cue_;
    std::optional<LiveLine> live_;
    bool nothingNow_ = false;
    tessaline::TimerHandle nothingTask_;
    QString lastPayload_;
    KindState kindState_ = KindState::open;
    std::optional<tessaline::CancellationToken> loop_;
    tessaline::TimerHandle withdrawal_;
    bool cueStopped_ = false;
    bool wantsAsk_ = false;
    qsizetype readLength_ = 0;
    std::optional<tessaline::Duration> lastReadAt_;
    double stretchBeganAt_ = 0;
    int failures_ = 0;
    int readings_ = 0;
    std::optional<CallKind> lastReadKind_;
    std::optional<CallKind> guessedKind_;
    std::optional<CallKind> firstReadKind_;
    std::optional<CallKind> settledKind_;
    bool userChangedKind_ = false;
    QString previousCall_;
    bool isDismissed_ = false;
    // Which meeting the brief belongs to: a reading or debrief asked for an earlier one is never
    // applied to this one.
    quint64 generation_ = 0;
    std::unique_ptr<BriefPanelHost> panel_;
};

}  // namespace brief
}  // namespace corvella
