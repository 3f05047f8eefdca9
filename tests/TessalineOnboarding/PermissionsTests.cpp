#include "TessalineOnboarding/Permissions.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

using namespace tessaline;
using namespace std::chrono_literals;

TEST(PermissionsTests, WaitingForTrustEndsOnTrustOrCancellation) {
    ManualClock clock;
    bool trusted = false;
    AccessibilityTrust::setProbeForTesting([&] { return trusted; });
    auto token = CancellationToken::make();
    bool done = false;
    auto waiting = [&]() -> QCoro::Task<> {
        auto w = AccessibilityTrust::waitForTrust(300ms, token, clock);
        co_await std::move(w);
        done = true;
    };
    auto running = waiting();
    clock.advance(600ms);
    EXPECT_FALSE(done);
    trusted = true;
    clock.advance(300ms);
    EXPECT_TRUE(done);

    trusted = false;
    done = false;
    auto again = waiting();
    token.cancel();
    QCoreApplication::processEvents();  // a cancelled sleep resumes through the event loop
    EXPECT_TRUE(done) << "cancellation is noticed within one interval";
    AccessibilityTrust::setProbeForTesting(nullptr);
}

TEST(PermissionsTests, TheMicrophoneNeedsNoGrantUnlessAProbeSaysOtherwise) {
    EXPECT_TRUE(MicrophoneAccess::isAuthorized());
    EXPECT_FALSE(MicrophoneAccess::isDenied());
    EXPECT_TRUE(testsupport::await(MicrophoneAccess::request()));
    int asked = 0;
    MicrophoneAccess::setProbeForTesting(MicrophoneAccess::Probe{[] { return false; }, [] { return true; },
                                                                 [&]() -> QCoro::Task<bool> {
                                                                     ++asked;
                                                                     co_return true;
                                                                 }});
    EXPECT_FALSE(testsupport::await(MicrophoneAccess::request())) << "a refusal is not asked again";
    EXPECT_EQ(asked, 0);
    MicrophoneAccess::setProbeForTesting(std::nullopt);
}
