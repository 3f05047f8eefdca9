#pragma once

#include "platform/screencapture/ScreenCapture.h"

#include <QDateTime>
#include <QObject>
#include <functional>
#include <optional>

namespace tessaline {
class Clock;
}

namespace corvella::quickcapture {

// One still of a window or a screen the person picks, written as a PNG into a private folder and
// handed back once. Made fresh for every screenshot.
class ScreenshotCapture final : public QObject {
    Q_OBJECT
public:
    // `folder` is where the file goes (the process's private temporary folder when empty).
    ScreenshotCapture(platform::screencapture::ScreenCaptureSystem& screens, tessaline::Clock& clock,
                      QString folder = {}, QObject* parent = nullptr);

    // Called once, with the PNG file or none.
    std::function<void(std::optional<QString>)> completion;

    // Presents the picker with this capture as its observer.
    void present();

    // "Screenshot 2026-03-05 at 14.07.09.png" for that local time.
    static QString fileName(const QDateTime& date);
    static std::optional<QString> writePNG(const QImage& image, const QString& folder, const QDateTime& date);

private:
    void capture(const platform::screencapture::PickedContent& content);
    void finish(std::optional<QString> file);

    platform::screencapture::ScreenCaptureSystem& screens_;
    tessaline::Clock& clock_;
    QString folder_;
    // The first answer of the picker is the only one: a later one would leave an orphan file.
    bool answered_ = false;
};

}  // namespace corvella::quickcapture
