#pragma once

// The display-loss test programs, set up as the application is: the exit log on standard error, and a
// quit asked by a signal or by the display's loss read from the descriptor the application reads.
#include "platform/diagnostics/ExitLog.h"
#include "platform/display/DisplayLoss.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <functional>

namespace displaytests {

// Before the application object is made: the descriptor the quit is asked on.
inline int beforeTheApplication() {
    platform::diagnostics::ExitLog::install(STDERR_FILENO);
    return platform::diagnostics::ExitLog::quitOnSignals(0);
}

// Once it is made and the program is ready: says "running", turns the event loop until the quit is
// asked (`onQuit` runs then, once) and returns the code the loop ended with.
inline int runUntilAskedToQuit(int asked, const std::function<void()>& onQuit) {
    QSocketNotifier quit(asked, QSocketNotifier::Read);
    QObject::connect(&quit, &QSocketNotifier::activated, [&] {
        quit.setEnabled(false);
        onQuit();
        QCoreApplication::quit();
    });
    std::printf("running\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

}  // namespace displaytests
