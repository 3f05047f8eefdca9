#include "TessalineVoice/VoiceColors.h"

#include "TessalineUtils/EnumNames.h"

#include <locale.h>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>

namespace tessaline::voice {

namespace {
constexpr const char* kVariants[] = {"colorful", "mono", "ocean", "sunset", "forest", "candy", "ice", "gold"};

double decode(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double encode(double c) {
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// The C locale's conversion with the whole piece consumed; never the user's decimal comma.
std::optional<double> parseNumber(const QString& piece) {
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    const QByteArray bytes = piece.toUtf8();
    if (bytes.isEmpty()) return std::nullopt;
    char* end = nullptr;
    const double v = strtod_l(bytes.constData(), &end, cLocale);
    if (end != bytes.constData() + bytes.size()) return std::nullopt;
    return v;
}

QString trimmedHorizontally(const QString& text) {
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t')) ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    return text.mid(start, end - start);
}

std::vector<VoiceRGB> rgbs(std::initializer_list<std::array<double, 3>> list) {
    std::vector<VoiceRGB> out;
    for (const auto& c : list) out.push_back({c[0], c[1], c[2]});
    return out;
}
}  // namespace

QString toString(VoiceColorVariant variant) {
    return tessaline::enumName(variant, kVariants);
}

std::optional<VoiceColorVariant> colorVariantFromString(const QString& raw) {
    return tessaline::enumFromName<VoiceColorVariant>(raw, kVariants);
}

OKLab toOKLab(const VoiceRGB& c) {
    const double r = decode(c.r / 255), g = decode(c.g / 255), b = decode(c.b / 255);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

VoiceRGB fromOKLab(const OKLab& lab) {
    const double l = std::pow(lab.L + 0.3963377774 * lab.a + 0.2158037573 * lab.b, 3);
    const double m = std::pow(lab.L - 0.1055613458 * lab.a - 0.0638541728 * lab.b, 3);
    const double s = std::pow(lab.L - 0.0894841775 * lab.a - 1.2914855480 * lab.b, 3);
    auto channel = [](double v) { return encode(std::clamp(v, 0.0, 1.0)) * 255; };
    return {channel(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
            channel(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
            channel(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)};
}

namespace {
OKLab lerp(const OKLab& x, const OKLab& y, double t) {
    return {x.L + t * (y.L - x.L), x.a + t * (y.a - x.a), x.b + t * (y.b - x.b)};
}
}  // namespace

VoiceRGB VoiceRGB::mixed(const VoiceRGB& other, double t) const {
    if (!(t > 0)) return *this;
    return fromOKLab(lerp(toOKLab(*this), toOKLab(other), std::min(t, 1.0)));
}

std::optional<VoiceRGB> VoiceRGB::fromCss(const QString& input) {
    const QString text = trimmedHorizontally(input);
    if (text.startsWith(u'#')) {
        QString hex = text.mid(1);
        if (hex.size() == 3) {
            const QChar d[] = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
            hex = QString(d, 6);
        }
        if (hex.size() != 6) return std::nullopt;
        for (QChar c : hex)
            if (!std::isxdigit(c.unicode() < 128 ? static_cast<unsigned char>(c.unicode()) : 'g')) return std::nullopt;
        const uint v = hex.toUInt(nullptr, 16);
        return VoiceRGB{double((v >> 16) & 0xff), double((v >> 8) & 0xff), double(v & 0xff)};
    }
    const qsizetype open = text.indexOf(u'(');
    QString inside = open < 0 ? QString() : text.mid(open + 1);
    if (const qsizetype close = inside.indexOf(u')'); close >= 0) inside.truncate(close);
    std::vector<double> numbers;
    for (const QString& piece : inside.split(u',', Qt::SkipEmptyParts))
        if (auto v = parseNumber(piece.trimmed())) numbers.push_back(*v);
    if (numbers.size() < 3) return std::nullopt;
    return VoiceRGB{std::round(numbers[0]), std::round(numbers[1]), std::round(numbers[2])};
}

const std::array<VoiceLobe, 7>& VoiceLobes::all() {
    static const std::array<VoiceLobe, 7> lobes{{{0, 74, 46, 0},
                                                 {-36, 54, 40, 1},
                                                 {36, 54, 40, 1},
                                                 {-72, 48, 32, 2},
                                                 {72, 48, 32, 2},
                                                 {-108, 42, 26, 1},
                                                 {108, 42, 26, 1}}};
    return lobes;
}

VoiceMood VoiceMood::make(double valence, double arousal, double confidence) {
    return {std::clamp(valence, -1.0, 1.0), std::clamp(arousal, 0.0, 1.0), std::clamp(confidence, 0.0, 1.0)};
}

const VoiceMood VoiceMood::neutral{0.0, 0.3, 0.0};
const VoiceMood VoiceMood::happy{0.8, 0.75, 1.0};
const VoiceMood VoiceMood::angry{-0.75, 0.85, 1.0};
const VoiceMood VoiceMood::sad{-0.7, 0.15, 1.0};
const VoiceMood VoiceMood::calm{0.6, 0.15, 1.0};

VoiceMood VoiceMood::blend(const std::optional<VoiceMood>& tone, const std::optional<VoiceMood>& meaning,
                           double meaningWeight) {
    const VoiceMood t = tone.value_or(neutral), m = meaning.value_or(neutral);
    const double w = std::clamp(meaningWeight, 0.0, 1.0);
    if (t.confidence + m.confidence <= 0.001) return make(m.valence, t.arousal, 0);
    const double vt = t.confidence * (1 - w), vm = m.confidence * w;
    const double valence = vt + vm > 0 ? (t.valence * vt + m.valence * vm) / (vt + vm) : 0;
    const double at = t.confidence * w, am = m.confidence * (1 - w);
    const double arousal = at + am > 0 ? (t.arousal * at + m.arousal * am) / (at + am) : 0.3;
    return make(valence, arousal, 1 - (1 - t.confidence) * (1 - m.confidence));
}

const VoiceMoodPalette& VoiceMoodPalette::standard() {
    static const VoiceMoodPalette palette{
        {rgbs({{70, 230, 120},
               {150, 235, 70},
               {40, 215, 165},
               {190, 240, 80},
               {60, 220, 100},
               {30, 195, 140},
               {120, 230, 90}}),
         rgbs({{255, 50, 55},
               {255, 85, 60},
               {235, 30, 80},
               {255, 65, 45},
               {240, 40, 100},
               {255, 100, 75},
               {215, 30, 50}}),
         rgbs(
             {{200, 30, 60}, {225, 45, 75}, {180, 25, 70}, {210, 40, 55}, {190, 30, 90}, {230, 60, 80}, {170, 20, 50}}),
         rgbs({{60, 210, 200},
               {90, 200, 255},
               {80, 230, 170},
               {40, 180, 215},
               {120, 220, 235},
               {50, 200, 160},
               {100, 190, 240}})},
        {rgbs({{30, 175, 75},
               {100, 185, 25},
               {20, 160, 120},
               {140, 190, 30},
               {25, 165, 60},
               {15, 145, 100},
               {80, 175, 45}}),
         rgbs(
             {{220, 30, 40}, {230, 60, 35}, {205, 20, 65}, {225, 45, 30}, {210, 25, 85}, {230, 75, 50}, {185, 20, 40}}),
         rgbs(
             {{180, 25, 50}, {200, 40, 60}, {160, 20, 60}, {190, 35, 45}, {170, 25, 75}, {205, 50, 65}, {145, 15, 40}}),
         rgbs({{20, 165, 160},
               {40, 150, 220},
               {30, 175, 130},
               {20, 135, 175},
               {60, 165, 200},
               {25, 155, 125},
               {50, 145, 205}})}};
    return palette;
}

std::vector<VoiceRGB> VoiceMoodPalette::colors(double valence, double arousal, ResolvedVoiceTheme theme) const {
    const Corners& c = theme == ResolvedVoiceTheme::dark ? dark : light;
    double x = std::clamp((valence + 0.35) / 0.7, 0.0, 1.0);
    x = x * x * (3 - 2 * x);
    const double y = std::clamp(arousal, 0.0, 1.0);
    auto at = [](const std::vector<VoiceRGB>& list, std::size_t i) {
        return list.empty() ? VoiceRGB{} : list[i % list.size()];
    };
    std::vector<VoiceRGB> out;
    out.reserve(7);
    for (std::size_t i = 0; i < 7; ++i) {
        const OKLab low = lerp(toOKLab(at(c.sad, i)), toOKLab(at(c.calm, i)), x);
        const OKLab high = lerp(toOKLab(at(c.angry, i)), toOKLab(at(c.happy, i)), x);
        out.push_back(fromOKLab(lerp(low, high, y)));
    }
    return out;
}

std::vector<VoiceRGB> VoicePalettes::colors(VoiceColorVariant variant, ResolvedVoiceTheme theme) {
    const bool dark = theme == ResolvedVoiceTheme::dark;
    switch (variant) {
        case VoiceColorVariant::colorful:
            return dark ? rgbs({{255, 70, 120},
                                {60, 190, 255},
                                {175, 70, 255},
                                {60, 220, 130},
                                {255, 150, 40},
                                {90, 100, 255},
                                {40, 200, 190}})
                        : rgbs({{255, 201, 21},
                                {126, 196, 255},
                                {180, 40, 230},
                                {235, 100, 160},
                                {255, 176, 122},
                                {154, 160, 255},
                                {127, 217, 238}});
        case VoiceColorVariant::mono:
            return dark ? rgbs({{215, 215, 215},
                                {180, 180, 180},
                                {190, 190, 190},
                                {160, 160, 160},
                                {170, 170, 170},
                                {150, 150, 150},
                                {155, 155, 155}})
                        : rgbs({{60, 60, 60},
                                {90, 90, 90},
                                {85, 85, 85},
                                {110, 110, 110},
                                {105, 105, 105},
                                {125, 125, 125},
                                {120, 120, 120}});
        case VoiceColorVariant::ocean:
            return dark ? rgbs({{80, 140, 255},
                                {40, 200, 230},
                                {120, 90, 255},
                                {30, 170, 210},
                                {160, 80, 240},
                                {60, 110, 255},
                                {40, 190, 180}})
                        : rgbs({{40, 100, 240},
                                {20, 160, 200},
                                {90, 60, 230},
                                {20, 130, 180},
                                {130, 50, 220},
                                {40, 80, 230},
                                {20, 150, 150}});
        case VoiceColorVariant::sunset:
            return dark ? rgbs({{255, 110, 60},
                                {255, 180, 40},
                                {255, 60, 90},
                                {255, 210, 80},
                                {240, 70, 140},
                                {255, 140, 50},
                                {230, 50, 110}})
                        : rgbs({{235, 80, 30},
                                {230, 150, 10},
                                {230, 30, 70},
                                {225, 175, 30},
                                {215, 40, 110},
                                {235, 110, 20},
                                {205, 30, 90}});
        case VoiceColorVariant::forest:
            return dark ? rgbs({{70, 220, 120},
                                {40, 200, 180},
                                {140, 230, 80},
                                {30, 170, 140},
                                {190, 235, 70},
                                {50, 190, 110},
                                {30, 150, 120}})
                        : rgbs({{30, 170, 80},
                                {20, 150, 130},
                                {90, 180, 30},
                                {20, 130, 100},
                                {130, 180, 20},
                                {30, 150, 80},
                                {20, 120, 90}});
        case VoiceColorVariant::candy:
            return dark ? rgbs({{255, 90, 170},
                                {255, 120, 220},
                                {210, 80, 255},
                                {255, 150, 190},
                                {180, 110, 255},
                                {255, 70, 140},
                                {230, 100, 240}})
                        : rgbs({{235, 40, 140},
                                {230, 70, 190},
                                {180, 40, 230},
                                {235, 100, 160},
                                {150, 70, 230},
                                {230, 30, 110},
                                {200, 60, 210}});
        case VoiceColorVariant::ice:
            return dark ? rgbs({{150, 230, 255},
                                {90, 200, 255},
                                {190, 240, 255},
                                {120, 190, 255},
                                {160, 220, 250},
                                {80, 170, 255},
                                {200, 235, 255}})
                        : rgbs({{30, 160, 220},
                                {20, 130, 210},
                                {60, 180, 230},
                                {40, 120, 220},
                                {50, 160, 220},
                                {20, 110, 220},
                                {70, 170, 230}});
        case VoiceColorVariant::gold:
            return dark ? rgbs({{255, 200, 70},
                                {255, 170, 40},
                                {255, 220, 110},
                                {240, 150, 30},
                                {255, 235, 140},
                                {230, 160, 40},
                                {250, 210, 90}})
                        : rgbs({{200, 140, 10},
                                {190, 120, 0},
                                {210, 160, 30},
                                {180, 110, 0},
                                {205, 170, 40},
                                {175, 115, 5},
                                {195, 150, 20}});
    }
    return {};
}

VoiceBandPalette VoicePalettes::bandColors(ResolvedVoiceTheme theme) {
    if (theme == ResolvedVoiceTheme::dark) return {{255, 255, 255}, {255, 70, 80}, {90, 255, 150}, {80, 140, 255}};
    return {{197, 139, 255}, {255, 122, 182}, {126, 196, 255}, {45, 255, 171}};
}

}  // namespace tessaline::voice
