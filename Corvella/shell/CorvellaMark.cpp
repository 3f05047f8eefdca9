#include "Corvella/shell/CorvellaMark.h"

#include "TessalineUtils/Logging.h"

#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <memory>

CORVELLA_LOG(lcMark, "CorvellaMark")

namespace corvella {

namespace {
QSvgRenderer* sharedRenderer() {
    static std::unique_ptr<QSvgRenderer> renderer = [] {
        auto r = std::make_unique<QSvgRenderer>(QStringLiteral(":/Resources/CorvellaMark.svg"));
        if (!r->isValid()) {
            qCCritical(lcMark) << "CorvellaMark.svg is missing from the bundle";
            r.reset();
        }
        return r;
    }();
    return renderer.get();
}
}  // namespace

bool CorvellaMark::isAvailable() {
    return sharedRenderer() != nullptr;
}

QImage CorvellaMark::render(QSize logicalSize, qreal devicePixelRatio) {
    QSvgRenderer* renderer = sharedRenderer();
    if (!renderer || logicalSize.isEmpty()) return {};
    QImage image(logicalSize * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    painter.end();
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

int CorvellaMark::widthForHeight(double height) {
    return static_cast<int>(std::round(1.6 * height));
}

}  // namespace corvella
