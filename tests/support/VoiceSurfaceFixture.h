#pragma once

#include "TessalineVoice/VoiceSurface.h"

#include <vector>

namespace testsupport {

struct SurfacePoint {
    double x, y, strength, radius = 4;
};

// A surface of hand-placed, already projected points: rows given back to front, all at depth 0
// without perspective, so every row's stroke width factor is 1.2.
inline tessaline::voice::VoiceSurfaceState surfaceState(const std::vector<std::vector<SurfacePoint>>& rows) {
    tessaline::voice::VoiceSurfaceState s;
    s.rows = int(rows.size());
    for (const auto& row : rows) {
        s.rowStart.push_back(s.n);
        s.rowFirst.push_back(0);
        for (const auto& p : row) {
            s.px.push_back(p.x);
            s.py.push_back(p.y);
            s.gx.push_back(p.x);
            s.gz.push_back(0);
            s.ps.push_back(p.strength);
            s.pr.push_back(p.radius);
            s.pl.push_back(0);
            s.lobeOf.push_back(-1);
            ++s.n;
        }
    }
    s.rowStart.push_back(s.n);
    return s;
}

}  // namespace testsupport
