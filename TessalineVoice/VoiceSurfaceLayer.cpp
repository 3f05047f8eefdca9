#include "TessalineVoice/VoiceSurfaceLayer.h"
#include "TessalineVoice/VoiceGeometry.h"

#include "TessalineVoice/VoiceColorMatrix.h"
#include "TessalineVoice/VoicePainter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaline::voice {

void VoiceSurfaceBox::reset() {
    state = VoiceSurfaceState{};
    drive = VoiceSurfaceDrive{};
    // The live date is left alone: leaving frozen mode carries on from it.
}

namespace {
constexpr double kLobeMix = 0.7;
constexpr int kSteps = 20;
constexpr int kPlainSlot = 7;
constexpr int kDotSides = 16;

QColor colour(const VoiceSurfaceInk& ink) {
    return QColor::fromRgbF(float(ink.r), float(ink.g), float(ink.b), float(ink.a));
}

VoiceSurfaceInk towards(VoiceSurfaceInk ink, const VoiceSurfaceColor& to, double amount) {
    ink.r += (to.r - ink.r) * amount;
    ink.g += (to.g - ink.g) * amount;
    ink.b += (to.b - ink.b) * amount;
    return ink;
}

bool namesInk(int lobe, const std::vector<VoiceSurfaceColor>& inks) {
    return lobe >= 0 && lobe < int(inks.size());
}
}  // namespace

std::array<VoiceSurfaceInk, 20> VoiceSurfaceLayer::inkRamp(bool dark) {
    std::array<VoiceSurfaceInk, 20> ramp;
    for (int j = 0; j < kSteps; ++j) {
        const double u = 0.03 + 0.97 * (j + 0.5) / kSteps;
        const double grey = std::round(dark ? 185 + 70 * u : 120 - 105 * u) / 255;
        ramp[std::size_t(j)] = {grey, grey, grey, 0.08 + 0.92 * std::pow(u, 1.05)};
    }
    return ramp;
}

int VoiceSurfaceLayer::strengthStep(double ps) {
    if (!(ps >= 0.03)) return -1;
    return std::max(static_cast<int>(std::floor((std::min(ps, 0.99999) - 0.03) * 20.61855670103093)), 0);
}

VoiceSurfaceColor VoiceSurfaceLayer::applyColorMatrix(const VoiceRGB& c, const std::array<float, 9>& m) {
    const double r = c.r / 255, g = c.g / 255, b = c.b / 255;
    auto row = [&](int i) {
        return std::clamp(m[std::size_t(3 * i)] * r + m[std::size_t(3 * i + 1)] * g + m[std::size_t(3 * i + 2)] * b,
                          0.0, 1.0);
    };
    return {row(0), row(1), row(2)};
}

std::vector<VoiceSurfaceColor> VoiceSurfaceLayer::inks(const VoiceResolved& look, const VoiceFrame& frame) {
    const auto matrix = voiceColorMatrix(frame.hue + (look.theme == ResolvedVoiceTheme::light ? 5 : 0), look.brightness,
                                         look.saturation);
    std::vector<VoiceSurfaceColor> out;
    for (const auto& c : look.moodColors(frame.mood.valence, frame.mood.arousal, frame.mood.confidence))
        out.push_back(applyColorMatrix(c, matrix));
    return out;
}

void VoiceSurfaceLayer::advance(VoiceSurfaceBox& box, const VoiceResolved& look, const VoiceFrame& frame,
                                const VoiceDriverConfig& config, const VoiceReading& reading, double date, QSizeF size,
                                VoiceBeamLook beamLook, const VoiceSurfaceStyle& style, bool paused,
                                std::optional<double> frozenTime) {
    if (!(size.width() > 0 && size.height() > 0)) return;
    const VoiceSurfaceStyle clamped = style.clamped();
    const bool lines = beamLook == VoiceBeamLook::lines;
    const double level = std::clamp(reading.level, 0.0, 1.0);
    const VoiceSurfaceLook surfaceLook{look.geometry.scale, look.geometry.glowWidth, look.geometry.rangeHeight,
                                       look.geometry.reach, config.reducedMotion};
    auto step = [&](double dt) {
        const auto F = box.drive.step(config, reading.bands, frame, dt, level, size.width(), size.height());
        box.state.advance(lines, surfaceLook, clamped, F);
    };
    if (frozenTime) {
        if (box.frozen == *frozenTime) return;
        box.frozen = *frozenTime;
        box.reset();
        if (*frozenTime < 0) return;
        for (double remaining = std::min(*frozenTime, 10.0); remaining > 0; remaining -= 1.0 / 60) step(1.0 / 60);
        return;
    }
    if (box.lastDate && *box.lastDate == date) return;
    const double dt = paused ? 0 : (box.lastDate ? std::clamp(date - *box.lastDate, 0.0, 0.05) : 1.0 / 60);
    box.lastDate = date;
    step(dt);
}

VoiceSurfaceDrawing VoiceSurfaceLayer::drawing(const VoiceResolved& look, VoiceBeamLook beamLook,
                                               const VoiceSurfaceStyle& style) {
    const VoiceSurfaceStyle s = style.clamped();
    VoiceSurfaceDrawing d;
    d.dark = look.theme == ResolvedVoiceTheme::dark;
    d.lines = beamLook == VoiceBeamLook::lines;
    d.pattern = s.linePattern;
    d.occlusion = !s.seeThrough;
    d.squareDots = s.dotShape == VoiceDotShape::square;
    d.lineWidth = std::sqrt(std::max(look.geometry.scale, 0.05)) * s.lineWidth;
    return d;
}

void VoiceSurfaceLayer::sortDots(const VoiceSurfaceState& st, const std::vector<VoiceSurfaceColor>& inks,
                                 VoiceDotOrder& out) {
    // A counting sort keeps storage order (back rows first) within each bucket.
    out.start.fill(0);
    out.bucketOf.assign(std::size_t(st.n), -1);
    for (int i = 0; i < st.n; ++i) {
        const auto ui = std::size_t(i);
        const int step = strengthStep(st.ps[ui]);
        if (step < 0) continue;
        const int lobe = st.lobeOf[ui];
        const int slot = st.pl[ui] > 0.08 && namesInk(lobe, inks) && lobe < kPlainSlot ? lobe : kPlainSlot;
        out.bucketOf[ui] = 8 * step + slot;
        ++out.start[std::size_t(out.bucketOf[ui]) + 1];
    }
    for (int b = 0; b < kDotBuckets; ++b) out.start[std::size_t(b) + 1] += out.start[std::size_t(b)];
    out.order.resize(static_cast<std::size_t>(out.start[kDotBuckets]));
    auto fill = out.start;
    for (int i = 0; i < st.n; ++i)
        if (const int b = out.bucketOf[std::size_t(i)]; b >= 0) out.order[std::size_t(fill[std::size_t(b)]++)] = i;
}

VoiceSurfaceInk VoiceSurfaceLayer::bucketInk(int bucket, const std::array<VoiceSurfaceInk, 20>& ramp,
                                             const std::vector<VoiceSurfaceColor>& inks) {
    const int slot = bucket % 8;
    const VoiceSurfaceInk ink = ramp[std::size_t(bucket / 8)];
    return slot == kPlainSlot ? ink : towards(ink, inks[std::size_t(slot)], kLobeMix);
}

void VoiceSurfaceLayer::drawSurfaceDots(QPainter& p, const VoiceSurfaceState& st,
                                        const std::vector<VoiceSurfaceColor>& inks, const VoiceSurfaceDrawing& o) {
    const auto ramp = inkRamp(o.dark);
    VoiceDotOrder sorted;
    sortDots(st, inks, sorted);

    static const auto circle = [] {
        std::array<QPointF, kDotSides + 1> points;
        for (int k = 0; k <= kDotSides; ++k)
            points[std::size_t(k)] = QPointF(std::cos(2 * M_PI * k / kDotSides), std::sin(2 * M_PI * k / kDotSides));
        return points;
    }();
    p.save();
    p.setPen(Qt::NoPen);
    for (int b = 0; b < kDotBuckets; ++b) {
        const int from = sorted.start[std::size_t(b)], to = sorted.start[std::size_t(b) + 1];
        if (from == to) continue;
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        for (int k = from; k < to; ++k) {
            const auto i = std::size_t(sorted.order[std::size_t(k)]);
            const double r = st.pr[i];
            if (o.squareDots) {
                const double half = r * kSquareDotHalfSide;
                path.addRect(QRectF(st.px[i] - half, st.py[i] - half, 2 * half, 2 * half));
            } else {
                // A polygon fine enough for dots a few pixels wide: flattening true ellipses took
                // most of a frame.
                QPolygonF dot(kDotSides + 1);
                for (int k = 0; k <= kDotSides; ++k)
                    dot[k] =
                        QPointF(st.px[i] + r * circle[std::size_t(k)].x(), st.py[i] + r * circle[std::size_t(k)].y());
                path.addPolygon(dot);
                path.closeSubpath();
            }
        }
        p.fillPath(path, colour(bucketInk(b, ramp, inks)));
    }
    p.restore();
}

void VoiceSurfaceLayer::rowStops(const VoiceSurfaceState& st, int i0, int i1,
                                 const std::array<VoiceSurfaceInk, 20>& ramp,
                                 const std::vector<VoiceSurfaceColor>& inks, bool dark,
                                 std::vector<VoiceLineStop>& out) {
    const double G = (dark ? 187.0 : 117.0) / 255;
    const VoiceSurfaceInk base{G, G, G, 0};
    out.clear();
    const double x0 = st.px[std::size_t(i0)];
    double span = st.px[std::size_t(i1 - 1)] - x0;
    if (span == 0) span = 1;
    const int q = std::max(static_cast<int>(std::ceil((i1 - i0) / 40.0)), 1);
    double last = 0;
    auto addStop = [&](int i) {
        const auto ui = std::size_t(i);
        const int step = strengthStep(st.ps[ui]);
        VoiceSurfaceInk ink = step < 0 ? base : ramp[std::size_t(step)];
        if (namesInk(st.lobeOf[ui], inks))
            ink = towards(ink, inks[std::size_t(st.lobeOf[ui])],
                          kLobeMix * smoothstep(std::clamp((st.pl[ui] - 0.08) / (0.30 - 0.08), 0.0, 1.0)));
        last = std::max(std::clamp((st.px[ui] - x0) / span, 0.0, 1.0), last);
        // A second stop at one location replaces the first, as a gradient's stops do.
        if (!out.empty() && out.back().at == last)
            out.back().ink = ink;
        else
            out.push_back({last, ink});
    };
    for (int i = i0; i < i1 - 1; i += q) addStop(i);
    addStop(i1 - 1);
}

double VoiceSurfaceLayer::rowWidth(const VoiceSurfaceState& st, int i0, double lineWidth) {
    const double s = 1 / (st.persp * st.gz[std::size_t(i0)] + 1);
    return lineWidth * (1.5 * (s - 0.5) + 0.45);
}

void VoiceSurfaceLayer::forEachColumn(const VoiceSurfaceState& st, int slot, bool occlusion,
                                      const std::function<void(std::size_t, std::size_t)>& segment) {
    if (slot <= 0) return;
    const int pslot = slot - 1;
    const int i0 = st.rowStart[std::size_t(slot)];
    const int k = st.rowStart[std::size_t(slot) + 1] - i0;
    const int first = st.rowFirst[std::size_t(slot)], pfirst = st.rowFirst[std::size_t(pslot)];
    const int pcount = st.rowStart[std::size_t(pslot) + 1] - st.rowStart[std::size_t(pslot)];
    const int every = std::max(st.colEvery, 1);
    for (int c = static_cast<int>(std::ceil(double(first) / every)) * every; c <= first + k - 1; c += every) {
        const int kp = c - pfirst;
        if (kp < 0 || kp >= pcount) continue;
        const auto A = std::size_t(i0 + (c - first));
        const auto B = std::size_t(st.rowStart[std::size_t(pslot)] + kp);
        if (st.ps[A] < 0.03 && st.ps[B] < 0.03) continue;
        if (occlusion && st.py[A] + 0.5 < st.py[B]) continue;
        segment(A, B);
    }
}

void VoiceSurfaceLayer::drawSurfaceLines(QPainter& p, const VoiceSurfaceState& st,
                                         const std::vector<VoiceSurfaceColor>& inks, const VoiceSurfaceDrawing& o) {
    const auto ramp = inkRamp(o.dark);
    std::vector<VoiceLineStop> stops;
    double horizon = -std::numeric_limits<double>::infinity();
    p.save();
    for (int slot = 0; slot < st.rows; ++slot) {
        const int i0 = st.rowStart[std::size_t(slot)], i1 = st.rowStart[std::size_t(slot) + 1];
        const int k = i1 - i0;
        if (k < 2) continue;
        const double width = rowWidth(st, i0, o.lineWidth);
        double top = std::numeric_limits<double>::infinity(), bottom = -top;
        bool visible = false;
        QPolygonF line(k);
        for (int i = i0; i < i1; ++i) {
            const auto ui = std::size_t(i);
            top = std::min(top, st.py[ui]);
            bottom = std::max(bottom, st.py[ui]);
            visible = visible || st.ps[ui] >= 0.03;
            line[i - i0] = QPointF(st.px[ui], st.py[ui]);
        }
        if (o.occlusion && top < horizon) {
            // Erase what farther rows drew below this row's line.
            QPolygonF cover = line;
            cover << QPointF(line.back().x(), horizon + 1) << QPointF(line.front().x(), horizon + 1);
            p.save();
            p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawPolygon(cover, Qt::WindingFill);
            p.restore();
        }
        if (visible) {
            const double x0 = st.px[std::size_t(i0)];
            double span = st.px[std::size_t(i1 - 1)] - x0;
            if (span == 0) span = 1;
            QLinearGradient gradient(QPointF(x0, 0), QPointF(x0 + span, 0));
            rowStops(st, i0, i1, ramp, inks, o.dark, stops);
            for (const auto& stop : stops) gradient.setColorAt(stop.at, colour(stop.ink));
            QPen pen(QBrush(gradient), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            pen.setMiterLimit(10);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            if (o.pattern != VoiceLinePattern::rows) {
                QPainterPath columns;
                forEachColumn(st, slot, o.occlusion, [&](std::size_t A, std::size_t B) {
                    columns.moveTo(st.px[B], st.py[B]);
                    columns.lineTo(st.px[A], st.py[A]);
                });
                if (!columns.isEmpty()) p.drawPath(columns);
            }
            if (o.pattern != VoiceLinePattern::columns) p.drawPolyline(line);
        }
        horizon = std::max(horizon, bottom + width);
    }
    p.restore();
}

void VoiceSurfaceLayer::render(QPainter& p, const VoiceSurfaceState& state, const std::vector<VoiceSurfaceColor>& inks,
                               const VoiceSurfaceDrawing& o) {
    if (o.lines)
        drawSurfaceLines(p, state, inks, o);
    else
        drawSurfaceDots(p, state, inks, o);
}

QImage VoiceSurfaceLayer::canvas(const VoiceSurfaceState& state, const std::vector<VoiceSurfaceColor>& inks,
                                 const VoiceSurfaceDrawing& options, QSizeF size, double cornerRadius, double scale) {
    return VoicePainter::unlessOutOfMemory([&] {
        return VoicePainter::canvas(size, scale, cornerRadius, [&](QPainter& p) { render(p, state, inks, options); });
    });
}

}  // namespace tessaline::voice
