#include "Corvella/indicator/DemoWaveform.h"
#include "Corvella/indicator/IndicatorPanelGeometry.h"
#include "Corvella/indicator/IndicatorPlacement.h"
#include "Corvella/indicator/IndicatorSurface.h"
#include "Corvella/indicator/NotchShape.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace corvella;
namespace G = IndicatorPanelGeometry;
using P = IndicatorPlacement;

namespace {

// A 1440 x 900 screen with a 25-point bar at the top, and a second one to its right.
const IndicatorScreen kLeft{QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875), 0, {}, {}};
const IndicatorScreen kRight{QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1080), 0, {}, {}};
// A built-in display with a camera housing between two 600-point areas.
const IndicatorScreen kNotched{QRectF(0, 0, 1512, 982), QRectF(0, 38, 1512, 944), 38, 600.0, 600.0};

TEST(IndicatorPlacement, ResolvesPerDisplayKind) {
    struct Case {
        std::optional<QString> builtIn, external;
        P onBuiltIn, onExternal;
    };
    const std::nullopt_t none = std::nullopt;
    const Case cases[] = {
        {none, none, P::caret, P::caret},
        {"notch", none, P::notch, P::top},
        {"bottom", "notch", P::bottom, P::top},
        {"sideways", none, P::caret, P::caret},
        {"top", "", P::top, P::top},
        {"top", "bottom", P::top, P::bottom},
        {"caret", "nonsense", P::caret, P::caret},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolvePlacement(c.builtIn, c.external, true), c.onBuiltIn) << c.builtIn.value_or("-").toStdString();
        EXPECT_EQ(resolvePlacement(c.builtIn, c.external, false), c.onExternal)
            << c.builtIn.value_or("-").toStdString() << " / " << c.external.value_or("-").toStdString();
    }
    EXPECT_EQ(placementOptions(DisplayKind::builtIn).size(), 4);
    EXPECT_FALSE(placementOptions(DisplayKind::external).contains(P::notch));
    EXPECT_EQ(displayKindsPresent({}), QList<DisplayKind>{DisplayKind::builtIn});
    EXPECT_EQ(displayKindsPresent({false, false}), QList<DisplayKind>{DisplayKind::external});
    EXPECT_EQ(displayKindsPresent({false, true}), (QList<DisplayKind>{DisplayKind::builtIn, DisplayKind::external}));
    EXPECT_TRUE(isBuiltInConnector("eDP-1"));
    EXPECT_FALSE(isBuiltInConnector("HDMI-1"));
    EXPECT_FALSE(isBuiltInConnector("screen"));
}

TEST(IndicatorPanelGeometry, LayoutSizes) {
    EXPECT_EQ(G::layoutSize(PanelLayout::compact, kLeft, P::caret, 0), QSizeF(180, 48));
    EXPECT_EQ(G::layoutSize(PanelLayout::preview, kLeft, P::caret, 0), QSizeF(360, 92));
    EXPECT_EQ(G::layoutSize(PanelLayout::notice, kLeft, P::caret, 0), QSizeF(380, 64));
    EXPECT_EQ(G::layoutSize(PanelLayout::learned, kLeft, P::caret, 321), QSizeF(321, 48));
    // The notch placement without a housing keeps the fixed sizes.
    EXPECT_EQ(G::layoutSize(PanelLayout::compact, kLeft, P::notch, 0), QSizeF(180, 48));
    // With one: the housing plus both wings; a notice keeps its own size.
    const QSizeF housing = NotchShape::housingSize(kNotched);
    EXPECT_NEAR(housing.width(), 312 * 1.07, 1e-9);
    EXPECT_EQ(housing.height(), 38);
    const double wide = housing.width() + 2 * (0.25 * 38 + 6 + 42 + 5);
    EXPECT_EQ(G::layoutSize(PanelLayout::compact, kNotched, P::notch, 0), QSizeF(wide, 38));
    EXPECT_EQ(G::layoutSize(PanelLayout::preview, kNotched, P::notch, 0), QSizeF(wide, 76));
    EXPECT_EQ(G::layoutSize(PanelLayout::notice, kNotched, P::notch, 0), QSizeF(380, 64));
}

TEST(IndicatorPanelGeometry, FramesPerPlacement) {
    struct Case {
        const char* name;
        PanelLayout layout;
        std::optional<QRectF> caret;
        IndicatorScreen screen;
        P placement;
        QRectF expected;
    };
    const Case cases[] = {
        // 12 points below the caret, centred on it.
        {"caret", PanelLayout::compact, QRectF(500, 300, 2, 18), kLeft, P::caret, QRectF(411, 330, 180, 48)},
        // No caret: as bottom.
        {"caret without caret", PanelLayout::compact, std::nullopt, kLeft, P::caret, QRectF(630, 844, 180, 48)},
        {"bottom", PanelLayout::compact, std::nullopt, kLeft, P::bottom, QRectF(630, 844, 180, 48)},
        // Top: 8 points inside the work area, under the bar at the top of the screen.
        {"top", PanelLayout::compact, std::nullopt, kLeft, P::top, QRectF(630, 33, 180, 48)},
        {"notch without housing", PanelLayout::compact, std::nullopt, kLeft, P::notch, QRectF(630, 33, 180, 48)},
        {"top on the right screen", PanelLayout::preview, std::nullopt, kRight, P::top, QRectF(2220, 8, 360, 92)},
        // Caret near the bottom: clamped inside the visible frame even if it covers the caret.
        {"caret near bottom", PanelLayout::compact, QRectF(700, 880, 2, 18), kLeft, P::caret,
         QRectF(611, 844, 180, 48)},
        // Caret at the left edge: x clamped 8 inside.
        {"caret at left edge", PanelLayout::preview, QRectF(3, 100, 2, 18), kLeft, P::caret, QRectF(8, 130, 360, 92)},
        // A stale caret on no screen: still centred on its x, then clamped into the screen.
        {"stale caret", PanelLayout::compact, QRectF(5000, -400, 2, 18), kRight, P::caret,
         QRectF(1920 + 1440 - 180 - 8, 8, 180, 48)},
        // The notch: flush with the top, centred; a notice there goes to the top placement.
        {"notch", PanelLayout::compact, std::nullopt, kNotched, P::notch,
         QRectF(756 - (333.84 + 2 * 62.5) / 2, 0, 333.84 + 2 * 62.5, 38)},
        {"notice in the notch", PanelLayout::notice, std::nullopt, kNotched, P::notch, QRectF(566, 46, 380, 64)},
    };
    for (const auto& c : cases) {
        const QRectF frame = G::frame(c.layout, c.caret, c.screen, c.placement, 0);
        EXPECT_NEAR(frame.x(), c.expected.x(), 1e-6) << c.name;
        EXPECT_NEAR(frame.y(), c.expected.y(), 1e-6) << c.name;
        EXPECT_NEAR(frame.width(), c.expected.width(), 1e-6) << c.name;
        EXPECT_NEAR(frame.height(), c.expected.height(), 1e-6) << c.name;
    }
}

TEST(IndicatorPanelGeometry, TargetScreenAndCaretFollowing) {
    const QList<QRectF> frames{kLeft.frame, kRight.frame};
    EXPECT_EQ(G::targetScreen(QRectF(1500, 10, 2, 18), frames, 0, 0), 1);
    EXPECT_EQ(G::targetScreen(QRectF(1500, 10, 0, 18), frames, 0, 0), 1) << "a zero-width caret counts";
    EXPECT_EQ(G::targetScreen(QRectF(9000, 10, 2, 18), frames, 1, 0), 1) << "stale caret: the active screen";
    EXPECT_EQ(G::targetScreen(std::nullopt, frames, -1, 0), 0) << "else the panel's own screen";
    EXPECT_EQ(G::targetScreen(std::nullopt, {}, -1, -1), -1);

    const QRectF a(100, 100, 2, 18), b(103, 97, 2, 18), c(105, 100, 2, 18);
    EXPECT_FALSE(G::shouldFollow(a, b, true));
    EXPECT_TRUE(G::shouldFollow(a, b, false)) << "another screen: always";
    EXPECT_TRUE(G::shouldFollow(a, c, true));
    EXPECT_FALSE(G::shouldFollow(std::nullopt, std::nullopt, true));
    EXPECT_TRUE(G::shouldFollow(a, std::nullopt, true));
}

TEST(IndicatorPanelGeometry, LearnedCardWidth) {
    // Fixed metrics: "original" 40, "corrected" 55, "Undo" 27.3.
    EXPECT_EQ(G::learnedUndoWidth(27.3), 48);
    EXPECT_EQ(G::learnedCardWidth(40, 55, 27.3, 1440, false), std::ceil(40 + 48 + 4 + 10 + 4 + 55 + 8 + 48 + 16.0));
    EXPECT_EQ(G::learnedCardWidth(40, 55, 27.3, 1440, true), 233 + 26);
    EXPECT_EQ(G::learnedCardWidth(40.2, 55, 27.3, std::nullopt, false), 234);
    // Wider than the screen: the visible width minus 48.
    EXPECT_EQ(G::learnedCardWidth(2000, 2000, 27.3, 1440, false), 1392);
}

TEST(NotchShape, PathPointsAndHousing) {
    const NotchShape shape{20, std::nullopt};
    const QPainterPath path = shape.path(QRectF(0, 0, 200, 64));  // top radius: 64 / 4 = 16
    // Each quadratic corner becomes one cubic (three elements): check the ends of every segment.
    ASSERT_EQ(path.elementCount(), 17);
    auto point = [&](int i) { return QPointF(path.elementAt(i).x, path.elementAt(i).y); };
    EXPECT_EQ(point(0), QPointF(0, 0));
    EXPECT_EQ(point(3), QPointF(16, 16));  // the left flare ends on the side
    EXPECT_EQ(point(1).y(), 0) << "the flare leaves the top edge flat";
    EXPECT_EQ(point(4), QPointF(16, 44));  // down to the bottom corner
    EXPECT_EQ(point(7), QPointF(36, 64));
    EXPECT_EQ(point(8), QPointF(164, 64));
    EXPECT_EQ(point(11), QPointF(184, 44));
    EXPECT_EQ(point(12), QPointF(184, 16));
    EXPECT_EQ(point(15), QPointF(200, 0));
    EXPECT_EQ(point(16), QPointF(0, 0)) << "closed along the top edge";

    const NotchShape explicitTop{12, 10.0};
    const QPainterPath explicitPath = explicitTop.path(QRectF(0, 0, 200, 64));
    EXPECT_EQ(QPointF(explicitPath.elementAt(3).x, explicitPath.elementAt(3).y), QPointF(10, 10));

    EXPECT_EQ(NotchShape::housingSize(std::nullopt), QSizeF(190, 32));
    EXPECT_EQ(NotchShape::housingSize(kLeft), QSizeF(190, 32));
    IndicatorScreen noGap = kNotched;
    noGap.auxiliaryTopLeftWidth = 800;
    noGap.auxiliaryTopRightWidth = 712;
    EXPECT_EQ(NotchShape::housingSize(noGap), QSizeF(190, 32));
    IndicatorScreen noAreas = kNotched;
    noAreas.auxiliaryTopRightWidth.reset();
    EXPECT_EQ(NotchShape::housingSize(noAreas), QSizeF(190, 32));

    // Scaled by the tile's width over the width of a full-size notch indicator (190 + 2 x 61 = 312).
    const QSizeF scaled = NotchShape::housingSize(std::nullopt, 156);
    EXPECT_NEAR(scaled.width(), 95, 1e-9);
    EXPECT_NEAR(scaled.height(), 16, 1e-9);
}

TEST(IndicatorSurface, ScrimAndBlackFill) {
    EXPECT_EQ(IndicatorSurface::scrimOpacity(-1, true), 0.55);
    EXPECT_EQ(IndicatorSurface::scrimOpacity(-1, false), 0.72);
    EXPECT_EQ(IndicatorSurface::scrimOpacity(0, false), 0);
    const auto [flatTop, flatBottom] = IndicatorSurface::blackFill(true);
    EXPECT_EQ(flatTop, QColor(Qt::black));
    EXPECT_EQ(flatBottom, QColor(Qt::black));
    const auto [top, bottom] = IndicatorSurface::blackFill(false);
    EXPECT_GT(top.lightnessF(), bottom.lightnessF());
}

TEST(DemoWaveform, BarHeights) {
    for (int i = 0; i < 40; ++i) {
        for (double t = 0; t < 20; t += 0.013) {
            const double h = DemoWaveform::barHeight(i, true, t);
            EXPECT_GE(h, 3);
            EXPECT_LE(h, 18);
            EXPECT_EQ(DemoWaveform::barHeight(i, false, t), 3);
        }
    }
    EXPECT_EQ(DemoWaveform::barHeight(0, true, 0), 3);
    EXPECT_NE(DemoWaveform::barHeight(0, true, 1), DemoWaveform::barHeight(1, true, 1));
}

}  // namespace
