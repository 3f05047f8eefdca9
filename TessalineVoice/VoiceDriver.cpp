#include "TessalineVoice/VoiceDriver.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaline::voice {

VoiceFrame VoiceFrame::initial() {
    VoiceFrame f;
    for (const auto& lobe : VoiceLobes::all()) f.lobes.push_back({lobe.x, 1, 0});
    return f;
}

double VoiceDriver::clamp01(double x) {
    return x < 0 ? 0 : (x > 1 ? 1 : x);
}

double VoiceDriver::shape(double x, double threshold) {
    if (x <= threshold) return 0;
    return clamp01((1 - std::exp(-3 * (x - threshold) / std::max(1 - threshold, 0.001))) / 0.950212931632136);
}

double VoiceDriver::follow(double current, double target, double dt, double attack, double release) {
    const double tau = current < target ? attack : release;
    return current + (target - current) * (1 - std::exp(-dt / std::max(tau, 0.001)));
}

double VoiceDriver::wrapX(double x, double span) {
    double m = std::fmod(x + span / 2, span);
    if (m < 0) m += span;
    return m - span / 2;
}

double VoiceDriver::edgeEnvelope(double x, double span) {
    const double q = x / (span / 2 + 4);
    return std::max(1 - q * q, 0.0);
}

double VoiceDriver::pingPong(double x) {
    return (1 - std::cos(2 * std::numbers::pi * x)) / 2;
}

double VoiceDriver::cornerRise(double d, double r) {
    if (r <= d) return 0;
    if (d <= 0) return r;
    return r - std::sqrt(std::max(r * r - (r - d) * (r - d), 0.0));
}

VoiceFrame VoiceDriver::step(double dt, const VoiceDriverConfig& config, double raw,
                             const std::optional<std::vector<double>>& rawBands, QSizeF size, double cornerRadius,
                             const std::optional<VoiceMood>& mood) {
    const VoiceGeometry& g = config.geometry;
    t_ += dt;

    double m;
    double bands[3];
    if (rawBands && rawBands->size() >= 3) {
        for (int i = 0; i < 3; ++i) bands[i] = (*rawBands)[static_cast<std::size_t>(i)] * bandGain * config.sensitivity;
        m = raw * baseGain * config.sensitivity;
    } else {
        m = raw;
        bands[0] = raw;
        bands[1] = raw * (0.72 + 0.28 * std::sin(9.1 * t_));
        bands[2] = raw * (0.6 + 0.4 * std::sin(13.7 * t_ + 2));
    }
    level_ = follow(level_, shape(m, config.threshold), dt, config.attack, config.release);
    for (int i = 0; i < 3; ++i)
        bandLevels_[i] =
            follow(bandLevels_[i], shape(bands[i], 0.6 * config.threshold), dt, config.attack, 1.15 * config.release);

    // Processing amount, and the sweep starting from the centre.
    const double period = std::max(g.processingDuration, 0.05);
    if (config.processing && scanA_ < 0.001 && scanT_ == 0) scanT_ = period / 2;
    const double ease = std::max(config.processingEase, 0.05);
    scanA_ = follow(scanA_, config.processing ? 1 : 0, dt, ease * 0.9, ease * 0.8);
    if (config.processing)
        scanT_ += dt;
    else if (scanA_ < 0.001)
        scanT_ = 0;
    const double L = smoothstep(scanA_);

    const double x = scanT_ / period;
    const double n = std::floor(x);
    const double f = x - n;
    const double p = std::max(g.processingCurve, 1.0);
    const double J = f < 0.5 ? 0.5 * std::pow(2 * f, p) : 1 - 0.5 * std::pow(2 - 2 * f, p);
    double M = 0;
    if (!config.reducedMotion) M = std::fmod(n, 2) == 0 ? 2 * J - 1 : 1 - 2 * J;

    const double N = g.lobeSpacing * VoiceLobes::span;
    const double O = N / 2;
    const double cx = g.processingTravel * O * L * M;

    const double breath =
        config.reducedMotion ? 0.5 : 0.5 + 0.5 * std::sin(2 * std::numbers::pi * t_ / config.breatheDuration);
    const double idleLevel = level_ + g.idle * (1 - level_) * breath;
    const double Q = smoothstep(clamp01((L - 0.25) / 0.75)) * g.processingLevel;
    const double E = std::max(idleLevel, Q);

    const double P = (1 + 0.3 * L * (1 - M * M)) * (g.spread * E + 0.85);

    if (g.flow != 0 && !config.reducedMotion && N != 0) {
        phase_ = std::fmod(phase_ + dt * g.flow * E, N);
        if (phase_ < 0) phase_ += N;
    }

    const double width = size.width(), height = size.height();
    const double r = std::max(0.0, std::min({cornerRadius, width / 2, height / 2}));
    const double a = g.scale * 30 * P;
    auto rise = [&](double X, double k) { return cornerRise(std::min(X, width - X) - k * a, r); };

    VoiceFrame frame;
    frame.level = level_;
    frame.glow = 0.85 * E + 0.15;
    frame.h = g.reach * E + 0.5;
    frame.w = P;
    frame.cx = cx;
    frame.cy = -(rise(width / 2 + cx * P, 1.4) * g.cornerFollow * L);
    frame.maskWidth = 1 - 0.45 * L;
    frame.lift = std::max(g.bend * E, 0.0);
    frame.bendAmount = g.bend > 0 ? std::min(g.bend * E / g.bend, 1.0) : 0;
    frame.morph = L;

    frame.lobes.reserve(VoiceLobes::all().size());
    for (const auto& lobe : VoiceLobes::all()) {
        const double W = wrapX(phase_ + g.lobeSpacing * lobe.x, N);
        const double gain = config.bands ? bandLevels_[lobe.band] * 0.7 + 0.6 : 1;
        const double lobeX = (1 - 0.6 * L) * W;
        const double X = width / 2 + P * (cx + lobeX);
        frame.lobes.push_back({lobeX, edgeEnvelope(W, N) * gain, -(rise(X, 1) * g.cornerFollow * L)});
    }

    // Only a confident mood shows; a weak one still moves the stored mood.
    const double s = std::max(config.moodSmoothing, 0.02);
    const double c = mood ? mood->confidence : 0;
    if (mood && c > 0) {
        const double k = std::min(c / 0.15, 1.0) * (1 - std::exp(-dt / s));
        moodValence_ += (mood->valence - moodValence_) * k;
        moodArousal_ += (mood->arousal - moodArousal_) * k;
    }
    const double target = clamp01(config.moodStrength) * std::max((c - 0.15) / 0.85, 0.0);
    moodAmount_ = follow(moodAmount_, target, dt, s, std::max(config.moodRelease, 0.02));

    if (!config.reducedMotion && !config.staticColors) {
        const double Y = config.hueRange * (1 - 0.7 * moodAmount_);
        frame.hue = Y * (2 * pingPong(t_ / config.hueDuration) - 1);
    }
    frame.mood = VoiceMood::make(moodValence_, moodArousal_, moodAmount_);
    return frame;
}

}  // namespace tessaline::voice
