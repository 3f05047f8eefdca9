#include "Corvella/quickcapture/CaptureFileImages.h"

#include "Corvella/quickcapture/CaptureFilePreviews.h"
#include "TessalineUI/Symbols.h"
#include "TessalineUI/WorkerImageResponse.h"
#include "TessalineUtils/LongJobs.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QUrl>

namespace corvella::quickcapture {

QQuickImageResponse* CaptureFilePreviewProvider::requestImageResponse(const QString& id, const QSize&) {
    const qsizetype slash = id.indexOf(u'/');
    const int pixels = std::clamp(id.left(slash).toInt(), 1, 512);
    return new tessaline::WorkerImageResponse(
        tessaline::longJobs(),
        [path = QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8()), pixels]() -> std::optional<QImage> {
            const std::optional<QImage> made = captureFilePreview(path, pixels * 2);
            if (!made || made->isNull()) return std::nullopt;
            return roundedSquare(*made, pixels, pixels * 6.0 / 22.0);
        },
        QStringLiteral("no preview"));
}

QImage CaptureFilePreviewProvider::roundedSquare(const QImage& image, int pixels, double radius) {
    QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (image.isNull() || pixels <= 0) return out;
    // Scaled to cover the square, keeping its proportions, the overflow cut evenly on both sides.
    const QSizeF cover = QSizeF(image.size()).scaled(QSizeF(pixels, pixels), Qt::KeepAspectRatioByExpanding);
    const QRectF target((pixels - cover.width()) / 2, (pixels - cover.height()) / 2, cover.width(), cover.height());
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, pixels, pixels), radius, radius);
    painter.setClipPath(clip);
    painter.drawImage(target, image);
    return out;
}

CaptureFileIconProvider::CaptureFileIconProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap) {
    tessaline::Symbols::ensureSymbolicIconTheme();
}

QPixmap CaptureFileIconProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) {
    const QSize wanted = requestedSize.isValid() ? requestedSize : QSize(44, 44);
    if (size) *size = wanted;
    for (const QString& name : captureFileIconNames(QUrl::fromPercentEncoding(id.toUtf8()))) {
        if (!QIcon::hasThemeIcon(name)) continue;
        return QIcon::fromTheme(name).pixmap(wanted);
    }
    // A session without mime type icons still shows that a file is there.
    return QPixmap::fromImage(
        tessaline::Symbols::render(QStringLiteral("doc"), QColor(128, 128, 128), wanted.height()));
}

}  // namespace corvella::quickcapture
