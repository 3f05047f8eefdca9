// Started by PlatformDisplayTests on a display it then stops, with what the main thread does there: "window"
// (Qt makes and shows a window, waiting on the display with no bound of its own), "xlib" (a round trip of ours
// on Qt's connection), "tray" (the tray icon's look for a tray, as it looks every few seconds), each once told
// so on standard input, or
// "teardown" (a window drawn before, taken down after the quit). Prints "running", a line as it begins and
// one as it is done, then how the quit went; quits on SIGTERM as the application does, with no grace.
#include "platform/statusitem/XEmbedStatusItem.h"
#include "tests/platform/display/AsTheApplication.h"

#include <unistd.h>
#include <QApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QSocketNotifier>
#include <cstdio>
#include <functional>
#include <memory>

#include <X11/Xlib.h>

namespace {

class Drawn final : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::darkCyan); }
};

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int asked = displaytests::beforeTheApplication();
    QApplication app(argc, argv);
    platform::DisplayLoss::quitWhenLost();
    const QByteArray stage = argc > 1 ? QByteArray(argv[1]) : QByteArray();

    std::unique_ptr<QWindow> window;
    platform::XEmbedStatusItem tray;
    std::function<void()> held;
    if (stage == "window") {
        held = [&] {
            say("making a window");
            window = std::make_unique<QWindow>();
            window->resize(300, 200);
            window->show();
            say("the window was made");
        };
    } else if (stage == "xlib") {
        held = [] {
            say("asking the display");
            XSync(platform::DisplayLoss::applicationDisplay(), False);
            say("asked");
        };
    } else if (stage == "tray") {
        tray.show();
        held = [&tray] {
            say("looking for the tray");
            tray.show();
            say("the tray was looked at");
        };
    } else if (stage == "teardown") {
        window = std::make_unique<Drawn>();
        window->resize(300, 200);
        window->show();
        while (!window->isExposed()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        QGuiApplication::sync();
    } else {
        return 91;
    }
    QSocketNotifier told(STDIN_FILENO, QSocketNotifier::Read);
    told.setEnabled(bool(held));
    QObject::connect(&told, &QSocketNotifier::activated, [&] {
        told.setEnabled(false);
        held();
    });

    const int code = displaytests::runUntilAskedToQuit(asked, [] {});
    if (platform::DisplayLoss::quitGoesOnWithout()) say("the quit goes on without the display");
    window.reset();
    std::printf("the event loop ended with code %d\n", code);
    return code;
}
