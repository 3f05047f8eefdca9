#pragma once

#include "TessalineUtils/Clock.h"
#include "platform/screencapture/ScreenCapture.h"

#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace corvella::quickcapture {

// The capture panel's screen recorder: one window or screen the person picks, recorded into a
// movie in a private folder and handed back once per accepted start. Reused for every recording.
class ScreenRecordingCapture final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int phase READ phaseValue NOTIFY phaseChanged)
    Q_PROPERTY(QDateTime startedAt READ startedAtValue NOTIFY startedAtChanged)

public:
    enum class Phase { idle, picking, recording, finishing };

    // `folder` is where movies go (the process's private temporary folder when empty).
    ScreenRecordingCapture(platform::screencapture::ScreenCaptureSystem& screens, tessaline::Clock& clock,
                           QString folder = {}, QObject* parent = nullptr);
    ~ScreenRecordingCapture() override;

    Phase phase() const { return phase_; }
    const std::optional<QDateTime>& startedAt() const { return startedAt_; }
    const std::optional<QString>& file() const { return file_; }

    // Only in `idle`; otherwise nothing happens and neither closure is ever called.
    void start(std::function<void()> onStart, std::function<void(std::optional<QString>)> completion);
    void stop();

    // "Screen Recording 2026-03-05 at 14.07.09.mov" for that local time.
    static QString fileName(const QDateTime& date);
    // How long a stop waits for the movie to be closed before it hands back what is on disk.
    static constexpr std::chrono::seconds stopFallback{2};

signals:
    void phaseChanged();
    void startedAtChanged();

private:
    int phaseValue() const { return int(phase_); }
    QDateTime startedAtValue() const { return startedAt_.value_or(QDateTime()); }
    void setPhase(Phase phase);
    void setStartedAt(std::optional<QDateTime> date);
    void beginRecording(const platform::screencapture::PickedContent& content);
    void armFallback();
    void fallback();
    void streamFinished();
    void streamFailed(const QString& error);
    void streamStopped(const QString& error);
    void finish(std::optional<QString> file);

    platform::screencapture::ScreenCaptureSystem& screens_;
    tessaline::Clock& clock_;
    QString folder_;
    Phase phase_ = Phase::idle;
    std::optional<QDateTime> startedAt_;
    std::function<void(std::optional<QString>)> completion_;
    std::function<void()> onStart_;
    std::unique_ptr<platform::screencapture::ScreenStream> stream_;
    std::optional<QString> file_;
    tessaline::TimerHandle fallback_;
};

}  // namespace corvella::quickcapture
