#include "Corvella/quickcapture/ScreenshotCapture.h"

#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"

#include <QDir>
#include <QImageWriter>
#include <QLocale>

Q_DECLARE_LOGGING_CATEGORY(lcScreenshotCapture)
CORVELLA_LOG(lcScreenshotCapture, "ScreenshotCapture")

namespace corvella::quickcapture {

using platform::screencapture::PickedContent;

ScreenshotCapture::ScreenshotCapture(platform::screencapture::ScreenCaptureSystem& screens, tessaline::Clock& clock,
                                     QString folder, QObject* parent)
    : QObject(parent),
      screens_(screens),
      clock_(clock),
      folder_(folder.isEmpty() ? tessaline::Paths::privateTempFolder() : std::move(folder)) {}

void ScreenshotCapture::present() {
    QPointer<ScreenshotCapture> self(this);
    screens_.picker().present({
        [self](PickedContent content) {
            if (self) self->capture(content);
        },
        [self] {
            if (self) self->finish(std::nullopt);
        },
        [self](const QString& error) {
            if (!self) return;
            qCCritical(lcScreenshotCapture, "picker failed: %s", qPrintable(error));
            self->finish(std::nullopt);
        },
    });
}

QString ScreenshotCapture::fileName(const QDateTime& date) {
    return QStringLiteral("Screenshot ") +
           QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss")) +
           QStringLiteral(".png");
}

std::optional<QString> ScreenshotCapture::writePNG(const QImage& image, const QString& folder, const QDateTime& date) {
    const QString path = QDir(folder).filePath(fileName(date));
    QImageWriter writer(path, "png");
    if (!writer.write(image)) return std::nullopt;
    return path;
}

void ScreenshotCapture::capture(const PickedContent& content) {
    if (answered_) return;
    answered_ = true;
    const std::expected<QImage, QString> image = screens_.screenshot(content);
    if (!image) {
        qCCritical(lcScreenshotCapture, "capture failed: %s", qPrintable(image.error()));
        return finish(std::nullopt);
    }
    finish(writePNG(*image, folder_, clock_.now()));
}

void ScreenshotCapture::finish(std::optional<QString> file) {
    answered_ = true;
    screens_.picker().dismiss();
    if (auto done = std::exchange(completion, {})) done(std::move(file));
}

}  // namespace corvella::quickcapture

#include "moc_ScreenshotCapture.cpp"
