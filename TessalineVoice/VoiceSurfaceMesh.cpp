#include "TessalineVoice/VoiceSurfaceMesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaline::voice {

namespace {
constexpr double kMeshInfinity = std::numeric_limits<double>::infinity();
// A margin that no cut reaches.
constexpr float kMeshUncut = 1e4f;

// Lengths here are a few hundred points at most, so the plain root is safe, and far cheaper than hypot.
double meshLength(double dx, double dy) {
    return std::sqrt(dx * dx + dy * dy);
}

std::uint8_t meshByte(double unit) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 255));
}

struct MeshPremultiplied {
    double r, g, b, a;
};

MeshPremultiplied meshPremultiplied(const VoiceSurfaceInk& ink) {
    return {ink.r * ink.a, ink.g * ink.a, ink.b * ink.a, ink.a};
}

// The gradient at location t, padded beyond its ends; interpolated premultiplied, as the painter's
// gradients are.
MeshPremultiplied meshGradientAt(const std::vector<VoiceLineStop>& stops, double t) {
    if (t <= stops.front().at) return meshPremultiplied(stops.front().ink);
    if (t >= stops.back().at) return meshPremultiplied(stops.back().ink);
    const auto next = std::upper_bound(stops.begin(), stops.end(), t,
                                       [](double value, const VoiceLineStop& stop) { return value < stop.at; });
    const auto& hi = *next;
    const auto& lo = *(next - 1);
    const double f = (t - lo.at) / (hi.at - lo.at);
    const auto a = meshPremultiplied(lo.ink), b = meshPremultiplied(hi.ink);
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
}
}  // namespace

void VoiceSurfaceMesh::build(const VoiceSurfaceState& state, const std::vector<VoiceSurfaceColor>& inks,
                             const VoiceSurfaceDrawing& options, double pixelsPerPoint) {
    const double ppp = pixelsPerPoint > 0 ? pixelsPerPoint : 1;
    droppedOverlaps = 0;
    indices.clear();
    if (options.lines) {
        dots.clear();
        buildLines(state, inks, options, ppp);
    } else {
        lines.clear();
        buildDots(state, inks, options, ppp);
    }
}

void VoiceSurfaceMesh::buildDots(const VoiceSurfaceState& st, const std::vector<VoiceSurfaceColor>& inks,
                                 const VoiceSurfaceDrawing& o, double ppp) {
    VoiceSurfaceLayer::sortDots(st, inks, sorted_);
    const int count = sorted_.start[kDotBuckets];
    dots.resize(std::size_t(count) * 4);
    indices.resize(std::size_t(count) * 6);
    if (count == 0) return;
    const auto ramp = VoiceSurfaceLayer::inkRamp(o.dark);
    const double aa = 1 / ppp;  // one pixel: the width of the antialiased rim
    const double shape = o.squareDots ? kSquareDotHalfSide : 1;

    // A grid of cells at least as wide as two of the largest dots, so a dot's overlapping
    // neighbours lie in the 3 × 3 cells around it.
    double minX = kMeshInfinity, minY = kMeshInfinity, maxX = -kMeshInfinity, maxY = -kMeshInfinity, maxExtent = 0;
    for (const int i : sorted_.order) {
        const auto ui = std::size_t(i);
        minX = std::min(minX, st.px[ui]);
        maxX = std::max(maxX, st.px[ui]);
        minY = std::min(minY, st.py[ui]);
        maxY = std::max(maxY, st.py[ui]);
        maxExtent = std::max(maxExtent, st.pr[ui] * shape);
    }
    const double cell = std::max(2 * maxExtent + aa, 0.5);
    const int columns = static_cast<int>((maxX - minX) / cell) + 1, rows = static_cast<int>((maxY - minY) / cell) + 1;
    // Every cell is emptied again after its bucket, so the grid starts each bucket empty.
    if (cellHead_.size() != std::size_t(columns) * std::size_t(rows))
        cellHead_.assign(std::size_t(columns) * std::size_t(rows), -1);
    cellNext_.resize(std::size_t(count));

    for (int bucket = 0; bucket < kDotBuckets; ++bucket) {
        const int from = sorted_.start[std::size_t(bucket)], to = sorted_.start[std::size_t(bucket) + 1];
        if (from == to) continue;
        const VoiceSurfaceInk ink = VoiceSurfaceLayer::bucketInk(bucket, ramp, inks);
        const std::uint8_t r = meshByte(ink.r), g = meshByte(ink.g), b = meshByte(ink.b), a = meshByte(ink.a);
        for (int k = from; k < to; ++k) {
            const auto i = std::size_t(sorted_.order[std::size_t(k)]);
            const double x = st.px[i], y = st.py[i], extent = st.pr[i] * shape;
            const int gx = static_cast<int>((x - minX) / cell), gy = static_cast<int>((y - minY) / cell);

            // The nearest earlier dots of this bucket that reach into this one's pixels.
            struct Overlap {
                double depth;
                std::size_t point;
            };
            Overlap nearest[kOverlaps];
            int found = 0;
            for (int cy = std::max(gy - 1, 0); cy <= std::min(gy + 1, rows - 1); ++cy)
                for (int cx = std::max(gx - 1, 0); cx <= std::min(gx + 1, columns - 1); ++cx)
                    for (int e = cellHead_[std::size_t(cy * columns + cx)]; e >= 0; e = cellNext_[std::size_t(e)]) {
                        const auto j = std::size_t(sorted_.order[std::size_t(e)]);
                        const double dx = std::abs(st.px[j] - x), dy = std::abs(st.py[j] - y);
                        const double reach = extent + st.pr[j] * shape + aa;
                        const double distance = o.squareDots ? std::max(dx, dy) : meshLength(dx, dy);
                        if (distance >= reach) continue;
                        const Overlap overlap{reach - distance, j};
                        if (found < kOverlaps) {
                            nearest[found++] = overlap;
                        } else {
                            ++droppedOverlaps;
                            auto* least = std::min_element(nearest, nearest + kOverlaps,
                                                           [](auto& l, auto& m) { return l.depth < m.depth; });
                            if (least->depth < overlap.depth) *least = overlap;
                        }
                    }
            const std::size_t home = std::size_t(gy * columns + gx);
            if (cellHead_[home] < 0) touched_.push_back(int(home));
            cellNext_[std::size_t(k)] = cellHead_[home];
            cellHead_[home] = k;

            VoiceDotVertex v{};
            v.cx = float(x);
            v.cy = float(y);
            v.radius = float(st.pr[i]);
            v.square = o.squareDots ? 1 : 0;
            v.r = r;
            v.g = g;
            v.b = b;
            v.a = a;
            for (int n = 0; n < kOverlaps; ++n) {
                const bool used = n < found;
                v.ox[n] = used ? float(st.px[nearest[n].point]) : 0;
                v.oy[n] = used ? float(st.py[nearest[n].point]) : 0;
                v.orad[n] = used ? float(st.pr[nearest[n].point]) : -1;
            }
            const double reach = extent + aa;
            auto* corner = &dots[std::size_t(k) * 4];
            for (int c = 0; c < 4; ++c) {
                corner[c] = v;
                corner[c].x = float(x + (c & 1 ? reach : -reach));
                corner[c].y = float(y + (c & 2 ? reach : -reach));
            }
            const auto base = std::uint32_t(k) * 4;
            auto* index = &indices[std::size_t(k) * 6];
            index[0] = base;
            index[1] = base + 1;
            index[2] = base + 2;
            index[3] = base + 2;
            index[4] = base + 1;
            index[5] = base + 3;
        }
        for (const int c : touched_) cellHead_[std::size_t(c)] = -1;
        touched_.clear();
    }
}

void VoiceSurfaceMesh::buildLines(const VoiceSurfaceState& st, const std::vector<VoiceSurfaceColor>& inks,
                                  const VoiceSurfaceDrawing& o, double ppp) {
    lines.clear();
    rowVertices_.clear();
    rowIndices_.clear();
    slots_.assign(std::size_t(std::max(st.rows, 0)), SlotRange{});
    if (st.n == 0 || st.rows <= 0) return;
    const auto ramp = VoiceSurfaceLayer::inkRamp(o.dark);
    const double aa = 1 / ppp;

    // The highest line of the rows nearer than the one being built, one sample per pixel column:
    // what lies below it, a nearer row erases.
    double minX = kMeshInfinity, maxX = -kMeshInfinity;
    for (int i = 0; i < st.n; ++i) {
        minX = std::min(minX, st.px[std::size_t(i)]);
        maxX = std::max(maxX, st.px[std::size_t(i)]);
    }
    const int samples = static_cast<int>(std::ceil((maxX - minX) * ppp)) + 2;
    envelope_.assign(o.occlusion ? std::size_t(samples) : 0, float(kMeshInfinity));
    auto envelopeAt = [&](double x) {
        const double f = (x - minX) * ppp;
        const int c = static_cast<int>(std::floor(f));
        if (c < 0 || c + 1 >= samples) return kMeshInfinity;
        const double e0 = envelope_[std::size_t(c)], e1 = envelope_[std::size_t(c) + 1];
        if (std::isinf(e0) || std::isinf(e1)) return std::min(e0, e1);
        return e0 + (e1 - e0) * (f - c);
    };

    // Nearest row first, so each row knows the lines in front of it; painted farthest first below.
    for (int slot = st.rows - 1; slot >= 0; --slot) {
        const int i0 = st.rowStart[std::size_t(slot)], i1 = st.rowStart[std::size_t(slot) + 1];
        const int k = i1 - i0;
        auto& range = slots_[std::size_t(slot)];
        range.v0 = range.v1 = rowVertices_.size();
        range.i0 = range.i1 = rowIndices_.size();
        if (k < 2) continue;
        bool visible = false;
        for (int i = i0; i < i1; ++i) visible = visible || st.ps[std::size_t(i)] >= 0.03;

        if (visible) {
            const double half = VoiceSurfaceLayer::rowWidth(st, i0, o.lineWidth) / 2;
            const double reach = half + aa;
            VoiceSurfaceLayer::rowStops(st, i0, i1, ramp, inks, o.dark, stops_);
            const double x0 = st.px[std::size_t(i0)];
            double span = st.px[std::size_t(i1 - 1)] - x0;
            if (span == 0) span = 1;
            auto vertex = [&](double x, double y, double across) {
                const auto c = meshGradientAt(stops_, std::clamp((x - x0) / span, 0.0, 1.0));
                const double above = o.occlusion ? envelopeAt(x) - y : kMeshInfinity;
                rowVertices_.push_back({float(x), float(y), meshByte(c.r), meshByte(c.g), meshByte(c.b), meshByte(c.a),
                                        float(across * ppp), float(half * ppp),
                                        std::isinf(above) ? kMeshUncut : float(above * ppp), 0});
            };
            // A quad from the last four vertices, unless nothing of it can show.
            auto quad = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
                bool lit = false, kept = false;
                for (const auto v : {a, b, c, d}) {
                    lit = lit || rowVertices_[v].a > 0;
                    kept = kept || rowVertices_[v].margin > -0.5f;
                }
                if (!lit || !kept) return;
                for (const auto v : {a, b, c, c, b, d}) rowIndices_.push_back(v);
            };

            if (o.pattern != VoiceLinePattern::rows)
                VoiceSurfaceLayer::forEachColumn(st, slot, o.occlusion, [&](std::size_t A, std::size_t B) {
                    const double dx = st.px[A] - st.px[B], dy = st.py[A] - st.py[B];
                    const double length = meshLength(dx, dy);
                    if (length <= 0) return;
                    const double ux = dx / length, uy = dy / length;
                    const double nx = -uy * reach, ny = ux * reach;
                    // The ends reach half the width past the points, as the painter's round caps do.
                    const double bx = st.px[B] - ux * half, by = st.py[B] - uy * half;
                    const double ax = st.px[A] + ux * half, ay = st.py[A] + uy * half;
                    const auto base = std::uint32_t(rowVertices_.size());
                    vertex(bx + nx, by + ny, reach);
                    vertex(bx - nx, by - ny, -reach);
                    vertex(ax + nx, ay + ny, reach);
                    vertex(ax - nx, ay - ny, -reach);
                    quad(base, base + 1, base + 2, base + 3);
                });

            if (o.pattern != VoiceLinePattern::columns) {
                const auto base = std::uint32_t(rowVertices_.size());
                for (int j = 0; j < k; ++j) {
                    const auto p = std::size_t(i0 + j);
                    // Mitred offsets keep neighbouring quads edge to edge, so a row covers each
                    // pixel once, as one stroked path does.
                    double tx = 0, ty = 0, sx = 0, sy = 0;
                    auto add = [&](std::size_t from, std::size_t to) {
                        const double dx = st.px[to] - st.px[from], dy = st.py[to] - st.py[from];
                        const double length = meshLength(dx, dy);
                        if (length <= 0) return;
                        tx += dx / length;
                        ty += dy / length;
                        sx = dx / length;
                        sy = dy / length;
                    };
                    if (j > 0) add(p - 1, p);
                    if (j < k - 1) add(p, p + 1);
                    double tl = meshLength(tx, ty);
                    if (tl <= 0) {
                        tx = sx;
                        ty = sy;
                        tl = meshLength(tx, ty);
                    }
                    if (tl <= 0) {
                        tx = 1;
                        tl = 1;
                    }
                    tx /= tl;
                    ty /= tl;
                    const double cosine = sx == 0 && sy == 0 ? 1 : tx * sx + ty * sy;
                    const double miter = reach / std::max(cosine, 0.5);
                    const double nx = -ty * miter, ny = tx * miter;
                    vertex(st.px[p] + nx, st.py[p] + ny, reach);
                    vertex(st.px[p] - nx, st.py[p] - ny, -reach);
                }
                for (int j = 0; j + 1 < k; ++j) {
                    const auto v = base + std::uint32_t(2 * j);
                    quad(v, v + 1, v + 2, v + 3);
                }
            }
            range.v1 = rowVertices_.size();
            range.i1 = rowIndices_.size();
        }

        // This row now hides what farther rows draw below its line, whether or not it shows itself.
        if (o.occlusion)
            for (int j = 0; j + 1 < k; ++j) {
                auto pa = std::size_t(i0 + j), pb = pa + 1;
                if (st.px[pb] < st.px[pa]) std::swap(pa, pb);
                const double xa = st.px[pa], xb = st.px[pb], ya = st.py[pa], yb = st.py[pb];
                const int c0 = std::max(static_cast<int>(std::ceil((xa - minX) * ppp)), 0);
                const int c1 = std::min(static_cast<int>(std::floor((xb - minX) * ppp)), samples - 1);
                for (int c = c0; c <= c1; ++c) {
                    const double x = minX + c / ppp;
                    const double y = xb > xa ? ya + (yb - ya) * (x - xa) / (xb - xa) : std::min(ya, yb);
                    auto& e = envelope_[std::size_t(c)];
                    e = std::min(e, float(y));
                }
            }
    }

    lines.reserve(rowVertices_.size());
    indices.reserve(rowIndices_.size());
    for (const auto& range : slots_) {
        const auto shift = std::uint32_t(lines.size()) - std::uint32_t(range.v0);
        lines.insert(lines.end(), rowVertices_.begin() + std::ptrdiff_t(range.v0),
                     rowVertices_.begin() + std::ptrdiff_t(range.v1));
        for (std::size_t n = range.i0; n < range.i1; ++n) indices.push_back(rowIndices_[n] + shift);
    }
}

}  // namespace tessaline::voice
