// Started by PlatformPasteboardTests on an X server of its own. "watch": the application's gate on the
// clipboard's owners installed, then every clipboard change Qt hears printed and answered as Qt's text
// fields answer it (they ask the new owner what it holds). "own": takes the clipboard with a text, as an
// application that answers. Each prints "running", then runs until SIGTERM.
#include "platform/pasteboard/ClipboardOwnerGate.h"
#include "tests/platform/display/AsTheApplication.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdio>

int main(int argc, char** argv) {
    const int asked = displaytests::beforeTheApplication();
    QGuiApplication app(argc, argv);
    platform::DisplayLoss::quitWhenLost();
    const QByteArray role = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (role == "watch") {
        platform::ClipboardOwnerGate::install();
        QObject::connect(clipboard, &QClipboard::changed, [clipboard](QClipboard::Mode mode) {
            const QMimeData* data = clipboard->mimeData(mode);
            std::printf("changed %s: %s\n", mode == QClipboard::Clipboard ? "clipboard" : "selection",
                        data ? qPrintable(data->formats().join(QLatin1Char(' '))) : "");
            std::fflush(stdout);
        });
    } else if (role == "own") {
        clipboard->setText(QStringLiteral("answered"));
    } else {
        return 2;
    }
    return displaytests::runUntilAskedToQuit(asked, [] {});
}
