// Drags files from a window of its own onto a point of the screen, as a person with a mouse would:
// `TrayDropSource <x> <y> <file>...`. Exits 0 when the target took them (a copy), 1 when it refused them;
// says whether the target offered to take them while they were dragged over it.
// Like a file manager it stays until the target has said it is done with the drop: the target reads the
// files from the source only after the drop, and a target that is busy then reads them late.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <cstdio>

#include "support/XTestDrag.h"

namespace {

class Source final : public QWidget {
public:
    explicit Source(QList<QUrl> files) : files_(std::move(files)) {
        setWindowTitle(QStringLiteral("Drop source"));
        setAttribute(Qt::WA_QuitOnClose, false);
    }
    int result = 2;  // no drag happened
    std::atomic<bool> answered = false;  // the target under the pointer has said it takes the drag
    bool offered = false;                // it said so at some point of the drag
    QPointer<QDrag> drag;                // the platform lets it go once the target has finished the drop

protected:
    void mousePressEvent(QMouseEvent*) override {
        drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setUrls(files_);
        drag->setMimeData(mime);
        QObject::connect(drag, &QDrag::actionChanged, this, [this](Qt::DropAction action) {
            answered = action != Qt::IgnoreAction;
            offered = offered || answered;
        });
        result = drag->exec(Qt::CopyAction) == Qt::CopyAction ? 0 : 1;
    }

private:
    QList<QUrl> files_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: TrayDropSource <x> <y> <file>...\n");
        return 2;
    }
    const QPoint target(QString::fromLocal8Bit(argv[1]).toInt(), QString::fromLocal8Bit(argv[2]).toInt());
    QList<QUrl> files;
    for (int i = 3; i < argc; ++i) files << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
    Source source(files);
    source.setGeometry(200, 300, 160, 160);
    source.show();
    std::atomic<bool> done = false;
    std::thread dragging;
    // The press goes where the window manager put the window, once it is on screen.
    int exposedTicks = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!dragging.joinable() && source.windowHandle() && source.windowHandle()->isExposed() && ++exposedTicks == 5)
            dragging = testsupport::xtestDragInBackground(source.mapToGlobal(source.rect().center()), target, done,
                                                          &source.answered);
        if (done && source.result != 2 && !source.drag) app.quit();
    });
    poll.start(100);
    QTimer::singleShot(60'000, &app, &QApplication::quit);
    app.exec();
    if (dragging.joinable()) dragging.join();
    std::printf("drop %s%s%s\n", source.result == 0 ? "taken" : source.result == 1 ? "refused" : "never made",
                source.offered ? ", offered a copy while dragged" : ", never offered a copy while dragged",
                source.drag ? ", the target never said it finished" : "");
    return source.result;
}
