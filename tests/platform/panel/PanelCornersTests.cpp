#include "platform/panel/CornerKeeper.h"
#include "platform/panel/PanelCorners.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <memory>

using platform::CornerKeeper;
using platform::PanelCorners;

namespace {

// Whether the centre of pixel (x, y) lies in the rounded box: within `r` of the nearest point of the
// box shrunk by `r` on every side.
bool centreInside(const QRect& box, double r, int x, int y) {
    const double cx = x + 0.5 - box.left(), cy = y + 0.5 - box.top();
    if (cx < 0 || cy < 0 || cx > box.width() || cy > box.height()) return false;
    const double nx = std::clamp(cx, r, box.width() - r), ny = std::clamp(cy, r, box.height() - r);
    return std::hypot(cx - nx, cy - ny) <= r;
}

struct PlateCase {
    const char* name;
    QSize window;
    PanelCorners corners;
    double dpr;
    QRect box;      // the plate's bounds in device pixels
    double radius;  // the corners' radius in device pixels
};

TEST(PanelCornersPlate, HoldsExactlyThePixelsWhoseCentreIsInsideTheRoundedBox) {
    const PlateCase cases[] = {
        {"compact indicator", {180, 48}, PanelCorners::rounded(16), 1, {0, 0, 180, 48}, 16},
        {"notice capsule inside its margin", {380, 64}, PanelCorners::capsule({8, 8, 8, 8}), 1, {8, 8, 364, 48}, 24},
        {"card with shadow margins", {504, 128}, PanelCorners::rounded(14, {32, 26, 32, 38}), 1, {32, 26, 440, 64}, 14},
        {"overlay", {580, 400}, PanelCorners::rounded(26), 1, {0, 0, 580, 400}, 26},
        {"odd-sized capsule", {31, 17}, PanelCorners::capsule(), 1, {0, 0, 31, 17}, 8.5},
        {"radius beyond half the side", {40, 20}, PanelCorners::rounded(50), 1, {0, 0, 40, 20}, 10},
        {"square corners", {30, 10}, PanelCorners::rounded(0), 1, {0, 0, 30, 10}, 0},
        {"doubled pixels", {90, 24}, PanelCorners::rounded(8, {2, 0, 2, 0}), 2, {4, 0, 172, 48}, 16},
        {"fractional scale", {100, 40}, PanelCorners::rounded(10), 1.5, {0, 0, 150, 60}, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRegion plate = c.corners.plate(c.window, c.dpr);
        EXPECT_EQ(plate.boundingRect(), c.box);
        const QSize device(std::lround(c.window.width() * c.dpr), std::lround(c.window.height() * c.dpr));
        int wrong = 0;
        for (int y = 0; y < device.height(); ++y)
            for (int x = 0; x < device.width(); ++x)
                if (plate.contains(QPoint(x, y)) != centreInside(c.box, c.radius, x, y)) ++wrong;
        EXPECT_EQ(wrong, 0);
        // The corners are cut at all (a square plate would show the black corners again).
        if (c.radius >= 2) {
            EXPECT_FALSE(plate.contains(c.box.topLeft()));
        }
    }
}

TEST(PanelCornersPlate, InsetsThatLeaveNothingGiveNoPlate) {
    EXPECT_TRUE(PanelCorners::rounded(8, {10, 0, 10, 0}).plate({20, 40}).isEmpty());
    EXPECT_TRUE(PanelCorners::capsule({0, 30, 0, 30}).plate({100, 50}).isEmpty());
    EXPECT_TRUE(PanelCorners::rounded(8).plate({0, 0}).isEmpty());
}

// The window system as the keeper sees it: whether a compositor runs, and the shapes it was given.
class FakeShapes final : public platform::WindowShapes {
public:
    bool compositorRunning() override { return compositor; }
    void setBoundingShape(QWindow&, const std::optional<QRegion>& shape) override { shapes.push_back(shape); }
    bool compositor = false;
    std::vector<std::optional<QRegion>> shapes;
};

struct CornerKeeperTest : ::testing::Test {
    FakeShapes shapes;
    std::unique_ptr<CornerKeeper> keeper = std::make_unique<CornerKeeper>(shapes);
    std::unique_ptr<QWindow> window = std::make_unique<QWindow>();

    void SetUp() override { window->resize(180, 48); }
    bool lastIsPlate(QSize size, const PanelCorners& corners = PanelCorners::rounded(16)) {
        return !shapes.shapes.empty() && shapes.shapes.back() == corners.plate(size);
    }
    void resizeTo(QSize size, const PanelCorners& corners = PanelCorners::rounded(16)) {
        window->resize(size);
        ASSERT_TRUE(testsupport::spinUntil([&] { return lastIsPlate(size, corners); }, std::chrono::seconds(10)));
    }
};

TEST_F(CornerKeeperTest, WithoutACompositorTheWindowFollowsItsPlateThroughShowsResizesAndCompositors) {
    keeper->follow(*window, [] { return PanelCorners::rounded(16); });
    EXPECT_TRUE(shapes.shapes.empty()) << "nothing to shape before the window is shown";
    window->show();
    ASSERT_TRUE(lastIsPlate({180, 48})) << "shaped as it is shown";
    resizeTo({360, 92});

    shapes.compositor = true;
    keeper->recheckCompositor();
    ASSERT_FALSE(shapes.shapes.empty());
    EXPECT_EQ(shapes.shapes.back(), std::nullopt) << "whole again under a compositor";
    const auto given = shapes.shapes.size();
    keeper->recheckCompositor();
    EXPECT_EQ(shapes.shapes.size(), given) << "no change, no new shape";

    shapes.compositor = false;
    keeper->recheckCompositor();
    EXPECT_TRUE(lastIsPlate({360, 92})) << "cut again when the compositor stops";
}

TEST_F(CornerKeeperTest, UnderACompositorTheWindowIsNeverTouched) {
    shapes.compositor = true;
    keeper->follow(*window, [] { return PanelCorners::rounded(16); });
    window->show();
    window->resize(200, 60);
    testsupport::spinUntil([] { return false; }, std::chrono::milliseconds(100));
    window->hide();
    window->show();
    EXPECT_TRUE(shapes.shapes.empty());
}

TEST_F(CornerKeeperTest, TheCompositorIsAskedAgainAtEachShow) {
    keeper->follow(*window, [] { return PanelCorners::rounded(16); });
    window->show();
    ASSERT_TRUE(lastIsPlate({180, 48}));
    window->hide();
    shapes.compositor = true;  // started while no event told the keeper
    window->show();
    EXPECT_EQ(shapes.shapes.back(), std::nullopt);
}

TEST_F(CornerKeeperTest, ThePlateIsAskedForAtEachChangeAndCanBeReplaced) {
    // The indicator's plate depends on what it shows.
    bool notice = false;
    keeper->follow(*window, [&] { return notice ? PanelCorners::capsule({8, 8, 8, 8}) : PanelCorners::rounded(16); });
    window->show();
    notice = true;
    resizeTo({380, 64}, PanelCorners::capsule({8, 8, 8, 8}));

    keeper->follow(*window, [] { return PanelCorners::rounded(26); });
    EXPECT_TRUE(lastIsPlate({380, 64}, PanelCorners::rounded(26))) << "a visible window takes its new plate at once";
}

TEST_F(CornerKeeperTest, EitherMayGoFirst) {
    keeper->follow(*window, [] { return PanelCorners::rounded(16); });
    window->show();
    window.reset();
    shapes.compositor = true;
    const auto before = shapes.shapes.size();
    keeper->recheckCompositor();
    EXPECT_EQ(shapes.shapes.size(), before) << "the gone window is forgotten";
    shapes.compositor = false;

    window = std::make_unique<QWindow>();
    window->resize(180, 48);
    keeper->follow(*window, [] { return PanelCorners::rounded(16); });
    keeper.reset();
    const auto given = shapes.shapes.size();
    window->show();
    window->resize(100, 40);
    testsupport::spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(shapes.shapes.size(), given);
}

}  // namespace
