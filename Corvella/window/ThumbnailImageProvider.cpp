#include "Corvella/window/ThumbnailImageProvider.h"

#include "Corvella/notelist/Thumbnails.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>
#include <QUrl>

namespace corvella {

namespace {

QThreadPool& decoders() {
    // Two decoders at most: a scrolled grid queues many pictures, and they must not crowd out the app.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

class Response final : public QQuickImageResponse {
public:
    Response(QString path, int pixels) {
        // The view may drop the response before the picture is made; the result then goes nowhere.
        QPointer<Response> self(this);
        auto* job = QRunnable::create([self, path = std::move(path), pixels] {
            std::optional<QImage> made = Thumbnails::shared().image(path, pixels);
            QMetaObject::invokeMethod(qApp, [self, made = std::move(made)] {
                if (!self) return;
                if (made)
                    self->image_ = *made;
                else
                    self->error_ = QStringLiteral("no picture");
                emit self->finished();
            });
        });
        decoders().start(job);
    }
    QQuickTextureFactory* textureFactory() const override {
        return QQuickTextureFactory::textureFactoryForImage(image_);
    }
    QString errorString() const override { return error_; }

private:
    QImage image_;
    QString error_;
};

}  // namespace

QQuickImageResponse* ThumbnailImageProvider::requestImageResponse(const QString& id, const QSize&) {
    const qsizetype slash = id.indexOf(u'/');
    const int pixels = std::clamp(id.left(slash).toInt(), 1, 4096);
    return new Response(QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8()), pixels);
}

}  // namespace corvella
