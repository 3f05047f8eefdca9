#include "OnboardingFixture.h"

#include "Corvella/onboarding/OnboardingPresenter.h"

#include <gtest/gtest.h>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>

using namespace corvella;
using namespace onboardingtest;

TEST(OnboardingPresenter, TheWindowItsFlowAndItsEngineGoWhileTheApplicationQuits) {
    // Left to the application object, they would go after its event loop's machinery and start
    // timers (the sounds' fade-out) with no event dispatcher left.
    Onboarding o;
    presentOnboardingWindow(o.state, nullptr, {});
    QPointer<QQuickWindow> window = presentedOnboardingWindow();
    ASSERT_TRUE(window);
    QPointer<OnboardingFlow> flow = presentedOnboardingFlow();
    QPointer<QQmlEngine> engine = qmlEngine(window.data());
    ASSERT_TRUE(flow);
    ASSERT_TRUE(engine);
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_FALSE(window);
    EXPECT_FALSE(flow);
    EXPECT_FALSE(engine);
    EXPECT_EQ(presentedOnboardingWindow(), nullptr);
}
