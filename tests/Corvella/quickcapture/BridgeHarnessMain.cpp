// The program's browser launch without the rest of the application: what the launcher does first.
#include "Corvella/quickcapture/BrowserCaptureHost.h"

#include <QStringList>

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (corvella::BrowserCaptureHost::isBrowserLaunch(arguments)) corvella::BrowserCaptureHost::run(argc, argv);
    return 2;
}
