#pragma once

#include "TessalineVoice/VoiceGeometry.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace tessaline::voice {

enum class VoiceColorVariant { colorful, mono, ocean, sunset, forest, candy, ice, gold };
inline constexpr std::array<VoiceColorVariant, 8> allColorVariants = {
    VoiceColorVariant::colorful, VoiceColorVariant::mono,  VoiceColorVariant::ocean, VoiceColorVariant::sunset,
    VoiceColorVariant::forest,   VoiceColorVariant::candy, VoiceColorVariant::ice,   VoiceColorVariant::gold};
QString toString(VoiceColorVariant variant);
std::optional<VoiceColorVariant> colorVariantFromString(const QString& raw);

// Components on a 0 to 255 scale, stored as given; only the colour-space conversions clamp.
struct VoiceRGB {
    double r = 0, g = 0, b = 0;
    bool operator==(const VoiceRGB&) const = default;

    // "#abc", "#aabbcc", or the first three numbers inside "(…)" (rgb(), rgba(), anything).
    static std::optional<VoiceRGB> fromCss(const QString& text);
    // A perceptual (OKLab) blend towards `other` by `t` (capped at 1); t ≤ 0 returns this colour as is.
    VoiceRGB mixed(const VoiceRGB& other, double t) const;
};

struct OKLab {
    double L = 0, a = 0, b = 0;
};
OKLab toOKLab(const VoiceRGB& rgb);
VoiceRGB fromOKLab(const OKLab& lab);

struct VoiceBandColors {
    std::optional<VoiceRGB> core, above, mid, below;
    bool operator==(const VoiceBandColors&) const = default;
};

struct VoiceBandPalette {
    VoiceRGB core, above, mid, below;
    bool operator==(const VoiceBandPalette&) const = default;
};

struct VoiceLobe {
    double x, w, h;
    int band;
};

namespace VoiceLobes {
inline constexpr double spacing = 36.0;
inline constexpr double span = 252.0;
const std::array<VoiceLobe, 7>& all();
}  // namespace VoiceLobes

struct VoiceMood {
    double valence = 0;    // -1 unpleasant … +1 pleasant
    double arousal = 0.3;  // 0 calm … 1 excited
    double confidence = 0;
    bool operator==(const VoiceMood&) const = default;

    // Clamps valence to -1…1 and the others to 0…1.
    static VoiceMood make(double valence, double arousal, double confidence);
    static const VoiceMood neutral, happy, angry, sad, calm;
    // The words lead the valence and the voice the arousal, both with `meaningWeight`.
    static VoiceMood blend(const std::optional<VoiceMood>& tone, const std::optional<VoiceMood>& meaning,
                           double meaningWeight);
};

struct VoiceMoodPalette {
    struct Corners {
        std::vector<VoiceRGB> happy, angry, sad, calm;
        bool operator==(const Corners&) const = default;
    };
    Corners dark, light;
    bool operator==(const VoiceMoodPalette&) const = default;

    static const VoiceMoodPalette& standard();
    // Seven colours for a point of the valence/arousal plane; every corner list must hold a colour.
    std::vector<VoiceRGB> colors(double valence, double arousal, ResolvedVoiceTheme theme) const;
};

namespace VoicePalettes {
std::vector<VoiceRGB> colors(VoiceColorVariant variant, ResolvedVoiceTheme theme);
VoiceBandPalette bandColors(ResolvedVoiceTheme theme);
}  // namespace VoicePalettes

}  // namespace tessaline::voice
