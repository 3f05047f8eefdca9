#pragma once

#include "TessalineUtils/AnimationClock.h"

#include <QUuid>

namespace tessaline {

// A view's hold on the animation clock while it animates.
class ClockSubscription {
public:
    ClockSubscription() : id_(QUuid::createUuid()) {}

    bool isActive() const { return isActive_; }
    const QUuid& id() const { return id_; }

    void activate(double interval, AnimationClock& clock) {
        clock.subscribe(id_, interval);
        isActive_ = true;
    }
    void deactivate(AnimationClock& clock) {
        if (!isActive_) return;
        clock.unsubscribe(id_);
        isActive_ = false;
    }
    void update(bool active, double interval, AnimationClock& clock) {
        if (active)
            activate(interval, clock);
        else
            deactivate(clock);
    }
    // An inactive view draws its first frame and does not follow the clock.
    double animationTime(const AnimationClock& clock) const { return isActive_ ? clock.time() : 0; }

private:
    QUuid id_;
    bool isActive_ = false;
};

}  // namespace tessaline
