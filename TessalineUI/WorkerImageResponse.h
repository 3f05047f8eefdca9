#pragma once

#include <QImage>
#include <QQuickImageResponse>
#include <QString>

#include <functional>
#include <optional>

class QThreadPool;

namespace tessaline {

// An image provider's answer made on a worker thread and handed back on the main thread: the image
// `make` answers, or `error` when it answers none.
class WorkerImageResponse final : public QQuickImageResponse {
public:
    WorkerImageResponse(QThreadPool& pool, std::function<std::optional<QImage>()> make, QString error);

    QQuickTextureFactory* textureFactory() const override;
    QString errorString() const override { return error_; }

private:
    QImage image_;
    QString error_;
};

}  // namespace tessaline
