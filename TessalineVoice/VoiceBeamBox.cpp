#include "TessalineVoice/VoiceBeamBox.h"

#include <algorithm>

namespace tessaline::voice {

VoiceDriverConfig driverConfig(const VoiceBeamInputs& in, const VoiceGeometry& geometry, ResolvedVoiceTheme theme,
                               bool reducedMotion) {
    const bool dark = theme == ResolvedVoiceTheme::dark;
    VoiceDriverConfig c;
    c.geometry = geometry;
    c.sensitivity = in.sensitivity;
    c.threshold = in.threshold;
    c.attack = in.attack;
    c.release = in.release;
    c.breatheDuration = 5.2;
    c.bands = true;
    c.processing = in.processing;
    c.processingEase = 0.6;
    c.hueRange = dark ? 24 : 40;
    c.hueDuration = dark ? 12 : 8.5;
    c.staticColors = in.staticColors;
    c.reducedMotion = reducedMotion;
    c.moodStrength = in.moodStrength;
    c.moodSmoothing = 0.3;
    c.moodRelease = 0.8;
    return c;
}

VoiceResolved resolveLook(const VoiceBeamInputs& in, const VoiceGeometry& geometry, ResolvedVoiceTheme theme) {
    const VoiceThemePreset& preset = VoiceThemePreset::preset(theme);
    const VoiceTypeStyle style = VoiceTypeStyle::style(in.type, theme);
    VoiceResolved r;
    r.geometry = geometry;
    r.theme = theme;
    r.colors = VoicePalettes::colors(in.colorVariant, theme);
    for (std::size_t i = 0; i < std::min(r.colors.size(), in.customColors.size()); ++i)
        r.colors[i] = in.customColors[i];
    const VoiceBandPalette defaults = VoicePalettes::bandColors(theme);
    const auto& custom = in.customBandColors;
    r.bandColors = {custom.core.value_or(defaults.core), custom.above.value_or(defaults.above),
                    custom.mid.value_or(defaults.mid), custom.below.value_or(defaults.below)};
    r.brightness = in.brightness.value_or(style.brightness.value_or(preset.brightness));
    r.saturation = in.saturation.value_or(style.saturation.value_or(preset.saturation));
    r.strokeOpacity = preset.strokeOpacity * geometry.strokeOpacity;
    r.innerOpacity = preset.innerOpacity * geometry.innerOpacity;
    r.bloomOpacity = preset.bloomOpacity * geometry.bloomOpacity;
    r.strength = in.strength.value_or(style.strength.value_or(preset.strength));
    r.radius = in.cornerRadius;
    r.isMono = in.colorVariant == VoiceColorVariant::mono;
    return r;
}

double VoiceDriverBox::advance(double date, const VoiceReading& reading, const VoiceDriverConfig& config, QSizeF size,
                               const VoiceBeamInputs& in, std::optional<double> frozenTime,
                               const std::function<double(double)>& frozenLevel) {
    if (frozenTime) {
        const double z = *frozenTime;
        if (frozen != z) {
            frozen = z;
            driver = VoiceDriver();
            // Nothing stepped yet: the initial frame, never one left over from earlier.
            cached = VoiceFrame::initial();
            const double step = 1.0 / 60;
            if (z > 0) {
                const double total = std::min(z, 10.0);
                double remaining = total;
                while (remaining > 0) {
                    const double elapsed = total - remaining;
                    const double level = frozenLevel ? frozenLevel(elapsed) : reading.level;
                    cached = driver.step(step, config, VoiceDriver::clamp01(level), reading.bands, size,
                                         in.cornerRadius, in.mood);
                    remaining -= step;
                }
            }
            fade = 1;
        }
        return 1;
    }
    if (lastDate && date == *lastDate) return fade > 0.001 ? fade : 0;
    const double dt = in.paused ? 0 : (lastDate ? std::clamp(date - *lastDate, 0.0, 0.05) : 1.0 / 60);
    lastDate = date;
    fade = std::clamp(in.active ? fade + dt / 0.6 : fade - 2 * dt, 0.0, 1.0);
    if (dt > 0)
        cached =
            driver.step(dt, config, VoiceDriver::clamp01(reading.level), reading.bands, size, in.cornerRadius, in.mood);
    return fade > 0.001 ? fade : 0;
}

}  // namespace tessaline::voice
