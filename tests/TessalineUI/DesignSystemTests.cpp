#include "TessalineUI/Animation.h"
#include "TessalineUI/DesignColors.h"
#include "TessalineUI/MarkHalftone.h"
#include "TessalineUI/MarkWalk.h"
#include "TessalineUI/Symbols.h"
#include "TessalineUI/Typography.h"
#include "TessalineUI/WorkerImageResponse.h"
#include "platform/desktop/DesktopSettings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>

#include <atomic>

using namespace tessaline;
using platform::DesktopSettings;

namespace {

struct WithDesktop : ::testing::Test {
    platform::FakeDesktopSettings desktop;
    void SetUp() override { DesktopSettings::setSharedForTesting(&desktop); }
    void TearDown() override {
        ReducedMotion::setOverride(std::nullopt);
        DesktopSettings::setSharedForTesting(nullptr);
    }
};

using MotionTest = WithDesktop;
using ColorsTest = WithDesktop;

TEST_F(MotionTest, ReducedMotionMakesEverySpringInstantAndFollowsChangesAtOnce) {
    const auto presets = {&Animation::snappyTracking,   &Animation::buttonPress,   &Animation::gentleSpring,
                          &Animation::entrance,         &Animation::gestureSettle, &Animation::onboardingSlide,
                          &Animation::permissionReveal, &Animation::celebration};
    for (auto preset : presets) EXPECT_GT(preset().duration, 0);
    EXPECT_GT(Animation::fluid(0.3, 0.7).duration, 0);

    desktop.set(true, DesktopSettings::ColorScheme::noPreference, false);
    for (auto preset : presets) {
        EXPECT_TRUE(preset().isInstant());
        EXPECT_EQ(preset().easing.type(), QEasingCurve::Linear);
    }
    EXPECT_TRUE(Animation::fluid(0.3, 0.7).isInstant());

    // The application's own choice wins over the desktop's, both ways.
    ReducedMotion::setOverride(false);
    EXPECT_FALSE(Animation::gentleSpring().isInstant());
    desktop.set(false, DesktopSettings::ColorScheme::noPreference, false);
    ReducedMotion::setOverride(true);
    EXPECT_TRUE(Animation::gentleSpring().isInstant());
}

TEST_F(MotionTest, AliasesAndSpringShapes) {
    EXPECT_EQ(Animation::exit(), Animation::buttonPress());
    EXPECT_EQ(Animation::contentSettle(), Animation::gentleSpring());
    EXPECT_EQ(Animation::settingsToggle(), Animation::gentleSpring());
    EXPECT_EQ(Animation::clipIn(), Animation::gentleSpring());
    EXPECT_EQ(Animation::gentleSpring().response, 0.4);
    // A critically damped spring does not overshoot; a bouncy one does, more with less damping.
    EXPECT_EQ(Animation::gentleSpring().easing.type(), QEasingCurve::OutCubic);
    const auto bouncy = Animation::celebration().easing, firm = Animation::snappyTracking().easing;
    ASSERT_EQ(bouncy.type(), QEasingCurve::OutBack);
    EXPECT_GT(bouncy.overshoot(), firm.overshoot());
    // Slower responses take longer.
    EXPECT_GT(Animation::entrance().duration, Animation::snappyTracking().duration);
    // Nonsense input gives no animation rather than a hang or a crash.
    EXPECT_EQ(Animation::fluid(0, 1).duration, 0);
    EXPECT_EQ(Animation::fluid(std::nan(""), 1).duration, 0);
}

TEST_F(MotionTest, TheQmlFacingObjectAnnouncesDesktopChanges) {
    Animation motion;
    QSignalSpy spy(&motion, &Animation::motionChanged);
    desktop.set(true, DesktopSettings::ColorScheme::noPreference, false);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(motion.prefersReducedMotion());
}

TEST(Typography, ScalesAndLineHeights) {
    struct Case {
        TypeStyle style;
        int size, weight, lineHeight;
    };
    const Case cases[] = {{Typography::title(), 14, QFont::DemiBold, 17},
                          {Typography::secondary(), 12, QFont::Normal, 14},
                          {Typography::label(), 12, QFont::Medium, 14},
                          {Typography::time(), 10, QFont::Medium, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.style.size, c.size);
        EXPECT_EQ(c.style.weight, c.weight);
        EXPECT_EQ(c.style.lineHeight, c.lineHeight);
    }
    EXPECT_EQ(lineHeightFor(12.5), 15);   // 15.0
    EXPECT_EQ(lineHeightFor(11.25), 14);  // 13.5: halves go away from zero
    const TypeStyle rounded = Typography::rounded(Typography::title());
    EXPECT_EQ(rounded.weight, QFont::Medium);
    EXPECT_EQ(rounded.size, 14);
    EXPECT_TRUE(rounded.rounded);
    EXPECT_EQ(Typography::displayTitle().size, 32);
    EXPECT_EQ(Typography::caption().size, 11);
    for (double v : {0.0, -3.5, 12.0}) EXPECT_EQ(Typography::scaled(v), v);
}

TEST(Typography, TheSerifFaceIsRegisteredOnce) {
    EXPECT_EQ(Typography::serifFontName(), "GeistSerif-Regular");
    const int registrations = Typography::serifRegistrations();
    EXPECT_EQ(Typography::serifFontName(), "GeistSerif-Regular");
    EXPECT_EQ(Typography::serifRegistrations(), registrations);
    EXPECT_FALSE(Typography::serifFamily().isEmpty());
}

TEST(DesignColors, EachColourPerAppearance) {
    struct Case {
        DynamicColor color;
        quint32 light, dark, hcLight, hcDark;
    };
    const Case cases[] = {
        {palette::accent, 0x236ADE, 0x4C9BEE, 0x1D4FB0, 0x7DB8F7},
        {palette::accentFill, 0x236ADE, 0x236ADE, 0x1D4FB0, 0x1D4FB0},
        {palette::accentText, 0x236ADE, 0x4C9BEE, 0x236ADE, 0x4C9BEE},
        {palette::warning, 0x985E00, 0xFF9F0A, 0x7A4B00, 0xFFB340},
        {palette::amber, 0x985E00, 0xEAAB05, 0x985E00, 0xEAAB05},
        {palette::recordRed, 0xFF3B30, 0xFF453A, 0xFF3B30, 0xFF453A},
        {palette::canvas, 0xF6F4EF, 0x121110, 0xF6F4EF, 0x121110},
        {palette::cardSurface, 0xFFFFFF, 0x1E1C1A, 0xFFFFFF, 0x1E1C1A},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.color.resolve(Appearance::Light), c.light);
        EXPECT_EQ(c.color.resolve(Appearance::Dark), c.dark);
        EXPECT_EQ(c.color.resolve(Appearance::HighContrastLight), c.hcLight);
        EXPECT_EQ(c.color.resolve(Appearance::HighContrastDark), c.hcDark);
        EXPECT_EQ(c.color.resolve(Appearance::Unknown), c.light) << "an unknown appearance is light";
        EXPECT_EQ(c.color.color(Appearance::Dark).alpha(), 255);
    }
    EXPECT_EQ(Colors::color("sky", Appearance::Light), Colors::color("accent", Appearance::Dark));
    EXPECT_EQ(Colors::color("sky", Appearance::Light), Colors::color("sky", Appearance::HighContrastDark));
    EXPECT_EQ(Colors::color("success", Appearance::Dark), QColor(71, 170, 98));
    EXPECT_FALSE(Colors::color("nonsense", Appearance::Dark).isValid());
}

TEST_F(ColorsTest, TheDesktopSchemeAndContrastChooseTheAppearance) {
    desktop.set(false, DesktopSettings::ColorScheme::dark, false);
    Colors colors;
    EXPECT_EQ(colors.appearance(), Appearance::Dark);
    EXPECT_EQ(colors.accent(), QColor(0x4C9BEE));
    QSignalSpy spy(&colors, &Colors::appearanceChanged);
    desktop.set(false, DesktopSettings::ColorScheme::light, true);
    EXPECT_EQ(colors.appearance(), Appearance::HighContrastLight);
    EXPECT_EQ(colors.accent(), QColor(0x1D4FB0));
    EXPECT_EQ(colors.recordRed(), QColor(0xFF3B30));
    desktop.set(true, DesktopSettings::ColorScheme::light, true);  // only motion changed
    EXPECT_EQ(spy.count(), 1);
}

TEST(Symbols, OwnDrawingsThemeIconsAndAVisibleStandIn) {
    EXPECT_EQ(Symbols::sourceFor("mic.fill"), Symbols::Source::own);
    EXPECT_EQ(Symbols::sourceFor("no.such.symbol"), Symbols::Source::fallback);
    auto inked = [](const QImage& image, QColor expected) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 200) {
                    EXPECT_EQ(c.rgb(), expected.rgb());
                    ++count;
                }
            }
        return count;
    };
    EXPECT_GT(inked(Symbols::render("xmark", Qt::red, 24), Qt::red), 20);
    EXPECT_GT(inked(Symbols::render("no.such.symbol", Qt::blue, 24), Qt::blue), 10) << "unknown names still show";
    EXPECT_EQ(inked(Symbols::render("", Qt::blue, 24), Qt::blue), 0) << "no name is no symbol, not an unknown one";
}

// Symbols are kept once drawn: asking again in another colour, size or name never answers a kept
// drawing of the first, and an image a caller changes leaves the kept one as it was.
TEST(Symbols, AKeptDrawingAnswersOnlyItsOwnNameColourAndSize) {
    const QImage first = Symbols::render("xmark", Qt::red, 24);
    EXPECT_EQ(Symbols::render("xmark", Qt::red, 24), first);
    EXPECT_EQ(Symbols::render("xmark", Qt::green, 24).pixelColor(12, 12).rgb(), QColor(Qt::green).rgb());
    EXPECT_EQ(Symbols::render("xmark", Qt::red, 48).size(), QSize(48, 48));
    EXPECT_NE(Symbols::render("checkmark", Qt::red, 24), first);
    const QColor half = QColor::fromRgb(255, 0, 0, 128);
    EXPECT_NEAR(Symbols::render("xmark", half, 24).pixelColor(12, 12).alpha(), 128, 2) << "the colour's alpha is part of it";

    QImage changed = Symbols::render("xmark", Qt::red, 24);
    changed.fill(Qt::blue);
    EXPECT_EQ(Symbols::render("xmark", Qt::red, 24), first);

    // More kinds than are kept: each still comes back drawn as asked.
    for (int size = 8; size < 8 + 300; ++size) ASSERT_EQ(Symbols::render("xmark", Qt::red, size).width(), size);
    EXPECT_EQ(Symbols::render("xmark", Qt::red, 24), first);

    // Windows draw on render threads of their own: drawn from several at once, each gets its own.
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::black};
    QList<QImage> alone;
    for (const QColor& colour : colours) alone << Symbols::render("checkmark", colour, 20);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const int pick = (t + i) % colours.size();
                if (Symbols::render("checkmark", colours[pick], 20) != alone[pick]) ++wrong;
                (void)Symbols::render("xmark", colours[pick], 10 + i % 40);
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(MarkWalk, BarsRiseThenSettleIntoTheBand) {
    const MarkWalk walk(400, 200, 0.34);
    ASSERT_GT(walk.bars.size(), 10u);
    EXPECT_DOUBLE_EQ(walk.bars.front().x, 0);
    EXPECT_DOUBLE_EQ(walk.bars.front().width, 1.8);
    const double c = 200 * 0.34, v = 0.095 * 200;
    const auto& last = walk.bars.back();
    EXPECT_NEAR(last.top, c - 0.55 * v, 1e-9);
    EXPECT_NEAR(last.bottom, c + 0.45 * v, 1e-9);
    EXPECT_LE(last.x + last.width / 2, 400);
    // The tallest bar sits before the band, about a quarter of the way across.
    const auto tallest = std::max_element(walk.bars.begin(), walk.bars.end(),
                                          [](auto& a, auto& b) { return a.bottom - a.top < b.bottom - b.top; });
    EXPECT_GT(tallest->x, 40);
    EXPECT_LT(tallest->x, 0.56 * 400);
    for (const auto& bar : walk.bars) EXPECT_GE(bar.bottom, bar.top + 1);
    ASSERT_EQ(walk.index.size(), 401u);
    EXPECT_EQ(walk.barAt(last.x), &walk.bars.back());
}

TEST(MarkWalk, NarrowAndEmptyWalks) {
    for (double width : {0.0, -5.0, 0.8}) {
        const MarkWalk walk(width, 100, 0.5);
        EXPECT_TRUE(walk.bars.empty()) << width;
        EXPECT_GE(walk.index.size(), 1u);
        for (int i : walk.index) EXPECT_EQ(i, -1);
    }
    EXPECT_EQ(MarkWalk(0.9, 100, 0.5).bars.size(), 1u);
}

TEST(MarkHalftone, DotsOnlyWhereThereIsStrength) {
    EXPECT_EQ(MarkHalftone::draw(nullptr, 1, 300, 7, 15, 1.4, 0.34), 0);
    EXPECT_EQ(MarkHalftone::draw(nullptr, 300, 1, 7, 15, 1.4, 0.34), 0);
    EXPECT_EQ(MarkHalftone::draw(nullptr, 600, 300, 7, 15, 0, 0.34), 0);
    EXPECT_GT(MarkHalftone::draw(nullptr, 600, 300, 7, 15, 1.4, 0.34), 50);
    EXPECT_DOUBLE_EQ(markEnvelope(0), 0);
    EXPECT_DOUBLE_EQ(markEnvelope(0.6), 1);
    EXPECT_DOUBLE_EQ(markEnvelope(1.01), 0);
    const auto white = markRamp(0.6);
    EXPECT_DOUBLE_EQ(white.r + white.g + white.b, 3);
    // Dots in the white part of the ramp are drawn, and drawing them fills pixels.
    QImage image(600, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    MarkHalftone::draw(&painter, 600, 300, 7, 0, 1.4, 0.34);
    painter.end();
    int filled = 0;
    for (int y = 0; y < 300; y += 2)
        for (int x = 0; x < 600; x += 2) filled += image.pixelColor(x, y).alpha() > 0;
    EXPECT_GT(filled, 100);
}

}  // namespace

TEST(WorkerImageResponse, HandsTheImageOrTheErrorBackOnTheMainThread) {
    QThreadPool pool;
    QImage red(4, 3, QImage::Format_ARGB32);
    red.fill(Qt::red);
    struct Case {
        std::optional<QImage> made;
        QSize size;
        QString error;
    };
    // A null image that was made is no failure: only a missing one is.
    for (const Case& c : {Case{red, QSize(4, 3), {}}, Case{QImage(), QSize(), {}},
                          Case{std::nullopt, QSize(), QStringLiteral("no picture")}}) {
        std::atomic<bool> onWorker = false;
        WorkerImageResponse response(
            pool,
            [&, made = c.made] {
                onWorker = QThread::currentThread() != qApp->thread();
                return made;
            },
            QStringLiteral("no picture"));
        QSignalSpy finished(&response, &QQuickImageResponse::finished);
        ASSERT_TRUE(testsupport::spinUntil([&] { return finished.count() == 1; }));
        EXPECT_TRUE(onWorker);
        EXPECT_EQ(response.errorString(), c.error);
        std::unique_ptr<QQuickTextureFactory> texture(response.textureFactory());
        EXPECT_EQ(texture ? texture->image().size() : QSize(), c.size);
    }

    // A response the view drops before its image is made is never touched afterwards.
    QSemaphore release;
    auto* dropped = new WorkerImageResponse(pool,
                                            [&]() -> std::optional<QImage> {
                                                release.acquire();
                                                return red;
                                            },
                                            {});
    delete dropped;
    release.release();
    pool.waitForDone();
    QCoreApplication::processEvents();
}
