#include "TessalineVoice/VoiceGeometry.h"

#include "TessalineUtils/EnumNames.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace tessaline::voice {

namespace {
constexpr const char* kTypes[] = {"default", "pill", "mobile"};
constexpr const char* kThemes[] = {"dark", "light", "auto"};
constexpr const char* kResolved[] = {"dark", "light"};

// Columns of the base table, in field order.
constexpr VoiceGeometry kDefault{1.0,  1.0,  1.1,  0.55, 1.55, 2.1,  0.45, 1.0,   1.0,  1.0,  0.18, 1.2,  1.05, 48.0,
                                 60.0, 1.55, 2.15, 0.35, 1.75, 0.87, 0.12, -27.0, 0.59, 0.67, 2.4,  15.0, 0.89, 0.65,
                                 1.25, 0.85, 0.75, 1.0,  1.07, 1.0,  0.0,  1.0,   1.0,  1.0,  1.0,  1.0,  1.0,  1.0};
constexpr VoiceGeometry kPill{0.45, 0.95, 1.1,  0.55, 2.0,  2.1,  0.0,  1.2,   0.85, 1.0,  0.18, 1.35, 1.1,  0.0,
                              23.0, 1.55, 1.85, 0.35, 1.95, 0.38, 0.12, -16.0, 0.0,  0.67, 2.4,  15.0, 0.89, 0.65,
                              0.95, 0.45, 0.8,  0.7,  0.88, 0.25, 0.0,  1.0,   1.0,  1.25, 0.95, 1.0,  1.05, 2.25};
constexpr VoiceGeometry kMobile{1.25, 1.0,  1.05, 0.35, 1.0,  2.1, 0.4,  1.0,   1.0,  1.0,  0.18, 3.0,  0.45, 60.0,
                                70.0, 1.8,  2.4,  0.35, 1.55, 0.9, 0.12, -50.0, 0.62, 0.42, 2.7,  22.0, 0.89, 1.15,
                                2.1,  1.35, 1.25, 1.2,  1.1,  1.0, 0.0,  1.0,   1.0,  1.0,  1.0,  1.0,  1.0,  1.0};
// Every field by name, for callers that tune a geometry from outside C++.
constexpr std::pair<std::string_view, double VoiceGeometry::*> kFields[] = {
    {"scale", &VoiceGeometry::scale},
    {"glowSize", &VoiceGeometry::glowSize},
    {"processingDuration", &VoiceGeometry::processingDuration},
    {"processingLevel", &VoiceGeometry::processingLevel},
    {"processingTravel", &VoiceGeometry::processingTravel},
    {"processingCurve", &VoiceGeometry::processingCurve},
    {"cornerFollow", &VoiceGeometry::cornerFollow},
    {"strokeOpacity", &VoiceGeometry::strokeOpacity},
    {"innerOpacity", &VoiceGeometry::innerOpacity},
    {"bloomOpacity", &VoiceGeometry::bloomOpacity},
    {"idle", &VoiceGeometry::idle},
    {"reach", &VoiceGeometry::reach},
    {"spread", &VoiceGeometry::spread},
    {"flow", &VoiceGeometry::flow},
    {"bend", &VoiceGeometry::bend},
    {"bandStrength", &VoiceGeometry::bandStrength},
    {"bandWidth", &VoiceGeometry::bandWidth},
    {"bandPosition", &VoiceGeometry::bandPosition},
    {"bandCurve", &VoiceGeometry::bandCurve},
    {"bandSpread", &VoiceGeometry::bandSpread},
    {"bandSkew", &VoiceGeometry::bandSkew},
    {"bandOffset", &VoiceGeometry::bandOffset},
    {"bandTail", &VoiceGeometry::bandTail},
    {"bandTailPosition", &VoiceGeometry::bandTailPosition},
    {"bandTailCurve", &VoiceGeometry::bandTailCurve},
    {"bandTailOverflow", &VoiceGeometry::bandTailOverflow},
    {"bandAberration", &VoiceGeometry::bandAberration},
    {"glowWidth", &VoiceGeometry::glowWidth},
    {"glowHeight", &VoiceGeometry::glowHeight},
    {"lobeSpacing", &VoiceGeometry::lobeSpacing},
    {"rangeWidth", &VoiceGeometry::rangeWidth},
    {"rangeHeight", &VoiceGeometry::rangeHeight},
    {"softness", &VoiceGeometry::softness},
    {"coreSize", &VoiceGeometry::coreSize},
    {"coreLight", &VoiceGeometry::coreLight},
    {"coreLightWidth", &VoiceGeometry::coreLightWidth},
    {"coreLightHeight", &VoiceGeometry::coreLightHeight},
    {"strokeScale", &VoiceGeometry::strokeScale},
    {"innerScale", &VoiceGeometry::innerScale},
    {"innerHeight", &VoiceGeometry::innerHeight},
    {"bloomScale", &VoiceGeometry::bloomScale},
    {"bloomHeight", &VoiceGeometry::bloomHeight},
};
}  // namespace

bool VoiceGeometry::set(QStringView field, double value) {
    for (const auto& [name, member] : kFields)
        if (field == QLatin1StringView(name.data(), qsizetype(name.size()))) {
            this->*member = value;
            return true;
        }
    return false;
}

QString toString(VoiceBeamType type) {
    return tessaline::enumName(type, kTypes);
}
QString toString(VoiceBeamTheme theme) {
    return tessaline::enumName(theme, kThemes);
}
QString toString(ResolvedVoiceTheme theme) {
    return tessaline::enumName(theme, kResolved);
}
std::optional<VoiceBeamType> beamTypeFromString(const QString& raw) {
    return tessaline::enumFromName<VoiceBeamType>(raw, kTypes);
}
std::optional<VoiceBeamTheme> beamThemeFromString(const QString& raw) {
    return tessaline::enumFromName<VoiceBeamTheme>(raw, kThemes);
}
std::optional<ResolvedVoiceTheme> resolvedThemeFromString(const QString& raw) {
    return tessaline::enumFromName<ResolvedVoiceTheme>(raw, kResolved);
}

ResolvedVoiceTheme resolve(VoiceBeamTheme theme, bool desktopIsDark) {
    switch (theme) {
        case VoiceBeamTheme::dark:
            return ResolvedVoiceTheme::dark;
        case VoiceBeamTheme::light:
            return ResolvedVoiceTheme::light;
        case VoiceBeamTheme::automatic:
            break;
    }
    return desktopIsDark ? ResolvedVoiceTheme::dark : ResolvedVoiceTheme::light;
}

const VoiceGeometry& VoiceGeometry::defaults() {
    return kDefault;
}

VoiceGeometry VoiceGeometry::resolved(VoiceBeamType type, ResolvedVoiceTheme theme) {
    VoiceGeometry g = type == VoiceBeamType::pill ? kPill : type == VoiceBeamType::mobile ? kMobile : kDefault;
    if (theme == ResolvedVoiceTheme::light) {
        g.coreLight = 1.8;
        switch (type) {
            case VoiceBeamType::defaultType:
                g.reach = 1.8;
                g.spread = 0.8;
                g.bandStrength = 1.7;
                break;
            case VoiceBeamType::pill:
                g.bandStrength = 2.0;
                break;
            case VoiceBeamType::mobile:
                g.bandStrength = 1.7;
                break;
        }
    }
    return g.scaled();
}

VoiceGeometry VoiceGeometry::scaled() const {
    if (scale == 1.0) return *this;
    const double s = std::max(scale, 0.05);
    VoiceGeometry g = *this;
    for (double* field : {&g.flow, &g.bend, &g.bandWidth, &g.bandOffset, &g.bandTailOverflow, &g.glowWidth,
                          &g.glowHeight, &g.lobeSpacing, &g.rangeWidth, &g.rangeHeight, &g.coreSize})
        *field *= s;
    return g;
}

const VoiceThemePreset& VoiceThemePreset::preset(ResolvedVoiceTheme theme) {
    static const VoiceThemePreset dark{1.16, 0.47, 0.89, 1.0, 0.1, 1.2, 1.1, 24.0, 12.0, 0.0, 1.0};
    static const VoiceThemePreset light{1.2, 0.85, 0.5, 0.0, 0.08, 1.6, 0.95, 40.0, 8.5, 5.0, 0.8};
    return theme == ResolvedVoiceTheme::dark ? dark : light;
}

VoiceTypeStyle VoiceTypeStyle::style(VoiceBeamType type, ResolvedVoiceTheme theme) {
    const bool dark = theme == ResolvedVoiceTheme::dark;
    switch (type) {
        case VoiceBeamType::defaultType:
            return dark ? VoiceTypeStyle{1.15, {}, {}} : VoiceTypeStyle{};
        case VoiceBeamType::pill:
            return dark ? VoiceTypeStyle{1.35, 1.5, {}} : VoiceTypeStyle{};
        case VoiceBeamType::mobile:
            return dark ? VoiceTypeStyle{1.2, 1.5, 1.0} : VoiceTypeStyle{{}, {}, 1.0};
    }
    return {};
}

}  // namespace tessaline::voice
