#include "TessalineVoice/VoiceSurface.h"
#include "TessalineVoice/VoiceGeometry.h"

#include "TessalineUtils/EnumNames.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace tessaline::voice {

namespace {
constexpr const char* kLooks[] = {"glow", "dots", "lines"};
constexpr const char* kShapes[] = {"round", "square"};
constexpr const char* kPatterns[] = {"rows", "columns", "grid"};

double atLeast(double v, double low) {
    return std::isnan(v) ? low : std::max(v, low);
}
double within(double v, double low, double high) {
    return std::isnan(v) ? low : std::clamp(v, low, high);
}

std::uint32_t xorshift32(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// The shortest round-trip form, always with a fractional part ("320.0").
QString plainNumber(double v) {
    QString text = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
        text += QStringLiteral(".0");
    return text;
}
}  // namespace

QString toString(VoiceBeamLook look) {
    return tessaline::enumName(look, kLooks);
}
QString toString(VoiceDotShape shape) {
    return tessaline::enumName(shape, kShapes);
}
QString toString(VoiceLinePattern pattern) {
    return tessaline::enumName(pattern, kPatterns);
}
std::optional<VoiceBeamLook> beamLookFromString(const QString& raw) {
    return tessaline::enumFromName<VoiceBeamLook>(raw, kLooks);
}
std::optional<VoiceDotShape> dotShapeFromString(const QString& raw) {
    return tessaline::enumFromName<VoiceDotShape>(raw, kShapes);
}
std::optional<VoiceLinePattern> linePatternFromString(const QString& raw) {
    return tessaline::enumFromName<VoiceLinePattern>(raw, kPatterns);
}

VoiceSurfaceStyle VoiceSurfaceStyle::clamped() const {
    VoiceSurfaceStyle s = *this;
    s.height = atLeast(height, 0.1);
    s.curve = within(curve, -3, 5);
    s.tail = within(tail, -2, 3);
    s.tailPosition = within(tailPosition, 0, 0.98);
    s.tailCurve = atLeast(tailCurve, 0.5);
    s.fade = within(fade, 0, 1);
    s.dotSize = atLeast(dotSize, 0.1);
    s.dotGap = atLeast(dotGap, 0.3);
    s.lineWidth = atLeast(lineWidth, 0.05);
    s.lineGap = atLeast(lineGap, 0.3);
    s.texture = within(texture, 0, 1);
    s.gravity = atLeast(gravity, 0.05);
    return s;
}

VoiceSurfaceFrame VoiceSurfaceDrive::step(const VoiceDriverConfig& config,
                                          const std::optional<std::vector<double>>& bands, const VoiceFrame& frame,
                                          double dt, double level, double cw, double ch) {
    const VoiceGeometry& g = config.geometry;
    auto ease = [&](double c, double target) {
        const double tau = c < target ? std::max(0.6 * config.attack, 0.001) : 0.03;
        return c + (target - c) * (1 - std::exp(-dt / tau));
    };
    t += dt;
    double b[3];
    double m;
    if (bands && bands->size() >= 3) {
        for (int i = 0; i < 3; ++i) b[i] = (*bands)[std::size_t(i)] * 1.7 * config.sensitivity;
        m = level * 5 * config.sensitivity;
    } else {
        m = level;
        b[0] = level;
        b[1] = level * (0.72 + 0.28 * std::sin(9.1 * t));
        b[2] = level * (0.6 + 0.4 * std::sin(13.7 * t + 2));
    }
    for (int i = 0; i < 3; ++i) fastBands[i] = ease(fastBands[i], VoiceDriver::shape(b[i], 0.6 * config.threshold));
    fast = ease(fast, VoiceDriver::shape(m, config.threshold));
    if (g.flow != 0 && !config.reducedMotion) drift += dt * g.flow * std::max((frame.glow - 0.15) / 0.85, 0.0);
    const double breath =
        config.reducedMotion ? 0.5 : 0.5 + 0.5 * std::sin(2 * std::numbers::pi * t / config.breatheDuration);

    VoiceSurfaceFrame out;
    out.cw = cw;
    out.ch = ch;
    const auto& lobes = VoiceLobes::all();
    for (std::size_t i = 0; i < lobes.size(); ++i) {
        const double x = i < frame.lobes.size() ? frame.lobes[i].x : lobes[i].x;
        out.lobeX.push_back(cw / 2 + frame.w * (frame.cx + x));
        const double gain = config.bands ? fastBands[lobes[i].band] * 0.7 + 0.6 : 1;
        const double q = 1 - 0.6 * frame.morph;
        const double X = q > 0 ? x / q : x;
        const double r = X / (0.5 * VoiceLobes::span * g.lobeSpacing + 4);
        const double edge = std::max(1 - r * r, 0.0);
        out.lobeL.push_back((gain + frame.morph * (1 - gain)) * edge);
    }
    const double u = std::clamp((frame.morph - 0.25) / 0.75, 0.0, 1.0);
    out.lift = std::max(fast + g.idle * (1 - fast) * breath, g.processingLevel * u * u * (3 - 2 * u));
    out.w = frame.w;
    out.glow = frame.glow;
    out.t = t;
    out.dt = dt;
    out.drift = config.reducedMotion ? 0 : drift;
    return out;
}

void VoiceSurfaceState::buildDots(double width, double gap, double height) {
    const double D = height / (kSurfaceTilt / 2);
    const double sz = 0.82 * gap / kSurfaceTilt;
    rows = std::max(static_cast<int>(std::ceil(D / sz)) + 1, 2);
    gx.clear(), gz.clear(), row.clear(), seed.clear();
    rowZ.assign(std::size_t(rows), 0);
    rowStart.assign(std::size_t(rows) + 1, 0);
    rowFirst.assign(std::size_t(rows), 0);
    std::uint32_t state = 0x9E3779B9u;
    int slot = 0;
    for (int m = rows - 1; m >= 0; --m, ++slot) {
        const double z = std::min(sz * m, D);
        rowZ[std::size_t(m)] = z;
        rowStart[std::size_t(slot)] = static_cast<int>(gx.size());
        const double hw = (width / 2 + 2 * gap) * (1 + z / D);
        const int k = static_cast<int>(std::ceil(2 * hw / gap));
        const double first = (m % 2 == 1 ? gap / 2 : 0) - hw;
        for (int j = 0; j <= k; ++j) {
            gx.push_back(first + gap * j);
            gz.push_back(z);
            row.push_back(m);
            seed.push_back(xorshift32(state) / 4294967296.0);
        }
    }
    colEvery = 1;
    finishBuild(height);
}

void VoiceSurfaceState::buildLines(int every, double width, double rowGap, double step, double height) {
    const double D = height / (kSurfaceTilt / 2);
    const double rz = rowGap / kSurfaceTilt;
    rows = std::max(static_cast<int>(std::floor(D / rz)) + 1, 2);
    gx.clear(), gz.clear(), row.clear(), seed.clear();
    rowZ.assign(std::size_t(rows), 0);
    rowStart.assign(std::size_t(rows) + 1, 0);
    rowFirst.assign(std::size_t(rows), 0);
    int slot = 0;
    for (int o = rows - 1; o >= 0; --o, ++slot) {
        const double z = rz * o;
        rowZ[std::size_t(o)] = z;
        rowStart[std::size_t(slot)] = static_cast<int>(gx.size());
        const int j = static_cast<int>(std::ceil((width / 2 + 2 * step) * (1 + z / D) / step));
        rowFirst[std::size_t(slot)] = -j;
        for (int c = -j; c <= j; ++c) {
            const double x = step * c;
            gx.push_back(x);
            gz.push_back(z);
            row.push_back(o);
            seed.push_back(voiceSurfaceNoise(0.045 * x + 7.3, 0.61 * o + 1.7));
        }
    }
    colEvery = every;
    finishBuild(height);
}

void VoiceSurfaceState::finishBuild(double height) {
    depth = height / (kSurfaceTilt / 2);
    hillZ = 0.42 * depth;
    persp = 1 / depth;
    n = static_cast<int>(gx.size());
    rowStart[std::size_t(rows)] = n;
    const auto count = std::size_t(n);
    h.assign(count, 0), v.assign(count, 0), px.assign(count, 0), py.assign(count, 0), pr.assign(count, 0),
        pl.assign(count, 0);
    ps.assign(count, -1);
    lobeOf.assign(count, -1);
}

double surfaceHeight(double scale, const VoiceSurfaceStyle& style, double ch) {
    const double sc = std::max(scale, 0.05);
    const double H = std::min(64 * std::pow(sc, 0.9), 0.5 * ch) * std::max(style.height, 0.1);
    return std::max(std::min(H, 0.95 * ch), 10.0);
}

bool VoiceSurfaceState::chooseLayout(double scale, const VoiceSurfaceStyle& style, bool lines, double cw, double ch) {
    const double sc = std::max(scale, 0.05), r = std::sqrt(sc);
    const double H = surfaceHeight(scale, style, ch);
    QString next;
    int every = 1;
    double gap = 0, rowGap = 0, step = 0;
    if (!lines) {
        gap = std::max(style.dotGap, 0.3) * 4.6 * r;
        const double estimate = (cw / (0.7 * gap)) * ((H / (kSurfaceTilt / 2)) / (0.82 * gap / kSurfaceTilt));
        if (estimate > 6000) gap *= std::sqrt(estimate / 6000);
        next =
            QStringLiteral("d|%1|%2|%3|%4").arg(plainNumber(cw), plainNumber(ch), fixedText(gap, 3), fixedText(H, 2));
    } else {
        const double lg = std::max(style.lineGap, 0.3);
        rowGap = std::max(lg * 5.6 * r, H / 60);
        const double c = lg * 10 * r;
        step = 3 * r;
        const double estimate = (cw / step + 4) * (H / (0.5 * rowGap) + 1) * 1.5;
        if (estimate > 9000) step *= estimate / 9000;
        every = static_cast<int>(std::round(c / step));
        if (every < 1)
            every = 1;
        else
            step = c / every;
        next = QStringLiteral("l|%1|%2|%3|%4|%5|%6")
                   .arg(plainNumber(cw), plainNumber(ch), fixedText(rowGap, 3), fixedText(step, 3))
                   .arg(every)
                   .arg(fixedText(H, 2));
    }
    if (next == key) return false;
    if (lines)
        buildLines(every, cw, rowGap, step, H);
    else
        buildDots(cw, gap, H);
    key = next;
    return true;
}

namespace {
constexpr double kTiltCos = 0.9210609940028851;  // cos 0.4
}  // namespace

void VoiceSurfaceState::advance(bool lines, const VoiceSurfaceLook& look, const VoiceSurfaceStyle& style,
                                const VoiceSurfaceFrame& F) {
    const double sc = std::max(look.scale, 0.05), r = std::sqrt(sc);
    const double H = surfaceHeight(look.scale, style, F.ch);
    chooseLayout(look.scale, style, lines, F.cw, F.ch);
    const double D = depth, zh = hillZ, p = persp;
    const double motion = look.reducedMotion ? 0 : 1;

    const double sh = 1 / (zh * p + 1);
    const double cx = F.cw / 2;
    const double wh = cx / sh;
    const double Kx = wh != 0 ? -0.32 * style.curve * H / (wh * wh) : 0;
    const double Kz = 0.3 * style.curve * H / std::max((D - zh) * (D - zh), 1.0);
    const double y0 = F.ch - 1.5 * r;
    const double At = 0.6 * style.tail * H;
    const double tp = std::clamp(style.tailPosition, 0.0, 0.98);
    const double et = std::max(style.tailCurve, 0.5);
    const double fw = std::clamp(style.fade, 0.0, 1.0);

    const auto& lobes = VoiceLobes::all();
    std::array<double, 7> LX{}, LA{}, LK{};
    for (std::size_t k = 0; k < lobes.size(); ++k) {
        const double lobeX = k < F.lobeX.size() ? F.lobeX[k] : cx;
        const double lobeL = k < F.lobeL.size() ? F.lobeL[k] : 0;
        LX[k] = (lobeX - cx) / sh;
        LA[k] = 0.62 * 64 * look.rangeHeight * look.reach * F.lift * lobeL;
        const double Wk = F.w * look.glowWidth * lobes[k].w * 0.42;
        LK[k] = Wk < 1 ? sh : sh / Wk;
    }
    if (rowDepth.size() < std::size_t(rows)) rowDepth.assign(std::size_t(rows), 0);
    for (int m = 0; m < rows; ++m) {
        const double u = (rowZ[std::size_t(m)] - zh) / (0.24 * D);
        rowDepth[std::size_t(m)] = std::exp(-u * u);
    }

    if (F.dt > 0) {
        const double dt = F.dt;
        const double G = std::max(style.gravity, 0.05) * 1250 * r;
        const double blend = 1 - std::exp(-16 * dt);
        const double topSpeed = 900 * r, bounce = 55 * r;
        for (int i = 0; i < n; ++i) {
            const auto ui = std::size_t(i);
            const double closeness = rowDepth[std::size_t(row[ui])];
            double T = 0;
            if (closeness > 0.004) {
                int winner = -1;
                double best = 0;
                for (std::size_t k = 0; k < lobes.size(); ++k) {
                    const double a = (gx[ui] - LX[k]) * LK[k];
                    if (a * a >= 9) continue;
                    const double g = LA[k] * std::exp(-a * a);
                    T += g;
                    if (g > best) best = g, winner = int(k);
                }
                T *= closeness;
                if (winner >= 0 && T > 0.001) lobeOf[ui] = winner;
            }
            const double y = h[ui], u = v[ui];
            double y2, u2;
            if (T >= y) {
                y2 = y + blend * (T - y);
                u2 = std::min((y2 - y) / dt, topSpeed);
            } else {
                u2 = u - dt * G * (0.88 + 0.24 * seed[ui]);
                y2 = y + dt * u2;
                if (y2 < T) {
                    y2 = T;
                    u2 = (u2 < -bounce && !look.reducedMotion) ? -u2 * (0.16 + 0.18 * seed[ui]) : 0;
                }
            }
            h[ui] = y2;
            v[ui] = u2;
        }
        if (lines && rows > 0) {
            const double k = std::min(22 * dt, 0.45);
            for (int slot = 0; slot < rows; ++slot) {
                const int first = rowStart[std::size_t(slot)], last = rowStart[std::size_t(slot) + 1] - 1;
                // Both neighbours as they were before this pass.
                double prevH = first <= last ? h[std::size_t(first)] : 0;
                double prevV = first <= last ? v[std::size_t(first)] : 0;
                for (int j = first + 1; j < last; ++j) {
                    const auto uj = std::size_t(j);
                    const double hj = h[uj], vj = v[uj];
                    h[uj] += k * (prevH + h[uj + 1] - 2 * hj);
                    v[uj] += k * (prevV + v[uj + 1] - 2 * vj);
                    prevH = hj;
                    prevV = vj;
                }
            }
        }
    }

    const double amp = style.texture * 2.8 * r * (0.5 * F.glow + 0.5);
    const double lightDivisor = std::max(0.45 * 0.62 * 64 * look.rangeHeight * look.reach, 1.0);
    for (int i = 0; i < n; ++i) {
        const auto ui = std::size_t(i);
        const double x = gx[ui], z = gz[ui], y = h[ui];
        const double s = 1 / (p * z + 1);
        const double sx = cx + x * s;
        const double d = std::abs(x * s);
        if (!lines && d > cx + 4) {
            ps[ui] = -1;
            continue;
        }
        double Y = y + Kx * x * x - Kz * (z - zh) * (z - zh);
        const double u = 2 * d / F.cw - tp;
        if (At != 0 && u > 0) Y += At * std::pow(std::min(u / (1 - tp), 1.0), et);
        if (amp > 0)
            Y += amp *
                 (2 * voiceSurfaceNoise((x - motion * F.drift) / (46 * r), 0.33 * motion * F.t + z / (30 * r)) - 1);
        const double sy = y0 - s * (kSurfaceTilt * z + kTiltCos * Y);
        if (!lines && (sy < -4 || sy > F.ch + 4)) {
            ps[ui] = -1;
            continue;
        }
        const double e = 1 - d / (cx + 4);
        const double P = fw > 0 ? smoothstep(std::clamp(e / fw, 0.0, 1.0)) : (e > 0 ? 1 : 0);
        const double Q = smoothstep(std::clamp((z / D - 1) / (0.7 - 1), 0.0, 1.0));
        const double c = 2 * (s - 0.5);
        const double L = std::min(y / lightDivisor, 1.0);
        px[ui] = sx;
        py[ui] = sy;
        pl[ui] = L;
        ps[ui] = std::min(((0.45 * F.glow + 0.55) * (0.42 * c + 0.1) + 0.62 * L * (0.55 * c + 0.45)) * Q * P, 1.0);
        pr[ui] = std::max(style.dotSize, 0.1) * 1.02 * r * (0.92 * c + 0.28 + 0.32 * L);
    }
}

double voiceSurfaceNoise(double x, double y) {
    static const std::array<float, 4096> table = [] {
        std::array<float, 4096> t{};
        std::uint32_t state = 0x2545F491u;
        for (auto& v : t) v = static_cast<float>(xorshift32(state) / 4294967296.0);
        return t;
    }();
    const double fx0 = std::floor(x), fy0 = std::floor(y);
    const auto ix = static_cast<std::int64_t>(fx0), iy = static_cast<std::int64_t>(fy0);
    const double fx = x - fx0, fy = y - fy0;
    auto at = [&](std::int64_t r, std::int64_t c) {
        return static_cast<double>(table[std::size_t(64 * (r & 63) + (c & 63))]);
    };
    const double a = at(iy, ix), b = at(iy, ix + 1), c = at(iy + 1, ix), d = at(iy + 1, ix + 1);
    const double ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
    return a + (b - a) * ux + (c - a) * uy + (a - b - c + d) * ux * uy;
}

QString fixedText(double value, int digits) {
    return QString::asprintf("%.*f", digits, value);
}

}  // namespace tessaline::voice
