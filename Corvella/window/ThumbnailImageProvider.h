#pragma once

#include <QQuickAsyncImageProvider>

namespace corvella {

// "image://corvella-thumbnail/<pixels>/<file path>": pictures of attached files, made on a worker
// thread through the shared thumbnail cache, so a grid of cards never decodes on the main thread.
class ThumbnailImageProvider final : public QQuickAsyncImageProvider {
public:
    static constexpr const char* providerID = "corvella-thumbnail";
    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;
};

}  // namespace corvella
