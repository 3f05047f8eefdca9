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

struct Pass {
    VoiceRGB color;
    double a, dx, dy;
};
}  // namespace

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
    // Also when memory runs out on the way.
    const struct Restore {
        QPainter& p;
        ~Restore() { p.restore(); }
    } restore{p};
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
}

QImage VoicePainter::canvas(QSizeF size, double scale, double cornerRadius,
                            const std::function<void(QPainter&)>& paint) {
    return unlessOutOfMemory([&] {
        QImage image(qCeil(size.width() * scale), qCeil(size.height() * scale), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        if (image.isNull()) return image;
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        if (cornerRadius > 0) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(QPointF(0, 0), size), cornerRadius, cornerRadius);
            p.setClipPath(clip);
        }
        paint(p);
        return image;
    });
}

QImage VoicePainter::bandCanvas(const VoiceResolved& look, const VoiceFrame& frame, QSizeF size, double cornerRadius,
                                double fadeIn) {
    return unlessOutOfMemory([&] {
        return canvas(size, 0.5, cornerRadius, [&](QPainter& p) {
            if (fadeIn > 0) paintBand(p, look, frame, size, cornerRadius, fadeIn);
        });
    });
}

}  // namespace tessaline::voice
