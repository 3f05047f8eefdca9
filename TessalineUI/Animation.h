#pragma once

#include <QEasingCurve>
#include <QObject>
#include <optional>

#include <QtQml/qqmlregistration.h>

namespace tessaline {

// A spring given by its response (seconds) and damping fraction, as one timed animation: the time it
// takes to settle and an easing curve with the spring's overshoot. Zero length under reduced motion.
struct Spring {
    Q_GADGET
    QML_VALUE_TYPE(spring)
    Q_PROPERTY(double response MEMBER response)
    Q_PROPERTY(double dampingFraction MEMBER dampingFraction)
    Q_PROPERTY(int duration MEMBER duration)
    Q_PROPERTY(QEasingCurve easing MEMBER easing)
public:
    double response = 0;
    double dampingFraction = 1;
    int duration = 0;  // milliseconds
    QEasingCurve easing{QEasingCurve::Linear};

    bool isInstant() const { return duration == 0; }
    bool operator==(const Spring& other) const {
        return response == other.response && dampingFraction == other.dampingFraction && duration == other.duration &&
               easing == other.easing;
    }
};

// Whether views should skip motion: the desktop's setting unless the application overrides it.
class ReducedMotion {
public:
    static bool prefersReducedMotion();
    static std::optional<bool> override();
    static void setOverride(std::optional<bool> value);
};

// The design's motion vocabulary for QML: `Animation.fluid(...)` and the named presets, each
// built on read so that a change of the reduce-motion setting shows in the next animation.
// QML knows it as `Motion`: QtQuick already has a type named Animation.
class Animation : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Motion)
    QML_SINGLETON
    Q_PROPERTY(bool prefersReducedMotion READ prefersReducedMotion NOTIFY motionChanged)
    Q_PROPERTY(tessaline::Spring snappyTracking READ snappyTracking NOTIFY motionChanged)
    Q_PROPERTY(tessaline::Spring buttonPress READ buttonPress NOTIFY motionChanged)
    Q_PROPERTY(tessaline::Spring gentleSpring READ gentleSpring NOTIFY motionChanged)
    Q_PROPERTY(tessaline::Spring entrance READ entrance NOTIFY motionChanged)
    Q_PROPERTY(tessaline::Spring gestureSettle READ gestureSettle NOTIFY motionChanged)
    Q_PROPERTY(tessaline::Spring onboardingSlide READ onboardingSlide NOTIFY motionChanged)
    Q_PROPERTY(tessaline::Spring permissionReveal READ permissionReveal NOTIFY motionChanged)
    Q_PROPERTY(tessaline::Spring celebration READ celebration NOTIFY motionChanged)
    Q_PROPERTY(tessaline::Spring contentSettle READ gentleSpring NOTIFY motionChanged)
    Q_PROPERTY(tessaline::Spring settingsToggle READ gentleSpring NOTIFY motionChanged)
    Q_PROPERTY(tessaline::Spring clipIn READ gentleSpring NOTIFY motionChanged)
    Q_PROPERTY(tessaline::Spring exit READ buttonPress NOTIFY motionChanged)
    // Ease in and out over 0.2 s; not a spring, so reduced motion leaves it as it is.
    Q_PROPERTY(int quickEaseDuration READ quickEaseDuration CONSTANT)
public:
    explicit Animation(QObject* parent = nullptr);

    static Spring fluid(double response, double dampingFraction);
    // The same spring with motion allowed, whatever the setting.
    static Spring springCurve(double response, double dampingFraction);
    Q_INVOKABLE tessaline::Spring make(double response, double dampingFraction) const {
        return fluid(response, dampingFraction);
    }

    bool prefersReducedMotion() const { return ReducedMotion::prefersReducedMotion(); }
    static Spring snappyTracking() { return fluid(0.15, 0.86); }
    static Spring buttonPress() { return fluid(0.35, 1.0); }
    static Spring gentleSpring() { return fluid(0.4, 1.0); }
    static Spring entrance() { return fluid(0.85, 0.694); }
    static Spring gestureSettle() { return fluid(0.6, 0.5); }
    static Spring onboardingSlide() { return fluid(0.5, 0.78); }
    static Spring permissionReveal() { return fluid(0.62, 0.65); }
    static Spring celebration() { return fluid(0.525, 0.45); }
    static Spring contentSettle() { return gentleSpring(); }
    static Spring settingsToggle() { return gentleSpring(); }
    static Spring clipIn() { return gentleSpring(); }
    static Spring exit() { return buttonPress(); }
    static int quickEaseDuration() { return 200; }

signals:
    void motionChanged();
};

}  // namespace tessaline
