#include "Corvella/dictation/PanelDictationIndicator.h"
#include "Corvella/indicator/IndicatorModel.h"
#include "Corvella/indicator/IndicatorPanel.h"
#include "TessalineUtils/Preferences.h"
#include "platform/desktop/DesktopSettings.h"
#include "platform/panel/PanelWindowing.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;

namespace {

struct PanelIndicatorFixture : ::testing::Test {
    testsupport::IsolatedHome home;
    tessaline::Preferences prefs{home.path() + "/prefs.conf"};
    platform::FakeDesktopSettings desktop;
    platform::FakePanelWindowing* windowing = nullptr;
    std::unique_ptr<PanelDictationIndicator> indicator;
    void SetUp() override {
        tessaline::Preferences::setStandardForTesting(&prefs);
        platform::DesktopSettings::setSharedForTesting(&desktop);
        indicator = std::make_unique<PanelDictationIndicator>([this] {
            auto made = std::make_unique<platform::FakePanelWindowing>();
            windowing = made.get();
            return made;
        });
    }
    void TearDown() override {
        indicator.reset();
        platform::DesktopSettings::setSharedForTesting(nullptr);
        tessaline::Preferences::setStandardForTesting(nullptr);
    }
    // What the controller does to show the panel for a layout at a caret.
    void present(IndicatorLayout layout, std::optional<QRectF> caret) {
        indicator->ensurePanel();
        indicator->setLastCaret(caret);
        indicator->setLayout(layout);
        indicator->reposition(caret, false);
        indicator->orderFront();
    }
};

TEST_F(PanelIndicatorFixture, TheControllersValuesReachTheViewsModel) {
    IndicatorModel& model = indicator->model();
    indicator->setState(SessionState::recording);
    indicator->setArmed(IndicatorArmed{IndicatorArmed::Kind::preset, "Email", QString("envelope")});
    indicator->setPreview("hello there");
    indicator->setCapturing(true);
    EXPECT_EQ(model.state(), SessionState::recording);
    EXPECT_EQ(model.armed(), IndicatorModel::Armed(IndicatorModel::Preset{"Email", QString("envelope")}));
    EXPECT_EQ(model.preview(), "hello there");
    EXPECT_TRUE(model.isCapturing());

    indicator->setArmed(IndicatorArmed{IndicatorArmed::Kind::translation, "DE", std::nullopt});
    EXPECT_EQ(model.armedKind(), "translation");
    EXPECT_EQ(model.armedName(), "DE");

    indicator->setLearned(IndicatorLearned::make("teh", "the"));
    EXPECT_EQ(model.learned(), IndicatorModel::Learned("teh", "the"));
    indicator->setNotice(IndicatorNotice::failed());
    EXPECT_EQ(model.notice(), IndicatorModel::Notice::failed());
    indicator->setNotice(std::nullopt);
    indicator->setLearned(std::nullopt);
    indicator->setArmed(std::nullopt);
    EXPECT_FALSE(model.notice());
    EXPECT_FALSE(model.learned());
    EXPECT_FALSE(model.armed());
}

TEST_F(PanelIndicatorFixture, TheViewsControlsCallTheClosuresInForceWhenPressed) {
    QStringList called;
    // Set after the mirror was made, as the controller does.
    indicator->undoLearned = [&] { called << "undo"; };
    indicator->noticeAction = [&] { called << "action"; };
    indicator->model().runUndoLearned();
    indicator->model().runNoticeAction();
    indicator->noticeAction = [&] { called << "retry"; };
    indicator->model().runNoticeAction();
    indicator->model().runDismissNotice();  // none set: nothing happens
    EXPECT_EQ(called, (QStringList{"undo", "action", "retry"}));
}

TEST_F(PanelIndicatorFixture, PanelMovesShowPlaceAndHideTheFloatingWindow) {
    indicator->attachRecorder(nullptr);
    EXPECT_EQ(indicator->panel(), nullptr) << "no window before the first dictation";
    indicator->setState(SessionState::recording);
    present(IndicatorLayout::compact, QRectF(200, 200, 2, 18));
    IndicatorPanel* panel = indicator->panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_EQ(panel->frame(), QRect(111, 230, 180, 48)) << "under the caret the controller read";
    EXPECT_TRUE(windowing->clickThrough);

    // A small caret move is not followed; a larger one moves the panel and the remembered caret.
    indicator->followCaret(QRectF(202, 201, 2, 18));
    EXPECT_EQ(indicator->lastCaret(), QRectF(200, 200, 2, 18));
    indicator->followCaret(QRectF(400, 300, 2, 18));
    EXPECT_EQ(indicator->lastCaret(), QRectF(400, 300, 2, 18));
    EXPECT_TRUE(testsupport::spinUntil([&] { return panel->frame().topLeft() == QPoint(311, 330); }));

    indicator->setNotice(IndicatorNotice::failed());
    present(IndicatorLayout::notice, QRectF(400, 300, 2, 18));
    EXPECT_EQ(panel->layout(), PanelLayout::notice);
    EXPECT_FALSE(windowing->clickThrough) << "a notice takes clicks";

    indicator->orderOut();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(indicator->isVisible());
    indicator->followCaret(QRectF(10, 10, 2, 18));  // hidden: not followed
    EXPECT_EQ(indicator->lastCaret(), QRectF(400, 300, 2, 18));
}

TEST_F(PanelIndicatorFixture, PointerOverTheLearnedCardIsReportedToTheController) {
    std::vector<bool> told;
    indicator->onPointerChange = [&](bool inside) { told.push_back(inside); };
    indicator->setLearned(IndicatorLearned::make("teh", "the"));
    present(IndicatorLayout::learned, std::nullopt);
    indicator->panel()->setPointedAt(true);
    EXPECT_TRUE(indicator->isPointedAt());
    EXPECT_TRUE(indicator->model().isPointedAt());
    indicator->resetPointer();
    EXPECT_FALSE(indicator->isPointedAt());
    EXPECT_FALSE(indicator->panel()->isPointedAt());
    EXPECT_EQ(told, std::vector<bool>{true});
}

TEST_F(PanelIndicatorFixture, PlacementFollowsTheKindOfScreen) {
    // The offscreen screen is not a built-in panel: its own choice, else the built-in one without the notch.
    struct Case {
        std::optional<QString> builtIn, external;
        IndicatorPlacement expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, IndicatorPlacement::caret}, {"bottom", std::nullopt, IndicatorPlacement::bottom},
        {"notch", std::nullopt, IndicatorPlacement::top},        {"notch", "bottom", IndicatorPlacement::bottom},
        {"caret", "nonsense", IndicatorPlacement::caret},
    };
    for (const auto& c : cases) {
        prefs.remove("indicator_placement");
        prefs.remove("indicator_placement_external");
        if (c.builtIn) prefs.setValue("indicator_placement", *c.builtIn);
        if (c.external) prefs.setValue("indicator_placement_external", *c.external);
        EXPECT_EQ(indicator->placement(prefs), c.expected)
            << c.builtIn.value_or("-").toStdString() << " / " << c.external.value_or("-").toStdString();
    }
    // Without a window of its own the seam answers for a built-in display.
    prefs.setValue("indicator_placement", "notch");
    EXPECT_EQ(DictationIndicator().placement(prefs), IndicatorPlacement::notch);
}

}  // namespace
