#include "TessalineUI/Animation.h"

#include "platform/desktop/DesktopSettings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaline {

namespace {
std::optional<bool>& overrideValue() {
    static std::optional<bool> value;
    return value;
}

// Highest point of the "out back" curve above 1 for overshoot parameter s.
double outBackPeak(double s) {
    double peak = 0;
    for (int i = 1; i <= 400; ++i) {
        const double t = i / 400.0 - 1.0;
        peak = std::max(peak, t * t * ((s + 1) * t + s) + 1 - 1);
    }
    return peak;
}

double overshootParameterFor(double peak) {
    double lo = 0, hi = 20;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        (outBackPeak(mid) < peak ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}
}  // namespace

bool ReducedMotion::prefersReducedMotion() {
    if (overrideValue()) return *overrideValue();
    return platform::DesktopSettings::shared().reduceMotion();
}
std::optional<bool> ReducedMotion::override() {
    return overrideValue();
}
void ReducedMotion::setOverride(std::optional<bool> value) {
    overrideValue() = value;
}

Animation::Animation(QObject* parent) : QObject(parent) {
    connect(&platform::DesktopSettings::shared(), &platform::DesktopSettings::changed, this, &Animation::motionChanged);
}

Spring Animation::springCurve(double response, double dampingFraction) {
    Spring spring;
    spring.response = response;
    spring.dampingFraction = dampingFraction;
    if (!(response > 0) || !std::isfinite(response) || !std::isfinite(dampingFraction)) return spring;
    const double omega = 2 * std::numbers::pi / response;
    if (dampingFraction >= 1) {
        // Critically damped or slower: settled to half a percent after about 7.4 / omega.
        spring.duration = static_cast<int>(std::lround(1000 * 7.43 / (omega * std::min(dampingFraction, 3.0))));
        spring.easing = QEasingCurve(QEasingCurve::OutCubic);
        return spring;
    }
    const double zeta = std::max(dampingFraction, 0.05);
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double peakTime = std::numbers::pi / damped;
    const double overshoot = std::exp(-zeta * std::numbers::pi / std::sqrt(1 - zeta * zeta));
    // The out-back curve peaks at about two thirds of its length.
    spring.duration = static_cast<int>(std::lround(1000 * peakTime / 0.66));
    spring.easing = QEasingCurve(QEasingCurve::OutBack);
    spring.easing.setOvershoot(overshootParameterFor(overshoot));
    return spring;
}

Spring Animation::fluid(double response, double dampingFraction) {
    Spring spring = springCurve(response, dampingFraction);
    if (ReducedMotion::prefersReducedMotion()) {
        spring.duration = 0;
        spring.easing = QEasingCurve(QEasingCurve::Linear);
    }
    return spring;
}

}  // namespace tessaline

#include "moc_Animation.cpp"
