#pragma once

#include "Corvella/shell/CorvellaApp.h"

#include <QString>
#include <QStringList>

namespace corvella {

// What the command line asks for, read before any window system starts.
struct LaunchRequest {
    // `intent`: an action for the running Corvella (started apart first when none runs).
    enum class Action { run, intent, help, version, usageError };
    Action action = Action::run;
    QString message;  // what to print (help, version, or why the line is refused)
    int exitCode = 0;
};

namespace CorvellaLauncher {
// `arguments` without the program path. Files and addresses are the application's to open.
LaunchRequest parse(const QStringList& arguments, const QString& programName);
QString usage(const QString& programName);
// The whole entry: browser bridge, options, display check, then the application; an action is handed to
// the running application instead, and the launch returns with its outcome.
int main(int argc, char** argv, CorvellaApp::ServicesFactory makeServices = {});
}  // namespace CorvellaLauncher

}  // namespace corvella
