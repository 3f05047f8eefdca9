#include "TessalineOnboarding/OnboardingWindowController.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QQuickWindow>

using namespace tessaline;
using namespace std::chrono_literals;

namespace {

struct Controller {
    ManualClock clock;
    QStringList events;
    OnboardingWindowController controller{{[this] {
                                              events << "regular";
                                              return std::function<void()>([this] { events << "restored"; });
                                          }},
                                          clock};

    void show(const QString& name, bool dismissable = true) {
        controller.show(
            QSize(600, 600), dismissable, [this, name] { events << "closed " + name; },
            [] { return new QQuickWindow; });
    }
};

}  // namespace

TEST(OnboardingWindowControllerTests, WithoutAWindowNothingRunsButTheCompletion) {
    Controller c;
    int completions = 0;
    c.controller.closeWithFade([&] { ++completions; });
    EXPECT_EQ(completions, 1);
    c.controller.closeWithFade(nullptr);
    c.controller.close();
    EXPECT_TRUE(c.events.isEmpty());
    EXPECT_FALSE(c.controller.isVisible());
}

TEST(OnboardingWindowControllerTests, AShowOverAHeldWindowClosesTheOldOneFirst) {
    Controller c;
    c.show("first");
    ASSERT_TRUE(c.controller.window());
    EXPECT_EQ(c.controller.window()->size(), QSize(600, 600));
    c.show("second");
    EXPECT_EQ(c.events, (QStringList{"regular", "restored", "closed first", "regular"}));
    c.controller.close();
    c.controller.close();
    EXPECT_EQ(c.events.count("closed second"), 1) << "onClose runs at most once per show";
}

TEST(OnboardingWindowControllerTests, AFinishedOnboardingFadesOutThenClosesInOrder) {
    Controller c;
    c.show("only");
    c.controller.closeWithFade([&] { c.events << "completion"; });
    EXPECT_TRUE(c.controller.window()) << "still fading";
    c.clock.advance(349ms);
    EXPECT_FALSE(c.events.contains("completion"));
    c.clock.advance(1ms);
    EXPECT_EQ(c.events, (QStringList{"regular", "restored", "closed only", "completion"}));
    EXPECT_FALSE(c.controller.window());
}

TEST(OnboardingWindowControllerTests, OnlyADismissableWindowClosesFromItsTitleBar) {
    Controller c;
    c.show("fixed", false);
    QQuickWindow* fixed = c.controller.window();
    QCloseEvent refused;
    QCoreApplication::sendEvent(fixed, &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_EQ(c.controller.window(), fixed);

    c.show("closable", true);
    QQuickWindow other;
    c.controller.windowWillClose(&other);
    EXPECT_TRUE(c.controller.window()) << "another window's close changes nothing";
    QCloseEvent accepted;
    QCoreApplication::sendEvent(c.controller.window(), &accepted);
    EXPECT_FALSE(c.controller.window());
    EXPECT_EQ(c.events.last(), QStringLiteral("closed closable"));
}
