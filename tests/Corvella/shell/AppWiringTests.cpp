// The composition the program runs: the delegate's launch order over AppLaunchServices, as `main` builds
// it. A seam the running app needs and nobody set fails silently in the app (a shortcut that never
// fires, a notice never shown); here it fails by name. A seam left empty on purpose is listed below with
// the reason; a new seam goes into the table of its owner.

#include "Corvella/brief/CallMemory.h"
#include "Corvella/calls/CallPromptController.h"
#include "Corvella/dictation/DictationController.h"
#include "Corvella/dictation/PanelDictationIndicator.h"
#include "Corvella/engines/TranscriptionService.h"
#include "Corvella/gateway/RemoteGateway.h"
#include "Corvella/indicator/IndicatorPanel.h"
#include "Corvella/meetings/MeetingRecorder.h"
#include "Corvella/server/PromptPreset.h"
#include "Corvella/settings/SettingsWindow.h"
#include "Corvella/shell/ActiveScreen.h"
#include "Corvella/shell/AppDelegate.h"
#include "Corvella/shell/AppLaunchServices.h"
#include "Corvella/taskviews/TaskViewsServices.h"
#include "TessalineTranscription/ASR/TranscriptionEnvironment.h"
#include "TessalineUtils/LogSubsystem.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/session/FakeSessionMonitor.h"
#include "platform/statusitem/FakeStatusItem.h"
#include "platform/workspace/Workspace.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <type_traits>

using namespace corvella;

namespace {

struct Seam {
    QString name;
    bool set;
};

// A seam by the expression that reads it: "dictation.findPreset".
#define SEAM(expression)                              \
    Seam {                                            \
        QStringLiteral(#expression), bool(expression) \
    }
// A launch hook counts as set when the application's services override the shell's default.
#define HOOK(name)                                                                               \
    Seam {                                                                                       \
        QStringLiteral("LaunchServices::" #name),                                                \
            !std::is_same_v<decltype(&AppLaunchServices::name), decltype(&LaunchServices::name)> \
    }

// Left empty on purpose, and why. Seams on objects the launch does not build here are named too, so that
// every seam no launch code assigns is settled in one place.
const QMap<QString, QString>& deliberatelyEmpty() {
    static const QMap<QString, QString> reasons{
        {"state.deviceIdentifier",
         "the server client reads the device fingerprint itself, off the main thread; nothing reads the state's copy"},
        {"dictation.microphoneGranted",
         "no microphone permission to withhold here: a recording with no input fails to start and says so"},
        {"dictation.tapFactory", "none: the key monitor taps the X server itself"},
        {"recorder.environment().makeBackend", "tests replace the routed capture backend; the app records through it"},
        {"meetings.onTranscriptLanded", "nothing follows a late transcript: the reader re-reads the note it shows"},
        {"models.onModelReady", "the indicator and settings follow the model state, which says when it is ready"},
        {"models.ultraProofOverride", "tests replace the recogniser's proof of the newer release"},
        {"models.engine().repairModelFile", "none: the download manager fetches a corrupt model file again"},
        {"LaunchServices::observeAccessibilityChanges",
         "the input-access layer has no change signal here; the delegate polls until trusted"},
        // Not built by this launch, each with its reason.
        {"TranscriptionService::Options::systemLanguages", "none: the system locale's languages"},
        {"PublicHost::Policy::admits",
         "the public-only policy is built whole; tests swap in one for their loopback server"},
        {"MicrophoneAccess::Probe::ask/authorized/denied",
         "audio capture needs no grant here; tests replace the probe"},
        {"Cancellation handlers", "the token's own list of callbacks, not a seam"},
        {"setBeforeFirstQuickWindow runsAtOnce",
         "an argument, not a member: CorvellaApp::main passes the graphics probe's answer, before the services "
         "this test builds"},
    };
    return reasons;
}

// One launch per process, as in the program: the services install process-wide instances.
class AppWiring : public ::testing::Test {
protected:
    struct Launched {
        platform::FakeSessionMonitor session;
        AppLaunchServices services;
        std::unique_ptr<AppDelegate> delegate;
    };

    static void SetUpTestSuite() {
        tessaline::Preferences& prefs = tessaline::Preferences::standard();
        prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::hasCompletedOnboarding), true);
        launched = new Launched;
        launched->delegate = std::make_unique<AppDelegate>(AppDelegate::Environment{
            .prefs = prefs,
            .clock = tessaline::Clock::system(),
            .session = &launched->session,
            .services = launched->services,
            .makeStatusItem = [] { return std::make_unique<platform::FakeStatusItem>(); },
            .stateServices = launched->services.stateServices(),
        });
        // Started at login: no window opens.
        LaunchContext launch;
        launch.loginItem = true;
        launched->delegate->applicationDidFinishLaunching(launch);
        QCoreApplication::processEvents();
    }
    static void TearDownTestSuite() {
        launched->delegate.reset();
        QCoreApplication::processEvents();
        delete launched;
        launched = nullptr;
    }

    static DictationController& dictationController() {
        return dynamic_cast<DictationController&>(*launched->delegate->dictation());
    }

    static inline Launched* launched = nullptr;
    tessaline::Preferences& prefs = tessaline::Preferences::standard();
    AppLaunchServices& services = launched->services;
    AppDelegate* delegate = launched->delegate.get();
};

TEST_F(AppWiring, EverySeamTheRunningAppNeedsIsSet) {
    ASSERT_TRUE(delegate->dictation());
    ASSERT_TRUE(delegate->callPrompt());
    ASSERT_TRUE(services.meetingRecorder());
    const AppStateServices& state = delegate->state().services();
    DictationController& controller = dictationController();
    const DictationServices& dictation = controller.services();
    const VoiceRecorder& recorder = controller.recorder();
    auto& indicator = dynamic_cast<PanelDictationIndicator&>(controller.indicator());
    indicator.ensurePanel();
    ASSERT_TRUE(indicator.panel());
    const IndicatorPanel& panel = *indicator.panel();
    const auto& prompt = dynamic_cast<calls::CallPromptController&>(*delegate->callPrompt()).dependencies();
    auto& meetings = dynamic_cast<corvella::meetings::MeetingRecorder&>(*services.meetingRecorder());
    TranscriptionService& models = TranscriptionService::shared();
    const auto transcription = tessaline::TranscriptionRuntime::environment();
    ASSERT_TRUE(transcription && transcription->models);
    const auto settingsWindow = services.makeSettingsWindow(delegate->state());
    const SettingsActions& settings = dynamic_cast<SettingsWindow&>(*settingsWindow).environment().actions();
    ASSERT_TRUE(settings.remoteGateway && settings.remoteGateway());
    const gateway::RemoteGateway::Environment& remote = settings.remoteGateway()->environment();

    const QList<Seam> seams{
        // What the state sets up when it is made.
        SEAM(state.loadDictationLanguageCodes),
        SEAM(state.saveDictationLanguages),
        SEAM(state.auditLearnedDictionary),
        SEAM(state.installTranscriptionEnvironment),
        SEAM(state.deviceIdentifier),
        SEAM(state.setEnhancementPolicyEnabled),
        SEAM(state.installedAppDisplayName),
        SEAM(transcription->models->reportError),
        // The launch's hooks.
        HOOK(updater),
        HOOK(startDiagnosticsArchive),
        HOOK(startMetricReporter),
        HOOK(startMainThreadWatchdog),
        HOOK(installBrowserManifests),
        HOOK(startRemoteGatewayIfEnabled),
        HOOK(openNotesLibrary),
        HOOK(openTasksLibrary),
        HOOK(restoreKeptTyping),
        HOOK(trashTaskOnlyNotes),
        HOOK(sweepArchivedNotes),
        HOOK(runLanguageBackfill),
        HOOK(startFollowUpAudioRepair),
        HOOK(enrichPendingLinks),
        HOOK(createMeetingServices),
        HOOK(meetingRecorder),
        HOOK(callDetector),
        HOOK(briefDirector),
        HOOK(syncPassageIndex),
        HOOK(makeSettingsWindow),
        HOOK(makeLibraryWindow),
        HOOK(makeDictationController),
        HOOK(restoreDuckedOutput),
        HOOK(adoptLeftoverDictations),
        HOOK(warmPostProcessing),
        HOOK(makeCaptureController),
        HOOK(makeCallPromptController),
        HOOK(transcriptionQueue),
        HOOK(noteSearch),
        HOOK(makeKeyGrabber),
        HOOK(scheduleUpdateChecks),
        HOOK(watchUpdateSwap),
        HOOK(presentOnboarding),
        HOOK(isAccessibilityTrusted),
        HOOK(observeAccessibilityChanges),
        HOOK(stateServices),
        // The dictation road.
        SEAM(dictation.makeDucker),
        SEAM(dictation.makeIndicator),
        SEAM(dictation.tapFactory),
        SEAM(dictation.caretBounds),
        SEAM(dictation.textAroundCaret),
        SEAM(dictation.fitToSentence),
        SEAM(dictation.postProcess),
        SEAM(dictation.translate),
        SEAM(dictation.enhance),
        SEAM(dictation.deliver),
        SEAM(dictation.copyToClipboard),
        SEAM(dictation.recordHistory),
        SEAM(dictation.recordInsights),
        SEAM(dictation.learning.has_value()),
        SEAM(dictation.findPreset),
        SEAM(dictation.announce),
        SEAM(dictation.microphoneGranted),
        SEAM(dictation.dictationLanguageCodes),
        SEAM(dictation.attachToModelService),
        SEAM(dictation.watchModelLoading),
        SEAM(dictation.undoLearnedTrigger),
        SEAM(recorder.onRecordingInterrupted),
        SEAM(recorder.environment().makeBackend),
        SEAM(panel.hasActiveScreenChooser()),
        SEAM(models.isDictationOpen),
        SEAM(models.onModelsUnloaded),
        SEAM(models.onModelReady),
        SEAM(models.ultraProofOverride),
        SEAM(models.engine().repairModelFile),
        // Meetings and calls.
        SEAM(meetings.callInProgress),
        SEAM(meetings.callApp),
        SEAM(meetings.onPhaseChange),
        SEAM(meetings.onTranscriptLanded),
        SEAM(meetings.adoptLeftoverDictations),
        SEAM(meetings.lengthLimit),
        SEAM(meetings.afterStop.hasTasks),
        SEAM(meetings.afterStop.fileTasks),
        SEAM(meetings.afterStop.summarize),
        SEAM(meetings.afterStop.readIdeas),
        SEAM(prompt.recorder),
        SEAM(prompt.clientFor),
        SEAM(prompt.memoryKeys),
        SEAM(prompt.iconFor),
        SEAM(prompt.briefDirector),
        SEAM(prompt.makePanel),
        SEAM(delegate->callPrompt()->onRecordingStopped),
        SEAM(TaskViewsServices::current().calendar),
        SEAM(TaskViewsServices::current().noServer),
        // The settings panes and the remote gateway.
        SEAM(settings.remoteGateway),
        SEAM(settings.account),
        SEAM(settings.noServer),
        SEAM(remote.sessionToken),
        SEAM(remote.sessionRefused),
    };
    for (const Seam& seam : seams) {
        const bool onPurpose = deliberatelyEmpty().contains(seam.name);
        if (!seam.set && !onPurpose) ADD_FAILURE() << qPrintable(seam.name) << " is left unset";
        if (seam.set && onPurpose) ADD_FAILURE() << qPrintable(seam.name) << " is set now: take it off the list";
    }
}

TEST_F(AppWiring, TheLaunchPutsTheLogsUnderTheApplicationsSubsystem) {
    EXPECT_EQ(tessaline::LogSubsystem::current(), QStringLiteral("com.corvella"));
}

TEST_F(AppWiring, PanelsAskTheDesktopForTheFrontWindow) {
    platform::FakeWorkspace workspace;
    workspace.frame = QRect(0, 0, 400, 300);
    platform::Workspace::setSharedForTesting(&workspace);
    EXPECT_TRUE(activeScreen());
    platform::Workspace::setSharedForTesting(nullptr);
    EXPECT_EQ(workspace.frameReads, 1);
}

TEST_F(AppWiring, APresetsLetterShowsItsBadge) {
    PromptPreset preset;
    preset.id = QUuid::createUuid();
    preset.name = QStringLiteral("Friendly email");
    preset.instruction = QStringLiteral("Write it as a friendly email.");
    preset.symbol = QStringLiteral("envelope");
    preset.shortcut = QStringLiteral("E");
    PromptPreset::saveAll(prefs, {preset});
    DictationController& controller = dictationController();
    controller.armBinding(LetterBinding::preset(preset.id));
    const auto armed = controller.indicator().armed();
    ASSERT_TRUE(armed);
    EXPECT_EQ(*armed, (IndicatorArmed{IndicatorArmed::Kind::preset, preset.name, preset.symbol}));
}

TEST_F(AppWiring, TheMenuNamesTheApplicationRewritingIsOffIn) {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    QDir().mkpath(data);
    QFile entry(data + QStringLiteral("/org.example.Notes.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Example Notes\n");
    entry.close();
    delegate->state().noteEnhancementFallback(
        FallbackReason{FallbackReason::Kind::appBlocked, QStringLiteral("org.example.Notes")});
    EXPECT_EQ(delegate->state().fallbackNotice(), QStringLiteral("Rewriting is off in Example Notes."));
}

TEST_F(AppWiring, TheCallKindPickedForAnEventIsChosenAgainForItsNextMeeting) {
    // The prompt as the launch composed it, recording into a stand-in for the meeting recorder.
    struct Recorder final : calls::CallRecorder {
        QList<StartRequest> started;
        Phase phase() const override { return Phase::idle; }
        std::optional<tessaline::Duration> startedAt() const override { return std::nullopt; }
        std::optional<QUuid> noteID() const override { return std::nullopt; }
        bool noteCallStarted(const QString&) override { return false; }
        void start(StartRequest request) override { started << request; }
        void stop() override {}
    } recorder;
    auto deps = dynamic_cast<calls::CallPromptController&>(*delegate->callPrompt()).dependencies();
    deps.recorder = [&recorder]() -> calls::CallRecorder* { return &recorder; };
    deps.makePanel = {};
    calls::CallPromptController prompt(std::move(deps));
    // Two meetings of one weekly event, as the calendar lists them: each occurrence is a meeting of its own.
    platform::CalendarEvent weekly;
    weekly.id = QStringLiteral("E1");
    weekly.title = QStringLiteral("Weekly");
    weekly.start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    weekly.end = weekly.start.addSecs(1800);
    weekly.occurrenceID = weekly.id + QStringLiteral("/2026-03-02T09:00:00Z");
    weekly.attendees = {{QStringLiteral("mailto:a@x.com")}, {QStringLiteral("mailto:b@y.com")}};
    prompt.meetingBegan(calls::MeetingEvent::from(weekly));
    prompt.record();
    weekly.start = weekly.start.addDays(7);
    weekly.end = weekly.start.addSecs(1800);
    weekly.occurrenceID = weekly.id + QStringLiteral("/2026-03-09T09:00:00Z");
    weekly.attendees = {{QStringLiteral("mailto:a@x.com")}, {QStringLiteral("mailto:c@z.com")}};
    prompt.meetingBegan(calls::MeetingEvent::from(weekly));
    prompt.record();
    ASSERT_EQ(recorder.started.size(), 2);
    // The brief keeps the pick under the recording's keys and looks the next recording's up.
    CallMemory memory;
    memory.remember(CallWho::client, CallPurpose::checkIn, recorder.started[0].memoryKeys);
    EXPECT_EQ(memory.rememberedKind(recorder.started[1].memoryKeys),
              (CallKind{CallWho::client, CallPurpose::checkIn, {}}));
}

}  // namespace
