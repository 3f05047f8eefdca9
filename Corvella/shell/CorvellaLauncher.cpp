#include "Corvella/shell/CorvellaLauncher.h"

#include "Corvella/intents/IntentCommandLine.h"
#include "Corvella/quickcapture/BrowserCaptureHost.h"
#include "Corvella/shell/CorvellaApp.h"
#include "Corvella/shell/RenderLoopSetup.h"
#include "TessalineUtils/BundleInfo.h"
#include "TessalineUtils/ControlCharacters.h"
#include "TessalineUtils/ProcessEnd.h"
#include "platform/dbus/PrivateSessionBus.h"
#include "platform/workspace/Workspace.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>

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
    return {};
}

namespace {

// Why the application's folders cannot be found from the environment: a variable they are made from whose
// bytes are not UTF-8. No path held as text can name that folder: another one, with U+FFFD in its name,
// would be made and used instead.
std::optional<QString> unusableFolderVariable() {
    for (const char* name :
         {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QByteArray value = qgetenv(name);
        if (QFile::encodeName(QFile::decodeName(value)) == value) continue;
        QString shown;
        for (const char byte : value) {
            const auto c = static_cast<unsigned char>(byte);
            shown +=
                c >= 0x20 && c < 0x7F ? QString(QChar(c)) : QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        }
        return QStringLiteral(
                   "%1 (%2) is not valid UTF-8, and Corvella keeps its files only in folders whose names are. "
                   "Rename the folder, or set %1 to another one.")
            .arg(QLatin1String(name), shown);
    }
    return std::nullopt;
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
        case LaunchRequest::Action::run:
            break;
    }
    if (unusableFolders) return refuseFolders();
    if (!platform::Workspace::displayReachable()) {
        std::fprintf(stderr, "%s: no graphical display to run on (is DISPLAY or WAYLAND_DISPLAY set?)\n",
                     tessaline::escapedForTerminal(programName).toLocal8Bit().constData());
        return 1;
    }
    // Before anything asks for the session bus, which with none named would autolaunch one that stays.
    platform::dbus::PrivateSessionBus::startIfMissing();
    // That bus ends with this process (its parent-death signal), not before: GLib's connections raise
    // SIGTERM in the process when their bus goes, which would end a quit already done by a signal.
    const int code = CorvellaApp::main(argc, argv, std::move(makeServices));
    // Everything the application held is saved by now; a model load it left running could still be
    // using what the exit handlers tear down.
    tessaline::ProcessEnd::endIfWorkLeftRunning(code);
    return code;
}

}  // namespace corvella::CorvellaLauncher
