#include "Corvella/shell/AppDelegate.h"

#include "Corvella/shell/MenuBarController.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/diagnostics/ExitLog.h"
#include "platform/session/PowerSaver.h"
#include "platform/statusitem/StatusItem.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

CORVELLA_LOG(lcAppDelegate, "AppDelegate")

namespace corvella {

using tessaline::SettingsKey;
namespace SettingsKeys = tessaline::SettingsKeys;

namespace {
QPointer<AppDelegate> currentDelegate;
}  // namespace

LaunchContext LaunchContext::fromArguments(const QStringList& arguments, const QString& workingDirectory) {
    LaunchContext launch;
    for (const QString& argument : arguments) {
        if (argument == u"--autostart") {
            launch.loginItem = true;
            continue;
        }
        if (argument.startsWith(u'-') || argument.isEmpty()) continue;
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && url.scheme().size() > 1)
            launch.openedURLs << url;
        else
            launch.openedURLs << QUrl::fromLocalFile(QDir(workingDirectory).absoluteFilePath(argument));
    }
    return launch;
}

AppDelegate::AppDelegate(Environment environment, QObject* parent)
    : QObject(parent),
      env_(std::move(environment)),
      state_(std::make_unique<AppState>(env_.prefs, env_.synced, env_.clock, env_.stateServices)) {
    currentDelegate = this;
}

AppDelegate::~AppDelegate() = default;

AppDelegate* AppDelegate::current() {
    return currentDelegate.data();
}

bool AppDelegate::isTestHost(const QProcessEnvironment& environment) {
    for (const char* key : {"XCTestConfigurationFilePath", "XCTestBundlePath", "XCTestSessionIdentifier"})
        if (environment.contains(QString::fromLatin1(key))) return true;
    return false;
}

bool AppDelegate::isPlainLaunch(const LaunchContext& launch, const tessaline::BundleInfo& bundle,
                                tessaline::Preferences& prefs) {
    const auto current = bundle.string(QStringLiteral("CFBundleVersion"));
    const auto stored = prefs.string(SettingsKeys::rawValue(SettingsKey::lastLaunchedBuild));
    const bool sameBuild = current == stored;
    SettingsKeys::writeString(current, SettingsKey::lastLaunchedBuild, prefs);
    return sameBuild && launch.isDefaultLaunch() && !launch.loginItem;
}

void AppDelegate::applicationDidFinishLaunching(const LaunchContext& launch) {
    if (isTestHost(env_.processEnvironment)) {
        qCInfo(lcAppDelegate) << "test host launch; skipping menu bar, dictation and onboarding";
        return;
    }
    const bool plainLaunch = isPlainLaunch(launch, env_.bundle, env_.prefs);
    LaunchServices& services = env_.services;

    Updater* updater = services.updater();
    if (updater && updater->applyStagedUpdateIfNeeded()) {
        qCInfo(lcAppDelegate) << "applying a staged update; not setting up";
        return;
    }
    if (updater) updater->cleanUpAfterPreviousUpdates();

    services.startDiagnosticsArchive();
    services.startMetricReporter();
    services.startMainThreadWatchdog();
    if (!env_.executablePath.isEmpty())
        services.installBrowserManifests(env_.executablePath, tessaline::Paths::dataFolder());
    services.startRemoteGatewayIfEnabled();
    // The tray icon first, handed to the tray host before the library is read: the icon waits for
    // nothing the library does (at 10,000 notes the read took over a second).
    menuBar_ =
        std::make_unique<MenuBarController>(*state_, env_.makeStatusItem ? env_.makeStatusItem() : nullptr, services);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::sync();
    services.openNotesLibrary();
    services.openTasksLibrary();
    services.restoreKeptTyping();
    if (int moved = services.trashTaskOnlyNotes(); moved > 0)
        qCInfo(lcAppDelegate, "cleanup moved %d task-only notes to the Trash", moved);
    if (int moved = services.sweepArchivedNotes(); moved > 0)
        qCInfo(lcAppDelegate, "archive sweep moved %d old archived notes to the Trash", moved);
    if (int relabelled = services.runLanguageBackfill(); relabelled >= 1)
        qCInfo(lcAppDelegate, "language backfill relabelled %d notes", relabelled);
    services.startFollowUpAudioRepair();
    services.enrichPendingLinks();
    services.createMeetingServices(*state_);

    if (MeetingRecorder* recorder = services.meetingRecorder()) {
        recorder->callInProgress = [&services] {
            CallDetector* detector = services.callDetector();
            return detector && detector->currentCallName().has_value();
        };
        recorder->callApp = [&services]() -> std::optional<QString> {
            CallDetector* detector = services.callDetector();
            return detector ? detector->currentCallName() : std::nullopt;
        };
        QPointer<AppDelegate> self(this);
        recorder->onPhaseChange = [self, &services](MeetingRecorder::Phase phase) {
            if (!self) return;
            if (phase != MeetingRecorder::Phase::idle && self->callPrompt_) self->callPrompt_->withdrawOffer();
            if (BriefDirector* brief = services.briefDirector()) brief->followPhaseChange(phase);
            if (self->menuBar_) self->menuBar_->followRecording(phase);
        };
    }
    QMetaObject::invokeMethod(
        this,
        [&services] {
            if (MeetingRecorder* recorder = services.meetingRecorder()) recorder->finishLeftoverRecordings();
        },
        Qt::QueuedConnection);
    services.syncPassageIndex();

    if (TasksLibrary* tasks = TasksLibrary::existing())
        connect(tasks, &TasksLibrary::keptUnreadableFile, menuBar_.get(), &MenuBarController::tellUnreadableFile);
    dictation_ = services.makeDictationController(*state_);
    services.restoreDuckedOutput();
    services.adoptLeftoverDictations();
    services.warmPostProcessing();
    capture_ = services.makeCaptureController(*state_);
    fillStateActions();
    menuBar_->currentCapture = [self = QPointer<AppDelegate>(this)]() -> CaptureController* {
        return self ? self->capture_.get() : nullptr;
    };

    services.scheduleUpdateChecks(*state_);
    services.watchUpdateSwap(*state_);
    registerWakeObservers();
    observeAccessibility();

    // Before onboarding is through, its try-it step and its finish arm dictation: armed any earlier,
    // the key would start dictations while the user is still choosing it on the key slide.
    if (!state_->hasCompletedOnboarding()) {
        presentOnboardingAtLaunch();
        return;
    }
    // Armed once, here: a second arming replaced the key tap, and a key pressed in between was lost.
    rearm();
    // A quit asked during the launch (a logout right after login) opens no window: making the first one can
    // hold the main thread for seconds, which the quit's time would pay for.
    const bool quitAsked =
        platform::diagnostics::ExitLog::quitSignal() != 0 || platform::diagnostics::ExitLog::quitReason() != nullptr;
    if (plainLaunch && menuBar_ && !quitAsked) menuBar_->library().showOnceBuilt();
}

void AppDelegate::presentOnboardingAtLaunch() {
    QPointer<AppDelegate> self(this);
    env_.services.presentOnboarding(*state_, dictation_.get(), false, [self] {
        if (self) self->rearm();
    });
}

void AppDelegate::fillStateActions() {
    QPointer<AppDelegate> self(this);
    state_->presentOnboarding = [self] {
        if (!self || !self->dictation_) return;
        self->env_.services.presentOnboarding(*self->state_, self->dictation_.get(), true, [self] {
            if (self && self->dictation_) self->dictation_->applyDictationSettings();
        });
    };
    state_->applyDictationSettings = [self] {
        if (self && self->dictation_) self->dictation_->applyDictationSettings();
    };
    state_->applyMicrophoneChange = [self] {
        if (self && self->dictation_ && !self->dictation_->isRecorderRecording()) self->dictation_->stopEngineSession();
    };
    state_->setKeyCaptureActive = [self](bool active) {
        if (!self || !self->dictation_ || !self->dictation_->hasMonitor()) return;
        self->dictation_->setMonitorRunning(!active);
    };
    state_->dictationKeySharing = [self] {
        return self && self->dictation_ ? self->dictation_->dictationKeySharing() : QString();
    };
    state_->presentLibrary = [self](std::optional<QUuid> note) {
        if (self && self->menuBar_) self->menuBar_->library().show(std::nullopt, note);
    };
    state_->presentSurface = [self](SettingsSurface surface) {
        if (self && self->menuBar_) self->menuBar_->presentSurface(surface);
    };
    state_->undoLearning = [self] {
        if (self && self->dictation_) self->dictation_->undoLearnedCorrection();
    };
}

void AppDelegate::openURLs(const QList<QUrl>& urls) {
    if (menuBar_) menuBar_->openFiles(urls);
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    if (hasVisibleWindows) return true;
    if (!state_->hasCompletedOnboarding()) return true;
    if (!menuBar_) return false;
    menuBar_->library().show(std::nullopt, std::nullopt);
    return false;
}

}  // namespace corvella

#include "moc_AppDelegate.cpp"
