#include "TessalineVoice/VoiceSurfaceMesh.h"

#include "support/VoiceSurfaceFixture.h"

#include <gtest/gtest.h>

using namespace tessaline::voice;

namespace {
using testsupport::surfaceState;
using MeshPoint = testsupport::SurfacePoint;

// The earlier dots listed with the dot centred at x, as their centres' x.
std::vector<float> listedWith(const VoiceSurfaceMesh& mesh, float x) {
    for (std::size_t k = 0; k < mesh.dots.size(); k += 4) {
        const auto& v = mesh.dots[k];
        if (v.cx != x) continue;
        std::vector<float> out;
        for (int n = 0; n < VoiceSurfaceMesh::kOverlaps; ++n)
            if (v.orad[n] >= 0) out.push_back(v.ox[n]);
        std::sort(out.begin(), out.end());
        return out;
    }
    ADD_FAILURE() << "no dot at " << x;
    return {};
}
}  // namespace

TEST(VoiceSurfaceMeshDots, EachDotListsTheEarlierOverlappingDotsOfItsColour) {
    // Dots of radius 6 every 10 points overlap their neighbours only, across many grid cells; the
    // one at 45 is stronger (another colour) and the one at 300 stands apart.
    std::vector<MeshPoint> row;
    for (double x = 0; x <= 100; x += 10) row.push_back({x, 20, 0.5, 6});
    row.push_back({45, 24, 0.9, 6});
    row.push_back({300, 20, 0.5, 6});
    VoiceSurfaceMesh mesh;
    mesh.build(surfaceState({row}), {}, VoiceSurfaceDrawing{}, 2);
    ASSERT_EQ(mesh.dots.size(), row.size() * 4);
    EXPECT_EQ(listedWith(mesh, 0), std::vector<float>{});
    for (float x = 10; x <= 100; x += 10) EXPECT_EQ(listedWith(mesh, x), std::vector<float>{x - 10}) << x;
    EXPECT_EQ(listedWith(mesh, 45), std::vector<float>{}) << "other colours blend as they are";
    EXPECT_EQ(listedWith(mesh, 300), std::vector<float>{});
    EXPECT_EQ(mesh.droppedOverlaps, 0);

    // Squares reach further along the diagonal than circles of the same area.
    VoiceSurfaceDrawing squares;
    squares.squareDots = true;
    const auto diagonal = surfaceState({{{0, 0, 0.5, 6}, {9, 9, 0.5, 6}}});
    mesh.build(diagonal, {}, squares, 2);
    EXPECT_EQ(listedWith(mesh, 9), std::vector<float>{0});
    mesh.build(diagonal, {}, VoiceSurfaceDrawing{}, 2);
    EXPECT_EQ(listedWith(mesh, 9), std::vector<float>{}) << "12.7 points apart: round dots of radius 6 miss";
}

TEST(VoiceSurfaceMeshDots, ACrowdKeepsTheNearestFour) {
    std::vector<MeshPoint> crowd;
    for (double x : {0.0, 1.0, 2.0, 3.0, 7.0, 4.0}) crowd.push_back({x, 10, 0.5, 5});
    VoiceSurfaceMesh mesh;
    mesh.build(surfaceState({crowd}), {}, VoiceSurfaceDrawing{}, 2);
    EXPECT_EQ(listedWith(mesh, 4), (std::vector<float>{1, 2, 3, 7}));
    EXPECT_GT(mesh.droppedOverlaps, 0);
}

TEST(VoiceSurfaceMeshLines, NearerRowsCutTheRowsBehindThem) {
    // A far flat row at y 30 and a near one that rises to y 10 between x 60 and 120.
    std::vector<MeshPoint> far, hill;
    for (double x = 0; x <= 180; x += 5) {
        far.push_back({x, 30, 0.5, 1});
        hill.push_back({x, x >= 60 && x <= 120 ? 10.0 : 40.0, 0.9, 1});
    }
    const auto state = surfaceState({far, hill});
    VoiceSurfaceDrawing o;
    o.lines = true;
    VoiceSurfaceMesh mesh;
    mesh.build(state, {}, o, 2);
    ASSERT_FALSE(mesh.indices.empty());
    auto marginAt = [&](float x, float y) {
        for (const auto& v : mesh.lines)
            if (std::abs(v.x - x) < 1 && std::abs(v.y - y) < 1.5f) return v.margin;
        ADD_FAILURE() << "no vertex near " << x << ", " << y;
        return 0.0f;
    };
    EXPECT_LT(marginAt(90, 30), -30) << "20 points (40 pixels) below the hill";
    EXPECT_GT(marginAt(20, 30), 15) << "10 points above the near row beside the hill";
    EXPECT_GT(marginAt(90, 10), 1000) << "nothing is nearer than the front row";
    EXPECT_LT(mesh.indices.front(), mesh.indices.back()) << "the far row is painted first";

    o.occlusion = false;
    mesh.build(state, {}, o, 2);
    EXPECT_GT(marginAt(90, 30), 1000) << "seen through, nothing is cut";
}
