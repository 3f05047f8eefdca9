#include "TessalineVoice/VoiceGlow.h"

#include "TessalineVoice/VoiceColorMatrix.h"

#include <cmath>

namespace tessaline::voice {

double glowFalloff(double softness) {
    const double r = std::round(softness * 70);
    return r >= 40 ? std::min(r, 95.0) / 100 : 0.4;
}

namespace {
struct LobeList {
    double fw, fh, dy, centre, edge;
};

void appendRecord(std::vector<float>& out, double x, double y, double width, double height, const VoiceRGB& c,
                  std::initializer_list<double> pairs) {
    for (double v : {x, y, width, height, c.r, c.g, c.b}) out.push_back(float(v));
    for (double v : pairs) out.push_back(float(v));
}

void appendLobes(std::vector<float>& out, const LobeList& list, const VoiceFrame& f,
                 const std::vector<VoiceRGB>& colors, QSizeF size) {
    const auto& lobes = VoiceLobes::all();
    if (colors.empty()) return;
    for (std::size_t i = 0; i < lobes.size() && i < f.lobes.size(); ++i) {
        const auto& lobe = lobes[i];
        const auto& at = f.lobes[i];
        appendRecord(out, f.w * (f.cx + at.x) + size.width() / 2, at.y + list.dy + size.height(),
                     f.w * std::round(list.fw * lobe.w), f.h * std::round(list.fh * lobe.h) * at.amplitude,
                     colors[i % colors.size()], {0, list.centre, list.edge, 0, list.edge, 0});
    }
}

void orZero(std::vector<float>& list) {
    if (list.empty()) list.push_back(0);
}
}  // namespace

VoiceGlowLayers VoiceGlowLayers::make(const VoiceResolved& look, const VoiceFrame& f, QSizeF size, double fadeIn) {
    const auto& G = look.geometry;
    const bool dark = look.theme == ResolvedVoiceTheme::dark;
    const double W = size.width(), H = size.height();
    const double I = (look.isMono ? 0.6 : 1.0) * f.glow * fadeIn * look.strength;
    const auto matrix =
        voiceColorMatrix(f.hue + VoiceThemePreset::preset(look.theme).hueBase, look.brightness, look.saturation);
    const double v = glowFalloff(G.softness);
    const double A = G.rangeWidth * 170 * f.w * f.maskWidth, B = G.rangeHeight * 64 * f.h + f.lift;
    const double A2 = G.rangeWidth * 200 * f.w * f.maskWidth, B2 = G.rangeHeight * 130 * f.h + f.lift;
    const float x = float(f.w * f.cx + W / 2), y = float(f.cy + H);
    const auto colors = look.moodColors(f.mood.valence, f.mood.arousal, f.mood.confidence);

    VoiceGlowCall base;
    base.size = {float(W), float(H)};
    base.radius = float(look.radius);
    base.matrix = matrix;
    base.shadow = {0};

    VoiceGlowLayers out;
    out.inner = base;
    out.inner.mode = 1;
    out.inner.parameter = float(G.scale * 28);
    out.inner.shape = {x, y, float(A), float(B), 0, 1, 0.45f, 0.5f, 0.85f, 0.3f, 1, 0};
    appendLobes(out.inner.lobes,
                {G.glowWidth * 0.9 * G.innerScale, G.glowHeight * 0.9 * G.innerScale * G.innerHeight, 0, 0.46, v}, f,
                colors, size);
    const auto& preset = VoiceThemePreset::preset(look.theme);
    const float white = float(preset.innerShadowWhite);
    out.inner.shadow = {white, white, white, float(preset.innerShadowAlpha), float(G.scale * 9)};
    out.inner.opacity = float(I * look.innerOpacity);

    out.stroke = base;
    out.stroke.mode = 0;
    out.stroke.shape = {x, y, float(A), float(B), 0, 1, 0.45f, 0.5f, 1, 0};
    const double core = dark ? 30 : 40;
    appendRecord(out.stroke.lobes, x, f.cy + H + 2, f.w * core * G.coreSize, f.h * 30 * G.coreSize,
                 dark ? VoiceRGB{255, 255, 255} : VoiceRGB{0, 0, 0},
                 dark ? std::initializer_list<double>{0, 0.45, 0.3, 0.14, 0.65, 0}
                      : std::initializer_list<double>{0, 0.55, 0.35, 0.22, 0.7, 0});
    appendLobes(out.stroke.lobes, {G.glowWidth * G.strokeScale, G.glowHeight * G.strokeScale, 2, 1, v}, f, colors,
                size);
    out.stroke.opacity = float(I * look.strokeOpacity);

    out.bloom = base;
    out.bloom.mode = 2;
    out.bloom.shape = {x, y, float(A2), float(B2), 0, 1, 0.35f, 0.5f, 1, 0};
    appendLobes(out.bloom.lobes,
                {G.glowWidth * 1.15 * G.bloomScale, G.glowHeight * 1.5 * G.bloomScale * G.bloomHeight, 0,
                 dark ? 0.9 : 0.7, std::min(v + 0.02, 0.95)},
                f, colors, size);

    out.mask = base;
    out.mask.mode = 3;
    out.mask.shape = out.bloom.shape;

    for (auto* call : {&out.inner, &out.stroke, &out.bloom, &out.mask}) orZero(call->lobes);
    out.bloomBlur = std::max(G.glowSize * 10, 0.5);
    out.bloomOpacity = I * look.bloomOpacity;
    return out;
}

}  // namespace tessaline::voice
