#pragma once

#include <QImage>
#include <QQuickAsyncImageProvider>
#include <QQuickImageProvider>

namespace corvella::quickcapture {

// "image://corvella-capture-preview/<pixels>/<path>": the file strip's preview of a captured file,
// made on a worker thread as a square with rounded corners.
class CaptureFilePreviewProvider final : public QQuickAsyncImageProvider {
public:
    static constexpr const char* providerID = "corvella-capture-preview";
    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

    // The middle square of `image`, `pixels` wide, with corners rounded by `radius`.
    static QImage roundedSquare(const QImage& image, int pixels, double radius);
};

// "image://corvella-file-icon/<path>": the icon theme's picture for the file's type, shown at once
// while the preview is made, and instead of it when there is none.
class CaptureFileIconProvider final : public QQuickImageProvider {
public:
    static constexpr const char* providerID = "corvella-file-icon";
    CaptureFileIconProvider();
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace corvella::quickcapture
