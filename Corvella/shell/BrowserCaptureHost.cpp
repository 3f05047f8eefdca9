#include "Corvella/shell/BrowserCaptureHost.h"

#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace corvella {

bool BrowserCaptureHost::isBrowserLaunch(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i].startsWith(QStringLiteral("chrome-extension://"))) return true;
    return false;
}

void BrowserCaptureHost::run() {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        break;  // end of input, or input that cannot be read
    }
    std::exit(0);
}

}  // namespace corvella
