#include "Corvella/window/ThumbnailImageProvider.h"

#include "Corvella/notelist/Thumbnails.h"
#include "TessalineUI/WorkerImageResponse.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QUrl>

namespace corvella {

namespace {

QThreadPool& decoders() {
    // Two decoders at most: a scrolled grid queues many pictures, and they must not crowd out the app.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        // Never destroyed, but emptied and waited for as the application goes: a decoder still running
        // after `main` returned would use Qt's global objects (the MIME database) as they are torn down.
        qAddPostRoutine([] {
            decoders().clear();
            decoders().waitForDone();
        });
        return p;
    }();
    return *pool;
}

}  // namespace

QQuickImageResponse* ThumbnailImageProvider::requestImageResponse(const QString& id, const QSize&) {
    const qsizetype slash = id.indexOf(u'/');
    const int pixels = std::clamp(id.left(slash).toInt(), 1, 4096);
    return new tessaline::WorkerImageResponse(
        decoders(),
        [path = QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8()), pixels] {
            return Thumbnails::shared().image(path, pixels);
        },
        QStringLiteral("no picture"));
}

}  // namespace corvella
