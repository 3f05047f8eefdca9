#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace platform::screencapture {

// What the person chose in the picker: one window, or one whole screen.
struct PickedContent {
    enum class Kind { window, display };
    Kind kind = Kind::window;
    quint64 window = 0;  // the X window of a picked window
    QRect area;          // on the desktop, in device pixels (a display: the screen's whole area)
    bool operator==(const PickedContent&) const = default;
};

// The one content picker of the session. Each presentation answers once at most, later and on the
// main thread: with the picked content, a cancel, or the failure to start.
class ContentPicker {
public:
    struct Observer {
        std::function<void(PickedContent)> picked;
        std::function<void()> cancelled;
        std::function<void(QString)> failed;
    };
    virtual ~ContentPicker() = default;
    // Replaces any earlier observer, which then hears nothing more.
    virtual void present(Observer observer) = 0;
    // Takes the picker down; its observer hears nothing more.
    virtual void dismiss() = 0;
    virtual bool isActive() const = 0;
};

// One recording of picked content into a movie file. Its reports arrive later, on the main thread.
class ScreenStream : public QObject {
    Q_OBJECT
public:
    ~ScreenStream() override = default;
    // Begins writing `file` (H.264 in a QuickTime movie, at most 30 frames a second, with the
    // pointer, no sound); an error text when it cannot.
    virtual std::optional<QString> start(const PickedContent& content, const QString& file) = 0;
    // Asks the stream to stop and close the file; `finished` or `failed` follows. An error text
    // when the request itself failed.
    virtual std::optional<QString> stop() = 0;

signals:
    // The movie file is closed.
    void finished();
    void failed(const QString& error);
    // The content ended by itself (say, the window closed); the file is being closed.
    void stoppedWithError(const QString& error);
};

class ScreenCaptureSystem {
public:
    virtual ~ScreenCaptureSystem() = default;
    virtual ContentPicker& picker() = 0;
    // A still of the content, without the pointer, in device pixels.
    virtual std::expected<QImage, QString> screenshot(const PickedContent& content) = 0;
    virtual std::unique_ptr<ScreenStream> makeStream() = 0;

    // Our own picker and grabs on X11, recordings through GStreamer; elsewhere every picker
    // presentation fails as not available.
    static ScreenCaptureSystem& live();
};

// For tests: answers as the test says, and records what it was asked.
class FakeContentPicker final : public ContentPicker {
public:
    void present(Observer observer) override {
        given = observer;
        observer_ = std::move(observer);
        active_ = true;
        ++presentations;
    }
    void dismiss() override {
        observer_ = {};
        active_ = false;
    }
    bool isActive() const override { return active_; }
    // The answers a person or the platform would give; each goes to the current observer, if any.
    void pick(const PickedContent& content) {
        if (auto f = observer_.picked) f(content);
    }
    void cancel() {
        if (auto f = observer_.cancelled) f();
    }
    void fail(const QString& error) {
        if (auto f = observer_.failed) f(error);
    }
    int presentations = 0;
    // The last observer presented, kept after a dismissal: a late platform answer reaches it.
    Observer given;

private:
    Observer observer_;
    bool active_ = false;
};

class FakeScreenStream final : public ScreenStream {
public:
    std::optional<QString> start(const PickedContent& content, const QString& file) override {
        started = content;
        this->file = file;
        return startError;
    }
    std::optional<QString> stop() override {
        ++stops;
        return stopError;
    }
    std::optional<PickedContent> started;
    QString file;
    std::optional<QString> startError;
    std::optional<QString> stopError;
    int stops = 0;
};

class FakeScreenCapture final : public ScreenCaptureSystem {
public:
    ContentPicker& picker() override { return fakePicker; }
    std::expected<QImage, QString> screenshot(const PickedContent& content) override {
        shots << content;
        return image;
    }
    std::unique_ptr<ScreenStream> makeStream() override {
        auto stream = std::make_unique<FakeScreenStream>();
        stream->startError = std::exchange(nextStartError, std::nullopt);
        lastStream = stream.get();
        return stream;
    }
    FakeContentPicker fakePicker;
    std::expected<QImage, QString> image = std::unexpected(QStringLiteral("no image"));
    QList<PickedContent> shots;
    FakeScreenStream* lastStream = nullptr;
    std::optional<QString> nextStartError;  // the next stream's start fails with it
};

}  // namespace platform::screencapture
