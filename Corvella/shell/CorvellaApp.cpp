#include "Corvella/shell/CorvellaApp.h"

#include "Corvella/engines/WarmUpHold.h"
#include "Corvella/intents/DesktopIntents.h"
#include "Corvella/intents/IntentCommandLine.h"
#include "Corvella/shell/AppDelegate.h"
#include "Corvella/shell/AppIntentHost.h"
#include "Corvella/shell/ApplicationShortcut.h"
#include "Corvella/shell/ConsoleLog.h"
#include "Corvella/shell/MenuBarController.h"
#include "Corvella/shell/RenderLoopSetup.h"
#include "Corvella/shell/SingleInstance.h"
#include "Corvella/shell/SyncedDefaults.h"
#include "Corvella/shell/WindowsDrawnWatch.h"
#include "TessalineUI/QuickWindows.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/LongJobs.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/QuitSequence.h"
#include "TessalineUtils/SafeFiles.h"
#include "platform/diagnostics/ExitLog.h"
#include "platform/display/DisplayLoss.h"
#include "platform/pasteboard/ClipboardOwnerGate.h"
#include "platform/keys/GlobalKeyGrabber.h"
#include "platform/session/SessionMonitor.h"
#include "platform/statusitem/StatusItem.h"
#include "platform/workspace/Workspace.h"

#include <fcntl.h>
#include <unistd.h>
#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QWidget>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

CORVELLA_LOG(lcApp, "CorvellaApp")

namespace corvella {

namespace {
// How long a quit asked by a signal may take before the process is ended anyway, counted again from when
// the main thread begins it. A signal during the launch is answered once the event loop runs, seconds
// later on a busy machine; a speech model load under way is not waited for (ProcessEnd).
constexpr unsigned kQuitGraceSeconds = 10;
}  // namespace

int CorvellaApp::main(int argc, char** argv, ServicesFactory makeServices) {
    const ConsoleLog consoleLog;
    // A tray application that ends unasked loses the user's draft: every way out says why in the log.
    platform::diagnostics::ExitLog::install(consoleLog.descriptor());
    platform::diagnostics::ExitLog::setRunning(true);
    const auto exitLogDone = qScopeGuard([&consoleLog] {
        platform::diagnostics::ExitLog::setRunning(false);
        // The teardown after this can still overrun the quit's grace: that end is said too, through a
        // descriptor of the log's own that stays open for the process's life.
        static const int kept =
            consoleLog.descriptor() < 0 ? -1 : ::fcntl(consoleLog.descriptor(), F_DUPFD_CLOEXEC, 3);
        platform::diagnostics::ExitLog::install(kept);
    });
    // Logout, kill and Ctrl+C quit as Quit in the menu does, so that what the windows hold is saved; a
    // later signal changes nothing, and a quit that hangs past its grace still ends the process. Taken from the start: a signal
    // during the launch (a logout right after login) is kept and answered once the event loop runs.
    const int quitAsked = platform::diagnostics::ExitLog::quitOnSignals(kQuitGraceSeconds);
    // A quit asked otherwise (the menu, Ctrl+Q, an update) is given the same time: whatever hangs in it (a
    // blocking call, a nested loop), the process ends.
    tessaline::QuitSequence::setOnQuit([](const QString& why) {
        // Kept for the process's life: the alarm's line may read it.
        char* kept = ::strdup(why.toUtf8().constData());
        if (!platform::diagnostics::ExitLog::askToQuit(kept)) std::free(kept);
    });
    // Read before the application object takes out the options it knows, which the launcher has already
    // judged as ours.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QApplication app(argc, argv);
    // The display's own connection is open: the launcher's check may let go of its own.
    platform::Workspace::releaseDisplayProbe();
    // Before any worker loads a library (see there).
    makeMainThreadLocals();
    QApplication::setApplicationName(QStringLiteral("Corvella"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corvella"));
    QApplication::setDesktopFileName(QStringLiteral("com.corvella.app"));
    QApplication::setQuitOnLastWindowClosed(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    // A display lost (its server crashed, or a logout ended it first) quits as SIGTERM does.
    platform::DisplayLoss::quitWhenLost();
    // Before the first window with text fields, which ask every new owner of the clipboard what it holds.
    platform::ClipboardOwnerGate::install();
    // The launcher hands actions to the running application itself: what reaches here is files to open, or none.
    const LaunchContext launch = LaunchContext::fromArguments(arguments, QDir::currentPath());

    SingleInstance instance;
    // Taken once the launch is done: the launch runs the event loop on its way (it syncs with the display).
    instance.setAccepting(false);
    if (!instance.becomePrimary()) {
        // Started at login, or apart by a launch that asked for an action, while another Corvella came up
        // first: that one serves, and nothing is to be shown.
        if (launch.loginItem && launch.openedURLs.isEmpty()) return 0;
        if (instance.sendToPrimary(arguments, QDir::currentPath())) return 0;
        qCCritical(lcApp) << "Corvella is already running but did not answer";
        return 1;
    }

    // The private temporary folders of runs that were killed (a run removes its own as it ends).
    tessaline::backgroundJobs().start([] {
        tessaline::asLongJob();
        tessaline::removeStaleTempFolders();
    });

    // Before the first Qt Quick window, which fixes how Qt Quick draws for the process. Deciding needs
    // the OpenGL driver's name; a child loads the driver to read it, so this process never holds it.
    // The child starts now: waited for at the first window, it held that window (and every key and
    // timer meanwhile) for two seconds.
    std::function<QByteArray()> renderer = [] { return QByteArray(); };
    std::function<bool()> answered = [] { return true; };
    if (!RenderLoopSetup::environmentDecides([](const char* name) { return qgetenv(name); }))
        renderer = RenderLoopSetup::startOpenGLRendererOfChild(QApplication::applicationFilePath(), 10000, &answered);
    tessaline::setBeforeFirstQuickWindow([renderer] { RenderLoopSetup::apply(renderer); }, answered);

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
        .stateServices = services.stateServices(),
        .hasVisibleWindows =
            [] {
                // The tray icon is a top-level widget too, shown beside the window manager: no window to reopen.
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (window->isVisible() && !window->windowFlags().testFlag(Qt::BypassWindowManagerHint))
                        return true;
                return false;
            },
    });

    // "Settings…" with Ctrl+comma in every window of the application.
    const ApplicationShortcut settingsCommand(QKeySequence(Qt::CTRL | Qt::Key_Comma), [&delegate] {
        if (MenuBarController* menuBar = delegate.menuBar()) menuBar->settings().show(std::nullopt);
    });

    // The actions on the session bus, and for later launches that ask for one on the command line.
    AppIntentHost intentHost(session.get());
    DesktopIntents intents(intentHost);
    intents.publish(QDBusConnection::sessionBus());
    instance.setResponder([&intents](const QStringList& args, const QString&,
                                     std::function<void(const QByteArray&)> answer) {
        IntentCommand asked = IntentCommandLine::parse(args);
        if (!asked.intent) return false;
        intents.answerLaunch(std::move(*asked.intent), asked.requestId,
                             [answer = std::move(answer)](const IntentAnswer& outcome) { answer(outcome.encode()); });
        return true;
    });

    // The windows the launch shows draw, and the library window's views are compiled with the
    // libraries they load, before a model warm-up brings in the recogniser's runtime. So does the library
    // window the launch opens, built in slices: its first frames make threads (Qt's drawing pool) and
    // read fonts, and a thread is made only under the loader's lock that the runtime's load holds.
    // Held from before the launch's own warm-ups; watched, and the views prepared, only once the launch is
    // back in the event loop: the launch turns the loop once to show the tray icon, which that work
    // (the views' compiling, the symbols' thread) would hold back.
    WarmUpHold::shared().hold();
    delegate.applicationDidFinishLaunching(launch);
    if (!launch.openedURLs.isEmpty()) delegate.openURLs(launch.openedURLs);
    holdWarmUpsUntilLaunchDrawn(tessaline::Clock::system(), [&delegate](std::function<void()> ready) {
        MenuBarController* menuBar = delegate.menuBar();
        if (!menuBar) return ready();
        LibraryWindowController& library = menuBar->library();
        library.prepare([&library, ready = std::move(ready)] { library.whenOpened(ready); });
    });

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
    instance.setAccepting(true);
    std::optional<QSocketNotifier> quitSignals;
    if (const int asked = quitAsked; asked >= 0) {
        quitSignals.emplace(asked, QSocketNotifier::Read);
        QObject::connect(&*quitSignals, &QSocketNotifier::activated, &delegate, [asked, &quitSignals] {
            quitSignals->setEnabled(false);
            quint64 count = 0;
            [[maybe_unused]] const ssize_t n = ::read(asked, &count, sizeof count);
            const int signal = platform::diagnostics::ExitLog::quitSignal();
            const char* reason = platform::diagnostics::ExitLog::quitReason();
            // The quit's time counts from the signal, not from when this thread got to it.
            const auto askedAt =
                platform::diagnostics::ExitLog::quitAskedAt().value_or(std::chrono::steady_clock::now());
            platform::diagnostics::ExitLog::quitStarted();
            if (!signal && reason) return tessaline::QuitSequence::quit(QString::fromLatin1(reason), askedAt);
            const char* name = sigabbrev_np(signal);
            tessaline::QuitSequence::quit(
                QStringLiteral("asked by signal %1 (SIG%2)").arg(signal).arg(QString::fromLatin1(name ? name : "?")),
                askedAt);
        });
    }
    const int code = QApplication::exec();
    qCInfo(lcApp, "the event loop ended with code %d", code);
    // Qt's taking down of its windows waits on the display for good when it does not answer: the quit goes on
    // without it, and its work, done by now, is how the process ends should the rest still not finish.
    if (platform::DisplayLoss::quitGoesOnWithout()) platform::diagnostics::ExitLog::quitWorkDone(code);
    // What the quit's first phase did not finish stays undone: teardown dispatches nothing more.
    tessaline::QuitSequence::closeEventLoop();
    return code;
}

}  // namespace corvella
