#pragma once

#include <QObject>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tessaline {

// What the frame source is asked to run at, in frames per second.
struct FrameRateRange {
    float minimum = 0;
    float maximum = 0;
    float preferred = 0;
    bool operator==(const FrameRateRange&) const = default;
};

// The one frame callback on the main thread (a display link elsewhere). It starts paused.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual void setRange(FrameRateRange range) = 0;
    virtual void setPaused(bool paused) = 0;
    virtual bool isPaused() const = 0;
    // Called once per frame with the frame's start and the next frame's start, in seconds.
    std::function<void(double timestamp, double targetTimestamp)> onFrame;
};

// The shared frame clock of continuously animated views: one frame source, run at the pace of the
// fastest subscriber, paused while nobody subscribes, the displays sleep or power saving is on.
class AnimationClock : public QObject {
    Q_OBJECT
    Q_PROPERTY(double time READ time NOTIFY timeChanged)
    Q_PROPERTY(double dt READ dt NOTIFY dtChanged)
public:
    // Makes a frame source for the current main screen; none when no screen is attached.
    using SourceFactory = std::function<std::unique_ptr<FrameSource>()>;
    // Seconds since 2001-01-01T00:00:00Z.
    using WallTime = std::function<double()>;

    AnimationClock(SourceFactory factory, WallTime wallTime, bool lowPowerMode = false, QObject* parent = nullptr);
    ~AnimationClock() override;

    // The process's clock, driven by a timer on the main thread.
    static AnimationClock& shared();

    double time() const { return time_; }
    double dt() const { return dt_; }

    void subscribe(const QUuid& id, double interval);
    void unsubscribe(const QUuid& id);

    void handleScreensDidSleep() { setDisplayAsleep(true); }
    void handleScreensDidWake() { setDisplayAsleep(false); }
    void setDisplayAsleep(bool asleep);
    void handlePowerStateChange(bool lowPowerMode);
    void handleScreenChange();

    bool isDisplayAsleep() const { return isDisplayAsleep_; }
    bool isLowPowerMode() const { return isLowPowerMode_; }
    bool isSuspended() const { return isDisplayAsleep_ || isLowPowerMode_; }
    bool isRunning() const { return source_ && !source_->isPaused(); }
    FrameSource* frameSource() const { return source_.get(); }
    std::size_t subscriberCount() const { return subscriptions_.size(); }

    // The range for a fastest interval: min = max(1, trunc(rate)), max 120, preferred min(rate, 120).
    static FrameRateRange rateRange(double fastestInterval);
    // Intervals are clamped to [1/120 s, 1 s]; a non-finite one is refused.
    static std::optional<double> sanitizedInterval(double interval);

    void frameFired(double timestamp, double targetTimestamp);

signals:
    void timeChanged();
    void dtChanged();

private:
    void refreshDisplayLink();
    void applySuspension(const char* reason);
    void dropSource();

    SourceFactory factory_;
    WallTime wallTime_;
    double time_;
    double dt_ = 1.0 / 60.0;
    std::unique_ptr<FrameSource> source_;
    std::map<QUuid, double> subscriptions_;
    bool isDisplayAsleep_ = false;
    bool isLowPowerMode_ = false;
};

// A timer-backed frame source: the stand-in for a display link on the desktop.
std::unique_ptr<FrameSource> makeTimerFrameSource();

}  // namespace tessaline
