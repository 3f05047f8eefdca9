#include "Corvella/shell/CorvellaApp.h"

#include "Corvella/server/DictationLanguages.h"
#include "Corvella/shell/AppDelegate.h"
#include "Corvella/shell/CorvellaModelDownloads.h"
#include "Corvella/shell/MenuBarController.h"
#include "Corvella/shell/SingleInstance.h"
#include "Corvella/shell/SyncedDefaults.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Preferences.h"
#include "platform/keys/GlobalKeyGrabber.h"
#include "platform/session/SessionMonitor.h"
#include "platform/statusitem/StatusItem.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QWidget>

CORVELLA_LOG(lcApp, "CorvellaApp")

namespace corvella {

int CorvellaApp::main(int argc, char** argv, ServicesFactory makeServices) {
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

    std::unique_ptr<LaunchServices> ownServices = makeServices ? makeServices() : std::make_unique<LaunchServices>();
    LaunchServices& services = *ownServices;
    std::unique_ptr<platform::SessionMonitor> session = platform::makeSessionMonitor();
    AppDelegate delegate(AppDelegate::Environment{
        .prefs = tessaline::Preferences::standard(),
        .clock = tessaline::Clock::system(),
        .synced = &SyncedDefaults::shared(),
        .session = session.get(),
        .services = services,
        .makeStatusItem = [] { return platform::makeStatusItem(); },
        .executablePath = QApplication::applicationFilePath(),
        .stateServices = {.loadDictationLanguageCodes = [] { return DictationLanguages::loadCodes(); },
                          .saveDictationLanguages = [](const QStringList& codes) { DictationLanguages::save(codes); },
                          .installTranscriptionEnvironment = &CorvellaModelDownloads::installTranscriptionEnvironment},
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
