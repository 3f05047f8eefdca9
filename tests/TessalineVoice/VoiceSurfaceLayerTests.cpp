#include "TessalineVoice/VoiceBeamBox.h"
#include "TessalineVoice/VoiceSurfaceLayer.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

using namespace tessaline::voice;

namespace {
const QSizeF kSize(180, 48);

// Rows given back to front as lists of (x, y) with one strength for every point.
VoiceSurfaceState handMade(const std::vector<std::vector<QPointF>>& rows, double strength = 1) {
    VoiceSurfaceState s;
    s.rows = int(rows.size());
    s.persp = 0;
    for (const auto& row : rows) {
        s.rowStart.push_back(s.n);
        s.rowFirst.push_back(0);
        for (const auto& p : row) {
            s.px.push_back(p.x());
            s.py.push_back(p.y());
            s.gx.push_back(p.x());
            s.gz.push_back(0);
            s.ps.push_back(strength);
            s.pr.push_back(4);
            s.pl.push_back(0);
            s.lobeOf.push_back(-1);
            ++s.n;
        }
    }
    s.rowStart.push_back(s.n);
    return s;
}

std::vector<QPointF> flatRow(double y, double step = 10) {
    std::vector<QPointF> row;
    for (double x = 10; x <= 170; x += step) row.emplace_back(x, y);
    return row;
}

QImage paint(const VoiceSurfaceState& state, const VoiceSurfaceDrawing& o) {
    QImage image(180, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    VoiceSurfaceLayer::render(p, state, {}, o);
    return image;
}

int alphaAt(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y));
}

struct Beam {
    VoiceBeamInputs inputs;
    VoiceSurfaceBox box;
    VoiceResolved look = resolveLook(inputs, VoiceGeometry::defaults(), ResolvedVoiceTheme::dark);
    VoiceDriverConfig config = driverConfig(inputs, VoiceGeometry::defaults(), ResolvedVoiceTheme::dark, false);
    void at(double date, std::optional<double> frozen = std::nullopt, bool paused = false) {
        VoiceSurfaceLayer::advance(box, look, VoiceFrame::initial(), config, VoiceReading{0.5, std::nullopt}, date,
                                   kSize, VoiceBeamLook::dots, VoiceSurfaceStyle{}, paused, frozen);
    }
};
}  // namespace

TEST(VoiceSurfaceInks, RampEndsAndStrengthSteps) {
    const auto light = VoiceSurfaceLayer::inkRamp(false), dark = VoiceSurfaceLayer::inkRamp(true);
    EXPECT_DOUBLE_EQ(light.back().r, 18.0 / 255) << "strong points are dark on a light theme";
    EXPECT_DOUBLE_EQ(light.front().r, 114.0 / 255);
    EXPECT_NEAR(light.front().a, 0.12, 0.005);
    EXPECT_DOUBLE_EQ(dark.back().r, 253.0 / 255);
    EXPECT_DOUBLE_EQ(dark.front().g, 189.0 / 255);
    EXPECT_NEAR(dark.back().a, 0.08 + 0.92 * std::pow(0.03 + 0.97 * 19.5 / 20, 1.05), 1e-12);

    struct Case {
        double strength;
        int step;
    };
    for (const auto& c : {Case{-1, -1}, Case{0.0299, -1}, Case{std::nan(""), -1}, Case{0.03, 0}, Case{0.5, 9},
                          Case{0.99999, 19}, Case{1, 19}, Case{3, 19}})
        EXPECT_EQ(VoiceSurfaceLayer::strengthStep(c.strength), c.step) << c.strength;

    const auto identity = std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(VoiceSurfaceLayer::applyColorMatrix(VoiceRGB{255, 51, 0}, identity), (VoiceSurfaceColor{1, 0.2, 0}));
    const auto doubled = std::array<float, 9>{2, 0, 0, 0, 2, 0, 0, 0, 2};
    EXPECT_EQ(VoiceSurfaceLayer::applyColorMatrix(VoiceRGB{200, 51, 0}, doubled).r, 1) << "clamped";
}

TEST(VoiceSurfaceLayerStepping, LiveAndFrozenTime) {
    Beam live;
    live.at(100);
    EXPECT_NEAR(live.box.drive.t, 1.0 / 60, 1e-12) << "the first frame advances 1/60 s";
    live.at(100);
    EXPECT_NEAR(live.box.drive.t, 1.0 / 60, 1e-12) << "the same date advances once";
    live.at(101);
    EXPECT_NEAR(live.box.drive.t, 1.0 / 60 + 0.05, 1e-12) << "a one-second gap advances 0.05 s";
    live.at(102, std::nullopt, true);
    EXPECT_NEAR(live.box.drive.t, 1.0 / 60 + 0.05, 1e-12) << "paused: nothing moves";

    struct Case {
        double frozen, time;
    };
    for (const auto& c : {Case{1, 1}, Case{10, 10}, Case{25, 10}}) {
        Beam b;
        b.at(0, c.frozen);
        EXPECT_NEAR(b.box.drive.t, c.time, 1e-9) << c.frozen;
        const auto heights = b.box.state.h;
        b.at(5, c.frozen);
        EXPECT_EQ(b.box.state.h, heights) << "the same frozen time draws without stepping";
        EXPECT_FALSE(b.box.lastDate) << "the live date is left alone";
    }
    Beam reset;
    reset.at(0, 2.0);
    reset.at(0, -1.0);
    EXPECT_EQ(reset.box.state.n, 0) << "a negative time resets the surface and draws it empty";
    EXPECT_EQ(reset.box.drive.t, 0);
}

TEST(VoiceSurfaceDrawingTest, SquareDotsHaveTheRoundDotsArea) {
    VoiceSurfaceDrawing o;
    o.squareDots = true;
    auto state = handMade({{QPointF(90, 24)}});
    state.pr[0] = 10;
    const QImage image = paint(state, o);
    // Half side 8.86: inside at 8 points from the centre, outside at 10.
    EXPECT_GT(alphaAt(image, 90 + 8, 24 + 8), 0);
    EXPECT_EQ(alphaAt(image, 90 + 10, 24), 0);
    o.squareDots = false;
    const QImage round = paint(state, o);
    EXPECT_EQ(alphaAt(round, 90 + 8, 24 + 8), 0) << "a round dot leaves the corner empty";
    EXPECT_GT(alphaAt(round, 90 + 9, 24), 0);
}

TEST(VoiceSurfaceDrawingTest, NearerRowsHideFartherOnesUnlessSeenThrough) {
    // A far flat row at y 30, and a near row whose middle rises to y 10 over it.
    std::vector<QPointF> hill;
    for (double x = 10; x <= 170; x += 10) hill.emplace_back(x, x >= 60 && x <= 120 ? 10.0 : 40.0);
    const auto state = handMade({flatRow(30), hill});
    VoiceSurfaceDrawing o;
    o.lines = true;
    o.lineWidth = 2;
    const QImage hidden = paint(state, o);
    EXPECT_EQ(alphaAt(hidden, 90, 30), 0) << "the far row under the hill is erased";
    EXPECT_GT(alphaAt(hidden, 30, 30), 0) << "beside the hill it stays";
    o.occlusion = false;
    EXPECT_GT(alphaAt(paint(state, o), 90, 30), 0) << "seen through, every row is whole";
}

TEST(VoiceSurfaceDrawingTest, ColumnsJoinRowsWithoutDrawingThem) {
    auto state = handMade({flatRow(10), flatRow(30), flatRow(45)});
    state.colEvery = 4;
    VoiceSurfaceDrawing o;
    o.lines = true;
    o.lineWidth = 2;
    o.occlusion = false;
    o.pattern = VoiceLinePattern::columns;
    const QImage columns = paint(state, o);
    EXPECT_EQ(alphaAt(columns, 15, 30), 0) << "no row lines";
    EXPECT_GT(alphaAt(columns, 10, 20), 0) << "column 0 joins the rows";
    EXPECT_EQ(alphaAt(columns, 20, 20), 0) << "only every fourth point is a column";
    EXPECT_GT(alphaAt(columns, 50, 20), 0);
    EXPECT_EQ(alphaAt(columns, 10, 5), 0) << "the farthest row gets no segments of its own";
    o.pattern = VoiceLinePattern::grid;
    const QImage grid = paint(state, o);
    EXPECT_GT(alphaAt(grid, 15, 30), 0);
    EXPECT_GT(alphaAt(grid, 10, 20), 0);
}
