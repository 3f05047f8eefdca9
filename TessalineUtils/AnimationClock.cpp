#include "TessalineUtils/AnimationClock.h"

#include "TessalineUtils/LogSubsystem.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace tessaline {

namespace {
constexpr double kReferenceDateOffset = 978307200.0;  // 2001-01-01T00:00:00Z in Unix seconds
constexpr double kShortestInterval = 1.0 / 120.0;
constexpr double kLongestInterval = 1.0;

double wallSeconds() {
    return QDateTime::currentMSecsSinceEpoch() / 1000.0 - kReferenceDateOffset;
}

class TimerFrameSource final : public QObject, public FrameSource {
public:
    TimerFrameSource() {
        timer_.setTimerType(Qt::PreciseTimer);
        elapsed_.start();
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            const double now = elapsed_.nsecsElapsed() / 1e9;
            if (onFrame) onFrame(now, now + timer_.interval() / 1000.0);
        });
    }
    void setRange(FrameRateRange range) override {
        const double rate = std::max(1.0f, range.preferred);
        timer_.setInterval(std::max(1, static_cast<int>(std::lround(1000.0 / rate))));
    }
    void setPaused(bool paused) override {
        if (paused)
            timer_.stop();
        else if (!timer_.isActive())
            timer_.start();
    }
    bool isPaused() const override { return !timer_.isActive(); }

private:
    QTimer timer_;
    QElapsedTimer elapsed_;
};
}  // namespace

std::unique_ptr<FrameSource> makeTimerFrameSource() {
    return std::make_unique<TimerFrameSource>();
}

AnimationClock::AnimationClock(SourceFactory factory, WallTime wallTime, bool lowPowerMode, QObject* parent)
    : QObject(parent),
      factory_(std::move(factory)),
      wallTime_(wallTime ? std::move(wallTime) : WallTime(wallSeconds)),
      time_(wallTime_()),
      isLowPowerMode_(lowPowerMode) {}

AnimationClock::~AnimationClock() = default;

AnimationClock& AnimationClock::shared() {
    static auto* clock = new AnimationClock(makeTimerFrameSource, wallSeconds);
    return *clock;
}

std::optional<double> AnimationClock::sanitizedInterval(double interval) {
    if (!std::isfinite(interval)) return std::nullopt;
    return std::clamp(interval, kShortestInterval, kLongestInterval);
}

FrameRateRange AnimationClock::rateRange(double fastestInterval) {
    const double rate = 1.0 / fastestInterval;
    return FrameRateRange{static_cast<float>(std::max(1.0, std::trunc(rate))), 120.0f,
                          static_cast<float>(std::min(rate, 120.0))};
}

void AnimationClock::subscribe(const QUuid& id, double interval) {
    const auto sane = sanitizedInterval(interval);
    if (!sane) return;
    subscriptions_[id] = *sane;
    refreshDisplayLink();
}

void AnimationClock::unsubscribe(const QUuid& id) {
    subscriptions_.erase(id);
    refreshDisplayLink();
}

void AnimationClock::refreshDisplayLink() {
    if (isSuspended() || subscriptions_.empty()) {
        if (source_) source_->setPaused(true);
        return;
    }
    double fastest = kLongestInterval;
    for (const auto& [id, interval] : subscriptions_) fastest = std::min(fastest, interval);
    if (!source_) {
        source_ = factory_ ? factory_() : nullptr;
        if (!source_) return;  // no screen yet: a later refresh tries again
        source_->onFrame = [this](double timestamp, double target) { frameFired(timestamp, target); };
        source_->setPaused(true);
    }
    source_->setRange(rateRange(fastest));
    source_->setPaused(false);
}

void AnimationClock::frameFired(double timestamp, double targetTimestamp) {
    const double length = targetTimestamp - timestamp;
    if (length > 0 && length != dt_) {
        dt_ = length;
        emit dtChanged();
    }
    const double now = wallTime_();
    if (now != time_) {
        time_ = now;
        emit timeChanged();
    }
}

void AnimationClock::applySuspension(const char* reason) {
    const auto& log = LogSubsystem::category("AnimationClock");
    if (isSuspended()) {
        if (source_) source_->setPaused(true);
        qCDebug(log, "Animation clock suspended (%s)", reason);
    } else {
        refreshDisplayLink();
        qCDebug(log, "Animation clock resumed (%s)", reason);
    }
}

void AnimationClock::setDisplayAsleep(bool asleep) {
    if (asleep == isDisplayAsleep_) return;
    isDisplayAsleep_ = asleep;
    // After a wake the main screen may be another one: the next refresh makes a fresh source.
    if (!asleep) dropSource();
    applySuspension(asleep ? "display sleep" : "display wake");
}

void AnimationClock::handlePowerStateChange(bool lowPowerMode) {
    if (lowPowerMode == isLowPowerMode_) return;
    isLowPowerMode_ = lowPowerMode;
    applySuspension(lowPowerMode ? "low power on" : "low power off");
}

void AnimationClock::handleScreenChange() {
    dropSource();
    if (!subscriptions_.empty()) refreshDisplayLink();
}

void AnimationClock::dropSource() {
    if (!source_) return;
    source_->setPaused(true);
    source_->onFrame = nullptr;
    source_.reset();
}

}  // namespace tessaline

#include "moc_AnimationClock.cpp"
