#pragma once

#include "Corvella/capture/VoiceRecorder.h"
#include "Corvella/dictation/CorrectionLearning.h"
#include "Corvella/dictation/DictationIndicator.h"
#include "Corvella/dictation/DictationSession.h"
#include "Corvella/dictation/LetterBinding.h"
#include "Corvella/dictation/MainTask.h"
#include "Corvella/dictation/ModifierKeyMonitor.h"
#include "Corvella/dictation/TextDelivery.h"
#include "Corvella/engines/EngineRouter.h"
#include "Corvella/engines/LivePreview.h"
#include "Corvella/shell/ShellSeams.h"
#include "TessalineDictation/postprocessing/SentenceContextFitter.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>

namespace platform {
class Accessibility;
class Workspace;
}  // namespace platform
namespace platform::hardware {
class Hardware;
}
namespace tessaline {
class DictationStretches;
class Preferences;
}  // namespace tessaline

namespace corvella {

class AppState;
class AsrGate;
class AudioDucker;
class AudioDeviceProviding;
class EnhancementService;

// A rewrite preset as the badge shows it.
struct PresetBadge {
    QString name;
    std::optional<QString> symbol;
};

// Everything the dictation road reaches outside itself. `live` gives the running application's;
// tests replace what they need. A neighbour that is not built yet reads as "off".
struct DictationServices {
    tessaline::Clock* clock = nullptr;
    tessaline::Preferences* prefs = nullptr;
    platform::Accessibility* accessibility = nullptr;
    platform::Workspace* workspace = nullptr;
    platform::hardware::Hardware* hardware = nullptr;
    VoiceRecorder::Environment recorder;
    // The controller's own device client (microphone watch, capture summary).
    std::shared_ptr<AudioDeviceProviding> deviceClient;
    std::function<std::unique_ptr<AudioDucker>()> makeDucker;
    std::vector<EnginePtr> engines;
    AsrGate* gate = nullptr;
    std::function<std::unique_ptr<DictationIndicator>()> makeIndicator;
    ModifierKeyMonitor::TapFactory tapFactory;

    // The focused field: its caret rectangle and the text on either side of the caret.
    std::function<std::optional<QRectF>()> caretBounds;
    std::function<std::optional<tessaline::CaretText>()> textAroundCaret;
    std::function<QString(const QString& text, const std::optional<tessaline::CaretText>& around)> fitToSentence;

    DictationSession::PostProcess postProcess;
    DictationSession::Translate translate;
    DictationSession::Enhance enhance;
    std::function<QCoro::Task<TextDelivery::Outcome>(QString)> deliver;
    // False when the clipboard refused the text.
    std::function<bool(const QString&)> copyToClipboard;
    std::function<void(const QString& delivered, const std::optional<QString>& original,
                       const std::optional<QString>& bundleIdentifier, bool concealed)>
        recordHistory;
    std::function<void(const QString& text, const QDateTime& date, double spokenSeconds)> recordInsights;
    // What correction learning reads of the system; none leaves learning off.
    std::optional<CorrectionLearning::Environment> learning;
    std::function<std::optional<PresetBadge>(const QUuid&)> findPreset;
    // An announcement for assistive technology (a screen reader says it; the log keeps a line).
    // `personal`: it quotes the user's words, which never reach the log.
    std::function<void(const QString& message, bool urgent, bool personal)> announce;
    std::function<bool()> microphoneGranted;
    std::function<QStringList()> dictationLanguageCodes;
    // Lets the speech-model service ask whether a dictation is open and tell when it unloaded.
    std::function<void(std::function<bool()> isDictationOpen, std::function<void()> onModelsUnloaded)>
        attachToModelService;
    // Reports now and at every change whether the speech model is installed but not in memory yet,
    // for as long as `context` lives.
    std::function<void(QObject* context, std::function<void(bool loading)>)> watchModelLoading;
    // Removes a learned trigger (lower-cased) from the learned dictionary and forgets its evidence.
    std::function<void(const QString& trigger)> undoLearnedTrigger;
    // Files the dictations kept on disk as memo notes now, rather than at the next launch.
    std::function<void()> fileKeptDictations;

    // `rewriting`: the service that rewrites dictations; none makes every rewrite fall back.
    static DictationServices live(EnhancementService* rewriting = nullptr);
};

// The one owner of the dictation road, from the key going down to the words in the focused field.
// Main thread; every piece of work that may outlive its dictation carries that dictation's number.
class DictationController final : public QObject, public DictationControlling {
    Q_OBJECT
public:
    struct CaptureCounts {
        tessaline::Duration startedAt{};
        int restartsAtStart = 0;
        int fallbacks = 0;
    };
    struct PendingRetry {
        DictationCaptures captures;
        TranscriptionRequest request;
    };
    struct Stretching {
        std::shared_ptr<tessaline::DictationStretches> session;
        LocaleLanguage language;
    };
    struct CutRecording {
        std::uint64_t sessionNumber = 0;
        std::vector<float> samples;
    };

    DictationController(AppState& state, DictationServices services, QObject* parent = nullptr);
    ~DictationController() override;

    // The shell's view.
    void applyDictationSettings() override;
    void handleSleep() override;
    void handleAccessibilityRevoked() override;
    // The capture died under a dictation (the microphone was unplugged): the dictation ends with a notice.
    void handleRecordingInterrupted();
    void undoLearnedCorrection() override;
    bool hasMonitor() const override { return monitor_ != nullptr; }
    QString dictationKeySharing() const override;
    void setMonitorRunning(bool running) override;
    bool isRecorderRecording() const override { return recorder_->isRecording(); }
    void stopEngineSession() override { recorder_->engineSession().stop(); }
    int toggleFromIntent() override;

    void setSessionState(SessionState state);
    void begin();
    QCoro::Task<> finish(std::optional<LetterBinding> armed);
    void cancel();
    void armBinding(const LetterBinding& binding);
    static QString badgeLabel(const QString& languageCode);

    // Notices.
    void showNotice(const IndicatorNotice& notice, tessaline::Duration shownFor, std::function<void()> action = {});
    void clearNotice();
    void dismissNotice();
    // "That didn't come through." with Try again; `message` says instead what went wrong.
    void offerRetry(PendingRetry retry, std::optional<QString> message = std::nullopt);
    QCoro::Task<> tryAgain();

    // The learned-correction card.
    void showLearned(const QString& original, const QString& corrected);
    void clearLearned();
    void learnedPointerChanged(bool inside);
    // Correction learning, made on first use; none when the services give it no environment.
    CorrectionLearning* learning();

    void refreshPlacement();

    // `samples` must outlive the call: the caller awaits it at once.
    QCoro::Task<> logCaptureSummary(const tessaline::SharedSamples& samples, DictationCaptures captures,
                                    CaptureCounts counts);
    static QString transportName(int transport);
    static QString captureSummaryLine(std::span<const float> samples, std::int64_t spooled, int restarts, int fallbacks,
                                      const QString& input, tessaline::Duration spoken);

    // Read by tests and the delegate.
    AppState& state() const { return state_; }
    const DictationServices& services() const { return services_; }
    VoiceRecorder& recorder() const { return *recorder_; }
    DictationIndicator& indicator() const { return *indicator_; }
    ModifierKeyMonitor* monitor() const { return monitor_.get(); }
    DictationSession& session() const { return *session_; }
    EngineRouter& router() const { return *router_; }
    std::uint64_t sessionNumber() const { return sessionNumber_; }
    const std::optional<PendingRetry>& pendingRetry() const { return pendingRetry_; }
    const std::optional<LocaleLanguage>& sessionLanguage() const { return sessionLanguage_; }
    bool startWhenIdle() const { return startWhenIdle_; }
    const std::map<std::uint64_t, Stretching>& stretching() const { return stretching_; }
    int fallbacksThisSession() const { return fallbacksThisSession_; }
    std::function<void(const QString&)> transcriptSink;

    static constexpr tessaline::Duration capDuration = std::chrono::seconds(1200);

private:
    // Ends the recording under way and leaves its audio for the adoption of leftovers.
    void leaveRecordingForAdoption();
    // Begin.
    QCoro::Task<> startRecorderWithRetry(FirstBufferAction onLive);
    void noteCaptureLive(tessaline::Duration elapsed);
    void startLivePreview();
    void showIndicatorAtCaret();
    LocaleLanguage currentLanguage() const;

    // Tail, stretches and cut recordings.
    void startStretching();
    std::vector<float> stopRecorderAfterTail();
    void cutTail();
    void startTail(std::uint64_t s);
    QCoro::Task<std::vector<float>> collectTailSamples(std::uint64_t s);
    QCoro::Task<std::vector<float>> stopRecorderAfterStart(std::uint64_t s);
    void removeStretching(std::uint64_t s, bool cancel);

    // Watches.
    void startMicrophoneWatch(std::uint64_t s);
    void startCapWatch(std::uint64_t s);
    void stopMicrophoneWatches();
    // Shows a failure to hear the microphone in the state's last error until a microphone is
    // connected again or a recording starts.
    void noteMicrophoneFailure(const QString& message);
    void clearMicrophoneFailure();
    void microphonesChanged();
    QCoro::Task<> watchForSilentMicrophone(std::uint64_t s, tessaline::CancellationToken token);
    QCoro::Task<bool> moveToAnotherMicrophone(std::uint64_t s, std::vector<QString> appeared);
    QCoro::Task<> restartOnNextMicrophone(std::uint64_t s);
    QCoro::Task<> finishAtCap(std::uint64_t s, tessaline::CancellationToken token);
    QCoro::Task<> finishOnOwn(std::uint64_t s);
    std::vector<QString> inputDeviceIDs() const;
    bool lidClosed() const;

    // Finish.
    // `owner`: the dictation the run belongs to; the shared state follows the run only while it
    // is the current one (none: a try again, which runs only while idle).
    // `samples` by reference: every caller awaits the run at once.
    QCoro::Task<std::optional<DictationSession::Outcome>> runSession(
        TranscriptionRequest request, const tessaline::SharedSamples& samples,
        std::shared_ptr<tessaline::DictationStretches> stretches, std::optional<std::uint64_t> owner);
    bool ownsState(std::optional<std::uint64_t> owner) const { return !owner || *owner == sessionNumber_; }
    // A recording as a dictation holds it, once for the decode, the retry and the capture summary.
    static tessaline::SharedSamples heldRecording(std::vector<float> samples);
    QCoro::Task<Transcript> transcribe(tessaline::SharedSamples samples, LocaleLanguage language);
    void endSession(std::optional<std::uint64_t> owner = std::nullopt);
    // The dictation's marks on the indicator and the state go; the caret is no longer followed.
    void returnToIdle();
    void hidePanel();
    void announce(const QString& message, bool urgent, bool personal = false);

    // Settings, caret follow, learned card.
    void installHandlers(ModifierKeyMonitor& monitor);
    void reportTapFailure();
    void warmUpLanguages();
    void startCaretFollow();
    std::optional<QRectF> readCaretForPlacement();
    void scheduleLearnedDismissal(tessaline::Duration after);
    void listenToTypedKeys(std::function<void(const TypedKey&)> handler);

    AppState& state_;
    DictationServices services_;
    tessaline::Clock& clock_;
    tessaline::Preferences& prefs_;
    std::unique_ptr<VoiceRecorder> recorder_;
    std::unique_ptr<AudioDucker> ducker_;
    std::unique_ptr<ModifierKeyMonitor> monitor_;
    std::unique_ptr<DictationIndicator> indicator_;
    MainTask caretFollow_;
    IndicatorPlacement appliedPlacement_ = IndicatorPlacement::caret;
    QMetaObject::Connection placementObserver_;
    std::optional<IndicatorLearned> pendingLearned_;
    std::unique_ptr<CorrectionLearning> learning_;
    // Learning's typed-key handler, kept so that a monitor replaced while it listens gets it too.
    std::function<void(const TypedKey&)> typedKeyHandler_;
    MainTask learnedNoticeDismissal_;
    std::unique_ptr<EngineRouter> router_;
    std::unique_ptr<LivePreview> livePreview_;
    std::unique_ptr<DictationSession> session_;
    std::optional<LocaleLanguage> sessionLanguage_;
    std::optional<std::uint64_t> abandonedSession_;
    std::optional<DictationCaptures> capturesAwaitingDelivery_;
    std::uint64_t sessionNumber_ = 0;
    bool startWhenIdle_ = false;
    MainTask tail_;
    std::optional<CutRecording> tailSamples_;
    std::map<std::uint64_t, Stretching> stretching_;
    MainTask recorderStart_;
    MainTask deafMicrophoneWatch_;
    bool sessionHoldsMicrophone_ = false;
    // What the last failure to start recording left in the state's last error, cleared by a start that works.
    std::optional<QString> recordingFailure_;
    // The microphone failure in the state's last error while the device list is watched for a microphone.
    std::optional<QString> microphoneFailure_;
    std::optional<PendingRetry> pendingRetry_;
    MainTask noticeDismissal_;
    tessaline::Duration sessionStartedAt_{};
    int restartsAtSessionStart_ = 0;
    int fallbacksThisSession_ = 0;
    MainTask capWatch_;
    std::optional<std::uint64_t> cappedSession_;
    // The dictation whose move to another microphone failed: it ends with an error notice.
    std::optional<std::uint64_t> microphoneLostSession_;
};

}  // namespace corvella
