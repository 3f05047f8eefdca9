#pragma once

#include <QString>
#include <array>
#include <optional>

namespace tessaline::voice {

enum class VoiceBeamType { defaultType, pill, mobile };
enum class VoiceBeamTheme { dark, light, automatic };
enum class ResolvedVoiceTheme { dark, light };

inline constexpr std::array<VoiceBeamType, 3> allBeamTypes = {VoiceBeamType::defaultType, VoiceBeamType::pill,
                                                              VoiceBeamType::mobile};

// Raw values are the case names ("default", "pill", "mobile"; "dark", "light", "auto"), matched exactly.
QString toString(VoiceBeamType type);
QString toString(VoiceBeamTheme theme);
QString toString(ResolvedVoiceTheme theme);
std::optional<VoiceBeamType> beamTypeFromString(const QString& raw);
std::optional<VoiceBeamTheme> beamThemeFromString(const QString& raw);
std::optional<ResolvedVoiceTheme> resolvedThemeFromString(const QString& raw);
// Auto follows the desktop's colour scheme.
ResolvedVoiceTheme resolve(VoiceBeamTheme theme, bool desktopIsDark);

// Hermite ease over 0...1, shared by the beam's motion and the surface.
constexpr double smoothstep(double u) {
    return u * u * (3 - 2 * u);
}

// The beam's proportions, motion and band shape; lengths in points.
struct VoiceGeometry {
    double scale, glowSize, processingDuration, processingLevel, processingTravel, processingCurve, cornerFollow;
    double strokeOpacity, innerOpacity, bloomOpacity;
    double idle, reach, spread, flow, bend;
    double bandStrength, bandWidth, bandPosition, bandCurve, bandSpread, bandSkew, bandOffset, bandTail,
        bandTailPosition, bandTailCurve, bandTailOverflow, bandAberration;
    double glowWidth, glowHeight, lobeSpacing, rangeWidth, rangeHeight, softness, coreSize;
    double coreLight, coreLightWidth, coreLightHeight;
    double strokeScale, innerScale, innerHeight, bloomScale, bloomHeight;

    bool operator==(const VoiceGeometry&) const = default;

    // The default type in the dark theme.
    static const VoiceGeometry& defaults();
    // The type's values, the light theme's adjustments when light, then scaled once.
    static VoiceGeometry resolved(VoiceBeamType type, ResolvedVoiceTheme theme);
    // Lengths times max(scale, 0.05); unchanged when scale is exactly 1. Not idempotent.
    VoiceGeometry scaled() const;
    // Sets the field of that name ("glowWidth", "bandTail", …); false when there is none.
    bool set(QStringView field, double value);
};

struct VoiceThemePreset {
    double strokeOpacity, innerOpacity, bloomOpacity;
    double innerShadowWhite, innerShadowAlpha;
    double saturation, brightness, hueRange, hueDuration, hueBase, strength;
    bool operator==(const VoiceThemePreset&) const = default;

    static const VoiceThemePreset& preset(ResolvedVoiceTheme theme);
};

// Per-type overrides of the look; absent values fall back to the theme preset.
struct VoiceTypeStyle {
    std::optional<double> brightness, saturation, strength;
    bool operator==(const VoiceTypeStyle&) const = default;

    static VoiceTypeStyle style(VoiceBeamType type, ResolvedVoiceTheme theme);
};

}  // namespace tessaline::voice
