#include "Corvella/shell/CorvellaLauncher.h"

#include "Corvella/intents/IntentCommandLine.h"
#include "Corvella/intents/IntentRequests.h"
#include "Corvella/quickcapture/BrowserCaptureHost.h"
#include "Corvella/shell/CorvellaApp.h"
#include "Corvella/shell/RenderLoopSetup.h"
#include "Corvella/shell/SingleInstance.h"
#include "TessalineUtils/BundleInfo.h"
#include "TessalineUtils/ControlCharacters.h"
#include "TessalineUtils/ProcessEnd.h"
#include "platform/accessibility/AccessibilityBus.h"
#include "platform/dbus/PrivateSessionBus.h"
#include "platform/dbus/SystemBus.h"
#include "platform/workspace/Workspace.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <expected>

namespace corvella::CorvellaLauncher {

QString usage(const QString& programName) {
    return QStringLiteral(
               "Usage: %1 [--autostart] [FILE|URL...]\n"
               "   or: %1 ACTION\n"
               "Speech to text and notes in the system tray: hold the dictation key, speak, release.\n"
               "\n"
               "  FILE, URL      audio files to transcribe into notes\n"
               "  --autostart    started at login (no library window)\n"
               "  -h, --help     show this help and exit\n"
               "  --version      show the version and exit\n"
               "\n")
               .arg(programName) +
           IntentCommandLine::usage();
}

LaunchRequest parse(const QStringList& arguments, const QString& programName) {
    for (const QString& argument : arguments) {
        if (argument == u"--help" || argument == u"-h") return {LaunchRequest::Action::help, usage(programName), 0};
        if (argument == u"--version") {
            const auto& bundle = tessaline::BundleInfo::main();
            return {LaunchRequest::Action::version,
                    QStringLiteral("Corvella %1 (build %2)\n")
                        .arg(bundle.shortVersion(),
                             bundle.string(QStringLiteral("CFBundleVersion")).value_or(QStringLiteral("?"))),
                    0};
        }
    }
    const IntentCommand action = IntentCommandLine::parse(arguments);
    if (!action.error.isEmpty())
        return {LaunchRequest::Action::usageError,
                QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(programName, action.error), 2};
    for (const QString& argument : action.rest) {
        if (argument == u"--autostart" || argument == u"-" || !argument.startsWith(u'-')) continue;
        return {LaunchRequest::Action::usageError,
                QStringLiteral("%1: unknown option '%2'\nTry '%1 --help' for more information.\n")
                    .arg(programName, argument),
                2};
    }
    if (action.intent) return {LaunchRequest::Action::intent, {}, 0};
    return {};
}

namespace {

// Why the application's folders cannot be found from the environment: a variable they are made from whose
// bytes are not UTF-8. No path held as text can name that folder: another one, with U+FFFD in its name,
// would be made and used instead.
std::optional<QString> unusableFolderVariable() {
    for (const char* name : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR"}) {
        const QByteArray value = qgetenv(name);
        if (QFile::encodeName(QFile::decodeName(value)) == value) continue;
        return QStringLiteral(
                   "%1 (%2) is not valid UTF-8, and Corvella keeps its files only in folders whose names are. "
                   "Rename the folder, or set %1 to another one.")
            .arg(QLatin1String(name), tessaline::escapedBytesForTerminal(value));
    }
    return std::nullopt;
}

// Starts Corvella apart from this launch, as its own program: its own session (no terminal, no signal
// sent to the launch's group), standard streams on /dev/null and no other descriptor of ours, so that
// whoever waits for the launch's output or end (a shortcut, a shell's "$(...)") does not wait for Corvella.
// Run before anything changes this process's environment: it gets the environment the launch was given.
std::expected<pid_t, int> startApart(const char* programName) {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return std::unexpected(errno);
    path[length] = '\0';
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&files);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    // Signals as a fresh program has them, whatever the caller ignored or blocked.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // "--autostart": no library window, and nothing at all when another Corvella got there first.
    char autostart[] = "--autostart";
    char* arguments[] = {const_cast<char*>(programName), autostart, nullptr};
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, path, &files, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (failed) return std::unexpected(failed);
    return pid;
}

// Hands the action on the command line to the running Corvella, starting it apart first when none runs,
// and prints its outcome. Returns once the action is done, with its exit status: the launch never stays
// on as the application.
int askCorvella(int argc, char** argv, const QStringList& arguments, const QString& programName) {
    const QByteArray shownName = tessaline::escapedForTerminal(programName).toLocal8Bit();
    const QCoreApplication app(argc, argv);
    SingleInstance instance;
    // How long the running Corvella may take to take the action in: one just started reads its library first.
    int takeInMs = 5000;
    if (!instance.primaryListening()) {
        if (!platform::Workspace::displayReachable()) {
            std::fprintf(stderr, "%s: Corvella is not running, and there is no graphical display to start it on\n",
                         shownName.constData());
            return 1;
        }
        const std::expected<pid_t, int> started = startApart(argc > 0 ? argv[0] : "corvella");
        if (!started) {
            std::fprintf(stderr, "%s: could not start Corvella: %s\n", shownName.constData(),
                         std::strerror(started.error()));
            return 1;
        }
        QElapsedTimer waited;
        waited.start();
        while (!instance.primaryListening()) {
            int status = 0;
            // Ended before anyone listened: it could not start (or another Corvella is starting and ended it).
            if (::waitpid(*started, &status, WNOHANG) == *started && !instance.primaryListening()) {
                std::fprintf(stderr, "%s: Corvella ended as it started (status %d)\n", shownName.constData(),
                             WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
                return 1;
            }
            if (waited.hasExpired(60000)) {
                std::fprintf(stderr, "%s: Corvella did not start within a minute\n", shownName.constData());
                return 1;
            }
            ::usleep(20000);
        }
        takeInMs = 60000;
    }
    // Each request carries an id; the same action asked again after no answer carries the same, so that the
    // action the running Corvella may still have done is not done twice.
    const UnansweredRequests unanswered(SingleInstance::defaultFolder());
    const IntentCommand command = IntentCommandLine::parse(arguments);
    std::optional<QString> ownId;
    QByteArray key;
    QStringList asked = arguments;
    if (!command.requestId && command.intent) {
        key = IntentCommandLine::requestKey(*command.intent);
        ownId = unanswered.idFor(key);
        asked << QStringLiteral("--request-id") << *ownId;
    }
    QElapsedTimer waited;
    waited.start();
    const auto line = instance.askPrimary(asked, QDir::currentPath(), takeInMs);
    if (ownId) {
        if (line)
            unanswered.answered(key);
        else if (line.error() == SingleInstance::Unanswered::noAnswer)
            unanswered.unanswered(key, *ownId);
    }
    if (!line && line.error() == SingleInstance::Unanswered::answerTooLarge) {
        std::fprintf(stderr, "%s: Corvella answered, but the answer is larger than %lld MiB and was not read\n",
                     shownName.constData(), static_cast<long long>(SingleInstance::maxAnswerBytes >> 20));
        return 1;
    }
    const std::optional<IntentAnswer> answer = line ? IntentAnswer::decode(*line) : std::nullopt;
    if (!answer) {
        // It was handed the action and may do it yet: a stopped or busy Corvella takes it in when it goes on.
        std::fprintf(stderr, "%s: Corvella is running but did not answer within %lld s; it may still do it\n",
                     shownName.constData(), static_cast<long long>(waited.elapsed() / 1000));
        return 1;
    }
    std::fputs(answer->printed().toLocal8Bit().constData(), answer->result ? stdout : stderr);
    return answer->exitCode();
}

}  // namespace

int main(int argc, char** argv, CorvellaApp::ServicesFactory makeServices) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (arguments.size() == 2 && arguments[1] == QLatin1String(RenderLoopSetup::kProbeArgument))
        return RenderLoopSetup::printOpenGLRenderer(argc, argv);
    const QString programName = argc > 0 ? QFileInfo(arguments.first()).fileName() : QStringLiteral("corvella");
    // Refused rather than run on another folder than the one named.
    const std::optional<QString> unusableFolders = unusableFolderVariable();
    const auto refuseFolders = [&] {
        std::fprintf(stderr, "%s: %s\n", tessaline::escapedForTerminal(programName).toLocal8Bit().constData(),
                     unusableFolders->toLocal8Bit().constData());
        return 1;
    };
    // Started by a browser for its extension: serve it without any user interface.
    if (BrowserCaptureHost::isBrowserLaunch(arguments)) {
        if (unusableFolders) return refuseFolders();
        BrowserCaptureHost::run(argc, argv);
    }
    const LaunchRequest request = parse(arguments.mid(1), programName);
    switch (request.action) {
        case LaunchRequest::Action::help:
        case LaunchRequest::Action::version:
            std::fputs(tessaline::escapedForTerminal(request.message).toLocal8Bit().constData(), stdout);
            return 0;
        case LaunchRequest::Action::usageError:
            std::fputs(tessaline::escapedForTerminal(request.message).toLocal8Bit().constData(), stderr);
            return request.exitCode;
        case LaunchRequest::Action::intent:
            if (unusableFolders) return refuseFolders();
            return askCorvella(argc, argv, arguments.mid(1), programName);
        case LaunchRequest::Action::run:
            break;
    }
    if (unusableFolders) return refuseFolders();
    if (!platform::Workspace::displayReachable()) {
        std::fprintf(stderr, "%s: no graphical display to run on (is DISPLAY or WAYLAND_DISPLAY set?)\n",
                     tessaline::escapedForTerminal(programName).toLocal8Bit().constData());
        return 1;
    }
    // Before anything asks for the session bus, which with none named would autolaunch one that stays, and
    // one that does not answer would hold the interface thread for good.
    platform::dbus::PrivateSessionBus::startIfMissing();
    // Likewise the system's bus, which the launch asks for on the interface thread (sleep and session changes).
    platform::dbus::SystemBus::keepOffASilentBus();
    // Before anything can make Qt's accessibility bridge connect: one that cannot reach a bus keeps off it.
    platform::AccessibilityBus::keepToolkitOffASilentBus();
    // That bus ends with this process (its parent-death signal), not before: GLib's connections raise
    // SIGTERM in the process when their bus goes, which would end a quit already done by a signal.
    const int code = CorvellaApp::main(argc, argv, std::move(makeServices));
    // Everything the application held is saved by now; a model load it left running could still be
    // using what the exit handlers tear down.
    tessaline::ProcessEnd::endIfWorkLeftRunning(code);
    return code;
}

}  // namespace corvella::CorvellaLauncher
