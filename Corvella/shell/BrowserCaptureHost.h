#pragma once

#include <QStringList>

namespace corvella {

// The browser extension's native-messaging host. Until the capture side is built it serves
// nothing: it reads standard input to its end and exits the process with status 0.
class BrowserCaptureHost {
public:
    // True when any argument after the program path begins with "chrome-extension://".
    static bool isBrowserLaunch(const QStringList& arguments);
    [[noreturn]] static void run();
};

}  // namespace corvella
