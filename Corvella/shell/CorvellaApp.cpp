#include "Corvella/shell/CorvellaApp.h"

#include "Corvella/engines/EngineRouter.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/library/SharedLibraryServices.h"
#include "Corvella/meetings/AudioJoin.h"
#include "Corvella/meetings/MeetingCheckpointer.h"
#include "Corvella/meetings/MeetingRecorder.h"
#include "Corvella/meetings/TranscriptionQueue.h"
#include "Corvella/shell/AppDelegate.h"
#include "Corvella/shell/MenuBarController.h"
#include "Corvella/shell/SingleInstance.h"
#include "Corvella/shell/SyncedDefaults.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Preferences.h"
#include "platform/audio/AudioSystem.h"
#include "platform/keys/GlobalKeyGrabber.h"
#include "platform/media/MediaSystem.h"
#include "platform/session/SessionMonitor.h"
#include "platform/session/SleepInhibitor.h"
#include "platform/statusitem/StatusItem.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QWidget>

CORVELLA_LOG(lcApp, "CorvellaApp")

namespace corvella {

namespace {
// What this build already has of the later subsystems.
class AppLaunchServices final : public LaunchServices {
public:
    AppLaunchServices() {
        provideSharedLibraryServices(LibraryServices{.audioJoin = &join_, .checkpointer = &checkpoints_});
    }
    std::unique_ptr<platform::GlobalKeyGrabber> makeKeyGrabber() override {
        return platform::GlobalKeyGrabber::createX11();
    }
    void createMeetingServices(AppState&) override {
        MeetingEnvironment env;
        env.library = &NotesLibrary::shared();
        env.media = platform::media::MediaSystem::live();
        // No engine is registered in this build yet: recordings are kept, transcripts stay empty.
        env.router = std::make_shared<EngineRouter>(std::vector<EnginePtr>{});
        recorder_ = std::make_unique<meetings::MeetingRecorder>(meetings::MeetingRecorder::Dependencies{
            env,
            [audio = platform::audio::AudioSystem::live()](MeetingAudioCapture::Options options) {
                return std::make_unique<MeetingAudioCapture>(audio, options);
            },
            inhibitor_.get()});
        meetings::MeetingRecorder::setShared(recorder_.get());
        queue_ = std::make_unique<meetings::TranscriptionQueue>(env, QueueStore::standard());
    }
    MeetingRecorder* meetingRecorder() override { return recorder_.get(); }
    TranscriptionQueue* transcriptionQueue() override { return queue_.get(); }

private:
    MediaAudioJoin join_{platform::media::MediaSystem::live()};
    meetings::MeetingCheckpointReader checkpoints_;
    std::unique_ptr<platform::SleepInhibitor> inhibitor_ = platform::SleepInhibitor::logind();
    std::unique_ptr<meetings::MeetingRecorder> recorder_;
    std::unique_ptr<meetings::TranscriptionQueue> queue_;
};
}  // namespace

int CorvellaApp::main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvella"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corvella"));
    QApplication::setDesktopFileName(QStringLiteral("com.corvella.app"));
    QApplication::setQuitOnLastWindowClosed(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    const QStringList arguments = QApplication::arguments().mid(1);

    SingleInstance instance;
    if (!instance.becomePrimary()) {
        if (instance.sendToPrimary(arguments, QDir::currentPath())) return 0;
        qCCritical(lcApp) << "Corvella is already running but did not answer";
        return 1;
    }

    AppLaunchServices services;
    std::unique_ptr<platform::SessionMonitor> session = platform::makeSessionMonitor();
    AppDelegate delegate(AppDelegate::Environment{
        .prefs = tessaline::Preferences::standard(),
        .clock = tessaline::Clock::system(),
        .synced = &SyncedDefaults::shared(),
        .session = session.get(),
        .services = services,
        .makeStatusItem = [] { return platform::makeStatusItem(); },
        .executablePath = QApplication::applicationFilePath(),
        .hasVisibleWindows =
            [] {
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (window->isVisible()) return true;
                return false;
            },
    });

    // "Settings…" with Ctrl+comma in every window of the application.
    QWidget commandHolder;
    QAction settingsCommand(QApplication::translate("CorvellaApp", "Settings\u2026"));
    settingsCommand.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settingsCommand.setShortcutContext(Qt::ApplicationShortcut);
    commandHolder.addAction(&settingsCommand);
    QObject::connect(&settingsCommand, &QAction::triggered, &delegate, [&delegate] {
        if (MenuBarController* menuBar = delegate.menuBar()) menuBar->settings().show(std::nullopt);
    });

    const LaunchContext launch = LaunchContext::fromArguments(arguments, QDir::currentPath());
    delegate.applicationDidFinishLaunching(launch);
    if (!launch.openedURLs.isEmpty()) delegate.openURLs(launch.openedURLs);

    QObject::connect(&instance, &SingleInstance::messageReceived, &delegate,
                     [&delegate](const QStringList& args, const QString& workingDirectory) {
                         const LaunchContext other = LaunchContext::fromArguments(args, workingDirectory);
                         if (other.openedURLs.isEmpty()) {
                             qCInfo(lcApp) << "another launch asked to reopen";
                             delegate.applicationShouldHandleReopen(delegate.hasVisibleWindows());
                         } else {
                             qCInfo(lcApp, "another launch handed over %lld item(s)",
                                    static_cast<long long>(other.openedURLs.size()));
                             delegate.openURLs(other.openedURLs);
                         }
                     });
    return QApplication::exec();
}

}  // namespace corvella
