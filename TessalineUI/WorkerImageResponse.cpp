#include "TessalineUI/WorkerImageResponse.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace tessaline {

WorkerImageResponse::WorkerImageResponse(QThreadPool& pool, std::function<std::optional<QImage>()> make,
                                         QString error) {
    // The view may drop the response before the image is made; the result then goes nowhere.
    QPointer<WorkerImageResponse> self(this);
    pool.start([self, make = std::move(make), error = std::move(error)] {
        std::optional<QImage> made = make();
        QMetaObject::invokeMethod(qApp, [self, made = std::move(made), error] {
            if (!self) return;
            if (made)
                self->image_ = *made;
            else
                self->error_ = error;
            emit self->finished();
        });
    });
}

QQuickTextureFactory* WorkerImageResponse::textureFactory() const {
    return QQuickTextureFactory::textureFactoryForImage(image_);
}

}  // namespace tessaline
