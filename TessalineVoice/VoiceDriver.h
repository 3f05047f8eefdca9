#pragma once

#include "TessalineVoice/VoiceColors.h"
#include "TessalineVoice/VoiceGeometry.h"

#include <QSizeF>
#include <optional>
#include <vector>

namespace tessaline::voice {

struct VoiceReading {
    double level = 0;
    std::optional<std::vector<double>> bands;
    bool operator==(const VoiceReading&) const = default;
    static VoiceReading silent() { return {}; }
};

struct VoiceDriverConfig {
    VoiceGeometry geometry = VoiceGeometry::defaults();
    double sensitivity = 3.1;
    double threshold = 0.015;
    double attack = 0.325;
    double release = 0.86;
    double breatheDuration = 5.2;
    bool bands = true;
    bool processing = false;
    double processingEase = 0.6;
    double hueRange = 24;
    double hueDuration = 12;
    bool staticColors = false;
    bool reducedMotion = false;
    double moodStrength = 1;
    double moodSmoothing = 0.3;
    double moodRelease = 0.8;
};

struct VoiceLobeFrame {
    double x = 0, amplitude = 0, y = 0;
    bool operator==(const VoiceLobeFrame&) const = default;
};

struct VoiceFrame {
    double level = 0, glow = 0, h = 0.8, w = 1, cx = 0, cy = 0, maskWidth = 1, lift = 0, bendAmount = 0, morph = 0,
           hue = 0;
    std::vector<VoiceLobeFrame> lobes;
    VoiceMood mood = VoiceMood::neutral;
    bool operator==(const VoiceFrame&) const = default;

    // What a beam shows before its first step.
    static VoiceFrame initial();
};

// The beam's motion: a noise gate with attack and release, an idle breath, the processing sweep,
// lobes that flow with the voice, a lift along rounded corners, hue drift and a mood tint.
class VoiceDriver {
public:
    static constexpr double baseGain = 5.0;
    static constexpr double bandGain = 1.7;

    // `dt` > 0; `raw` already clamped to 0…1.
    VoiceFrame step(double dt, const VoiceDriverConfig& config, double raw,
                    const std::optional<std::vector<double>>& rawBands, QSizeF size, double cornerRadius,
                    const std::optional<VoiceMood>& mood);

    double level() const { return level_; }
    double scanAmount() const { return scanA_; }
    double phase() const { return phase_; }
    double moodAmount() const { return moodAmount_; }

    static double clamp01(double x);
    static double shape(double x, double threshold);
    static double follow(double current, double target, double dt, double attack, double release);
    static double wrapX(double x, double span);
    static double edgeEnvelope(double x, double span);
    static double pingPong(double x);
    // How far a circle of radius `r` rises at distance `d` from the edge.
    static double cornerRise(double d, double r);

private:
    double level_ = 0;
    double bandLevels_[3] = {0, 0, 0};
    double phase_ = 0;
    double scanA_ = 0;
    double scanT_ = 0;
    double t_ = 0;
    double moodValence_ = 0;
    double moodArousal_ = 0.3;
    double moodAmount_ = 0;
};

}  // namespace tessaline::voice
