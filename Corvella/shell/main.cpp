#include "Corvella/shell/BrowserCaptureHost.h"
#include "Corvella/shell/CorvellaApp.h"

#include <QString>
#include <QStringList>

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // Started by a browser for its extension: serve it without any user interface.
    if (corvella::BrowserCaptureHost::isBrowserLaunch(arguments)) corvella::BrowserCaptureHost::run();
    return corvella::CorvellaApp::main(argc, argv);
}
