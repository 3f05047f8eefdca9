#include "Corvella/quickcapture/CaptureFilePreviews.h"

#include "Corvella/notelist/Thumbnails.h"
#include "Corvella/quickcapture/AttachmentAnalysis.h"
#include "Corvella/quickcapture/CaptureTitles.h"

#include <QFile>
#include <QMimeDatabase>
#include <QPainter>

namespace corvella {

namespace {

QMimeType previewMimeType(const QString& path) {
    static const QMimeDatabase types;
    return types.mimeTypeForFile(path);
}

bool previewConforms(const QMimeType& type, const QString& name) {
    return type.isValid() && (type.name() == name || type.inherits(name));
}

}  // namespace

CaptureFileKind captureFileKind(const QString& path) {
    const QMimeType type = previewMimeType(path);
    if (isImageType(type)) return CaptureFileKind::image;
    if (previewConforms(type, QStringLiteral("application/pdf"))) return CaptureFileKind::pdf;
    if (type.name().startsWith(u"video/")) return CaptureFileKind::video;
    if (type.name().startsWith(u"audio/")) return CaptureFileKind::audio;
    if (previewConforms(type, QStringLiteral("text/plain"))) return CaptureFileKind::text;
    return CaptureFileKind::other;
}

std::optional<QImage> captureFilePreview(const QString& path, int pixels) {
    if (pixels <= 0) return std::nullopt;
    switch (captureFileKind(path)) {
        case CaptureFileKind::image:
        case CaptureFileKind::video:
            // The library's bounded decoder and video frame grabber, and their cache.
            return Thumbnails::shared().image(path, pixels);
        case CaptureFileKind::pdf:
            return AttachmentAnalysis::pdfFirstPage(path, pixels);
        case CaptureFileKind::text:
            return textPagePreview(path, pixels);
        case CaptureFileKind::audio:
        case CaptureFileKind::other:
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QImage> textPagePreview(const QString& path, int pixels) {
    if (pixels <= 0) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // A page shows a few hundred characters at most; a broken sequence at the cut only costs a mark.
    const QString text = QString::fromUtf8(file.read(2048)).left(600);
    const int height = pixels;
    const int width = std::max(1, pixels * 3 / 4);
    QImage page(width, height, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font;
    font.setPixelSize(std::max(3, pixels / 11));
    painter.setFont(font);
    painter.setPen(QColor(70, 70, 70));
    const int margin = std::max(2, pixels / 12);
    painter.drawText(page.rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, text);
    painter.setPen(QColor(0, 0, 0, 40));
    painter.drawRect(page.rect().adjusted(0, 0, -1, -1));
    painter.end();
    return page;
}

QStringList captureFileIconNames(const QString& path) {
    const QMimeType type = previewMimeType(path);
    QStringList names;
    if (type.isValid()) {
        names << type.iconName();
        if (!type.genericIconName().isEmpty()) names << type.genericIconName();
    }
    names << QStringLiteral("application-x-generic");
    names.removeDuplicates();
    return names;
}

}  // namespace corvella
