// Started by PlatformDisplayTests with the name of one of the application's X clients on Qt's
// connection, made as the application makes it: "panel" (the indicator's floating panel, shaped with
// XFixes), "hints" (a window's move-only hints), "tray" (the tray icon's dock), "clipboard", or "windows"
// (Qt's own: windows made and shown with titles and cursors, as a launch still under way does). Prints
// "running"; once the display is lost (quit asked), goes on using that client as a quit may (a
// dictation ending during it), a few thousand times, prints what the client answered, and ends its
// event loop.
#include "platform/panel/PanelWindowing.h"
#include "platform/panel/WindowActions.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/statusitem/XEmbedStatusItem.h"
#include "tests/platform/display/AsTheApplication.h"

#include <QApplication>
#include <QWindow>
#include <cstdio>
#include <functional>

int main(int argc, char** argv) {
    const int asked = displaytests::beforeTheApplication();
    QApplication app(argc, argv);
    platform::DisplayLoss::quitWhenLost();
    const QByteArray client = argc > 1 ? QByteArray(argv[1]) : QByteArray();

    QWindow window;
    window.resize(180, 48);
    auto panel = platform::makePanelWindowing();
    platform::XEmbedStatusItem tray;
    platform::Pasteboard& clipboard = platform::Pasteboard::general();
    std::function<void()> use;
    if (client == "panel") {
        panel->prepareNonActivating(window);
        panel->roundCorners(window, [] { return platform::PanelCorners::rounded(16); });
        window.show();
        panel->setClickThrough(window, true);
        panel->joinOverlaySpace(window);
        use = [&] {
            for (int i = 0; i < 3000; ++i) {
                panel->setClickThrough(window, i % 2 == 0);
                panel->joinOverlaySpace(window);
            }
            std::printf("the panel was used\n");
        };
    } else if (client == "hints") {
        use = [&] {
            for (int i = 0; i < 3000; ++i) platform::offerOnlyMoving(window);
            std::printf("the hints were written\n");
        };
    } else if (client == "tray") {
        tray.show();
        use = [&] {
            bool seen = false;
            for (int i = 0; i < 3000; ++i) seen = platform::XEmbedStatusItem::trayIsRunning() || seen;
            std::printf("a tray was seen: %s\n", seen ? "yes" : "no");
        };
    } else if (client == "clipboard") {
        if (!clipboard.setString(QStringLiteral("before"))) return 90;
        use = [&] {
            bool taken = false;
            for (int i = 0; i < 100; ++i) taken = clipboard.setString(QStringLiteral("after")) || taken;
            std::printf("the clipboard took the text: %s; it holds: \"%s\"\n", taken ? "yes" : "no",
                        qPrintable(clipboard.string()));
        };
    } else if (client == "windows") {
        use = [&] {
            const Qt::CursorShape shapes[] = {Qt::IBeamCursor, Qt::PointingHandCursor, Qt::SizeVerCursor,
                                              Qt::BusyCursor};
            for (int i = 0; i < 300; ++i) {
                QWindow shown;
                shown.setTitle(QStringLiteral("Library %1").arg(i));
                shown.setCursor(shapes[i % 4]);
                shown.resize(400, 300);
                shown.show();
                shown.setTitle(QStringLiteral("Notes %1").arg(i));
            }
            std::printf("the windows were shown\n");
        };
    } else {
        return 91;
    }

    const int code = displaytests::runUntilAskedToQuit(asked, use);
    std::printf("the event loop ended with code %d\n", code);
    return code;
}
