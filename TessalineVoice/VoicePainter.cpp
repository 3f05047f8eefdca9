#include "TessalineVoice/VoicePainter.h"

#include "TessalineVoice/VoiceColorMatrix.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <cmath>

namespace tessaline::voice {

namespace {
QColor qcolor(const VoiceRGB& c, double alpha = 1) {
    return QColor::fromRgbF(float(c.r / 255), float(c.g / 255), float(c.b / 255), float(std::clamp(alpha, 0.0, 1.0)));
}

double hueBase(ResolvedVoiceTheme theme) {
    return VoiceThemePreset::preset(theme).hueBase;
}

double roundHalfAway(double v) {
    return std::round(v);
}

// The falloff point of the glow lobes from the geometry's softness.
double falloff(double softness) {
    const double r = roundHalfAway(softness * 70);
    return r >= 40 ? std::min(r, 95.0) / 100 : 0.4;
}

struct Pass {
    VoiceRGB color;
    double a, dx, dy;
};
}  // namespace

void VoicePainter::paintGlow(QPainter& p, const VoiceResolved& look, const VoiceFrame& f, QSizeF size, double fadeIn) {
    const auto& g = look.geometry;
    const double W = size.width(), H = size.height();
    const double I = (look.isMono ? 0.6 : 1.0) * f.glow * fadeIn * look.strength;
    if (I <= 0 || W <= 0 || H <= 0) return;
    const auto matrix = voiceColorMatrix(f.hue + hueBase(look.theme), look.brightness, look.saturation);
    const auto colors = look.moodColors(f.mood.valence, f.mood.arousal, f.mood.confidence);
    if (colors.empty()) return;
    const double v = falloff(g.softness);
    const auto& lobes = VoiceLobes::all();
    struct Layer {
        double fw, fh, dy, centre, edge, opacity;
    };
    const bool dark = look.theme == ResolvedVoiceTheme::dark;
    const Layer layers[] = {
        {g.glowWidth * 1.15 * g.bloomScale, g.glowHeight * 1.5 * g.bloomScale * g.bloomHeight, 0, dark ? 0.9 : 0.7,
         std::min(v + 0.02, 0.95), I * look.bloomOpacity * 0.5},
        {g.glowWidth * 0.9 * g.innerScale, g.glowHeight * 0.9 * g.innerScale * g.innerHeight, 0, 0.46, v,
         I * look.innerOpacity},
        {g.glowWidth * g.strokeScale, g.glowHeight * g.strokeScale, 2, 1, v, I * look.strokeOpacity},
    };
    p.save();
    p.setPen(Qt::NoPen);
    for (const Layer& layer : layers) {
        for (std::size_t i = 0; i < lobes.size() && i < f.lobes.size(); ++i) {
            const auto& lobe = lobes[i];
            const auto& lf = f.lobes[i];
            const double x = f.w * (f.cx + lf.x) + W / 2;
            const double y = lf.y + layer.dy + H;
            const double rw = f.w * roundHalfAway(layer.fw * lobe.w);
            const double rh = f.h * roundHalfAway(layer.fh * lobe.h) * lf.amplitude;
            if (rw <= 0 || rh <= 0) continue;
            const QColor c = qcolor(recoloured(colors[i % colors.size()], matrix), layer.centre * layer.opacity);
            QRadialGradient gradient(QPointF(0, 0), rw);
            gradient.setColorAt(0, c);
            gradient.setColorAt(layer.edge, QColor(c.red(), c.green(), c.blue(), 0));
            gradient.setColorAt(1, QColor(c.red(), c.green(), c.blue(), 0));
            p.save();
            p.translate(x, y);
            p.scale(1, rh / rw);
            p.setBrush(gradient);
            p.drawEllipse(QPointF(0, 0), rw, rw);
            p.restore();
        }
    }
    p.restore();
}

void VoicePainter::paintBand(QPainter& p, const VoiceResolved& look, const VoiceFrame& f, QSizeF size,
                             double cornerRadius, double fadeIn) {
    const auto& g = look.geometry;
    const double W = size.width(), H = size.height();
    const double t = std::min(g.bandStrength * 0.6 * f.bendAmount, 1.0);
    const bool bandDue = t >= 0.005 && g.bandWidth > 0;
    const bool lightDue = g.coreLight > 0;
    if (W <= 0 || H <= 0 || (!bandDue && !lightDue)) return;
    const auto points = VoiceBandCurve::points(g, VoiceBandCurve::Frame::from(f), size, cornerRadius);
    if (points.size() < 2) return;
    p.save();
    p.setOpacity(p.opacity() * std::clamp(fadeIn * look.strength, 0.0, 1.0));

    if (bandDue) {
        const bool dark = look.theme == ResolvedVoiceTheme::dark;
        const double V = t * (dark ? 0.42 : 0.4);
        const double D = (1 + 0.35 * f.level) * g.bandWidth * 14;
        const auto matrix = voiceColorMatrix(f.hue + hueBase(look.theme), look.brightness, look.saturation);
        const auto band = look.moodBandColors(f.mood.valence, f.mood.arousal, f.mood.confidence);
        const VoiceRGB core = recoloured(band.core, matrix), above = recoloured(band.above, matrix),
                       mid = recoloured(band.mid, matrix), below = recoloured(band.below, matrix);
        const double e = g.bandTail > 0 ? 0.015 : 0.18;
        const double x0 = points.front().x(), x1 = points.back().x();
        // Unit normals of the curve, shared by every stroke: a stroke is the ribbon between the curve
        // moved half its width to either side, which the rasterizer fills far faster than a wide pen.
        std::vector<QPointF> normals(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            const QPointF d = points[std::min(i + 1, points.size() - 1)] - points[i == 0 ? 0 : i - 1];
            const double length = std::hypot(d.x(), d.y());
            normals[i] = length > 0 ? QPointF(-d.y() / length, d.x() / length) : QPointF(0, 1);
        }
        QPolygonF ribbon(static_cast<int>(points.size() * 2));
        auto stroke = [&](const VoiceRGB& colour, double opacity, double width, double dx, double dy) {
            if (!(opacity > 0)) return;
            const double half = std::max(width, 0.6) / 2;
            const int n = static_cast<int>(points.size());
            for (int i = 0; i < n; ++i) {
                const QPointF at = points[std::size_t(i)] + QPointF(dx, dy);
                ribbon[i] = at + normals[std::size_t(i)] * half;
                ribbon[2 * n - 1 - i] = at - normals[std::size_t(i)] * half;
            }
            // The gradient keeps the unmoved ends.
            QLinearGradient gradient(QPointF(x0, 0), QPointF(x1, 0));
            gradient.setColorAt(0, qcolor(colour, 0));
            gradient.setColorAt(e, qcolor(colour, opacity));
            gradient.setColorAt(1 - e, qcolor(colour, opacity));
            gradient.setColorAt(1, qcolor(colour, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(gradient);
            p.drawPolygon(ribbon, Qt::WindingFill);
        };
        stroke(core, V * 0.3, D * 2.2, 0, 0);
        const double a = g.bandAberration * (0.35 + 0.65 * f.level), s = g.scale;
        const Pass passes[] = {
            {above, 1.0, 4 * a * s, -(12 * a + 4) * s},
            {mid, 0.55, 0.35 * 4 * a * s, -0.35 * (12 * a + 4) * s},
            {below, 1.0, -4 * a * s, (12 * a + 4) * s},
            {core, 0.9, 0, 0},
        };
        static const std::pair<double, double> widths[] = {{1.0, 0.16}, {0.72, 0.2}, {0.46, 0.26}, {0.22, 0.34}};
        for (const Pass& pass : passes)
            for (const auto& [width, alpha] : widths)
                stroke(pass.color, V * pass.a * alpha, D * width, pass.dx, pass.dy);
    }

    if (lightDue) {
        const double fl = std::clamp(g.coreLight, 0.0, 3.0);
        const double B = 1 + 0.3 * std::clamp(fl - 1, 0.0, 2.0);
        const double rx = g.scale * g.coreLightWidth * 120 * B * f.w;
        const double ry = f.h * g.scale * g.coreLightHeight * 70 * B + f.lift;
        const double opacity = std::min((1.6 + 1.4 * std::clamp(fl - 1, 0.0, 2.0)) * f.glow * std::min(fl, 1.0), 1.0);
        if (rx > 0 && ry > 0 && opacity > 0) {
            QPainterPath clip(QPointF(points.front().x(), H + 40));
            for (const auto& pt : points) clip.lineTo(pt);
            clip.lineTo(points.back().x(), H + 40);
            clip.closeSubpath();
            p.setClipPath(clip);
            p.translate(f.w * f.cx + W / 2, f.cy + H);
            p.scale(1, ry / rx);
            QRadialGradient gradient(QPointF(0, 0), rx);
            for (const auto& [at, alpha] : coreLightStops(g.coreLight))
                gradient.setColorAt(std::clamp(at, 0.0, 1.0), QColor::fromRgbF(1, 1, 1, float(alpha)));
            p.setOpacity(p.opacity() * opacity);
            p.setPen(Qt::NoPen);
            p.setBrush(gradient);
            p.drawEllipse(QPointF(0, 0), rx, rx);
        }
    }
    p.restore();
}

void VoicePainter::paintFrame(QPainter& painter, const VoiceResolved& look, const VoiceFrame& frame, QSizeF size,
                              double cornerRadius, double fadeIn, bool glow) {
    constexpr double kScale = 0.5;
    const QSize pixels(qCeil(size.width() * kScale), qCeil(size.height() * kScale));
    if (pixels.isEmpty() || fadeIn <= 0) return;
    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(kScale, kScale);
        if (glow) paintGlow(p, look, frame, size, fadeIn);
        paintBand(p, look, frame, size, cornerRadius, fadeIn);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels) / kScale), canvas);
    painter.restore();
}

}  // namespace tessaline::voice
