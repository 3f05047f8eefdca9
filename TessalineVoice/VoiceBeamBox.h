#pragma once

#include "TessalineVoice/VoiceBand.h"
#include "TessalineVoice/VoiceDriver.h"

#include <functional>
#include <optional>

namespace tessaline::voice {

// What a beam's caller gives it; everything else of the look has its defaults.
struct VoiceBeamInputs {
    VoiceBeamType type = VoiceBeamType::defaultType;
    VoiceColorVariant colorVariant = VoiceColorVariant::colorful;
    std::vector<VoiceRGB> customColors;
    VoiceBandColors customBandColors;
    VoiceBeamTheme theme = VoiceBeamTheme::automatic;
    bool processing = false;
    std::optional<VoiceMood> mood;
    double moodStrength = 1;
    bool active = true;
    bool paused = false;
    std::optional<double> strength, brightness, saturation;
    double cornerRadius = 0;
    double sensitivity = 3.1, threshold = 0.015, attack = 0.325, release = 0.86;
    bool staticColors = false;
};

// The driver configuration of one frame.
VoiceDriverConfig driverConfig(const VoiceBeamInputs& inputs, const VoiceGeometry& geometry, ResolvedVoiceTheme theme,
                               bool reducedMotion);
// The look of one frame.
VoiceResolved resolveLook(const VoiceBeamInputs& inputs, const VoiceGeometry& geometry, ResolvedVoiceTheme theme);

// A beam's state between frames: the driver, the last date, the frozen time, the last frame and the fade.
struct VoiceDriverBox {
    VoiceDriver driver;
    std::optional<double> lastDate;
    std::optional<double> frozen;
    VoiceFrame cached = VoiceFrame::initial();
    double fade = 0;

    // Advances to `date` (seconds) and returns the opacity to draw `cached` at; 0 draws nothing.
    // In frozen mode the frame is a pure function of the frozen time.
    double advance(double date, const VoiceReading& reading, const VoiceDriverConfig& config, QSizeF size,
                   const VoiceBeamInputs& inputs, std::optional<double> frozenTime,
                   const std::function<double(double)>& frozenLevel = {});
};

}  // namespace tessaline::voice
