#include "Corvella/settings/AssistantConnectionModel.h"
#include "Corvella/settings/SettingsEnvironment.h"
#include "Corvella/settings/SettingsWindow.h"
#include "tests/Corvella/gateway/GatewayFixture.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>

using corvella::AssistantConnectionModel;
using corvella::AssistantConnectionServices;

namespace {

// The connection group's model over a gateway with a fake relay and keyring.
class AssistantConnectionTest : public GatewayFixture {
protected:
    void SetUp() override {
        GatewayFixture::SetUp();
        AssistantConnectionServices services;
        services.gateway = [this] { return gateway.get(); };
        services.isSignedIn = [this] { return signedIn; };
        services.now = [this] { return clock.now(); };
        model = std::make_unique<AssistantConnectionModel>(services, *preferences);
    }
    bool signedIn = false;
    std::unique_ptr<AssistantConnectionModel> model;
};

TEST_F(AssistantConnectionTest, SwitchingOnSignedOutAsksForASignInAndLeavesTheGatewayOff) {
    EXPECT_FALSE(model->isEnabled());
    EXPECT_FALSE(model->isPaired());
    EXPECT_EQ(model->status(), "Off.");
    model->setEnabled(true);
    EXPECT_TRUE(model->isAsking());
    EXPECT_FALSE(model->isEnabled());
    EXPECT_TRUE(session->requests.empty());
    model->setEnabled(false);
    EXPECT_FALSE(model->isAsking());
}

TEST_F(AssistantConnectionTest, TheRowFollowsPairingPollsAndSwitchingOff) {
    signedIn = true;
    session->script.push_back(FakeHttpSession::status(201, R"({"gateway":{"id":"gw1"},"secret":"s3cret"})"));
    model->setEnabled(true);
    ASSERT_TRUE(testsupport::spinUntil([&] { return session->held.size() == 1; }));
    EXPECT_TRUE(model->isEnabled());
    EXPECT_TRUE(model->isPaired());
    EXPECT_EQ(model->computerName(), "Desk");
    EXPECT_EQ(model->status(), "Connecting.");

    answer(FakeHttpSession::status(204, ""));
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(model->status(), "Connected. Last checked 5 seconds ago.");

    model->setEnabled(false);
    EXPECT_FALSE(gateway->isLoopRunning());
    EXPECT_TRUE(model->isPaired());
    EXPECT_EQ(model->status(), "Off.");
    preferences->remove(corvella::gateway::RemoteGatewayStore::nameKey);
    EXPECT_EQ(model->computerName(), "This computer");
}

QQuickItem* assistantItem(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* hit = assistantItem(child, name)) return hit;
    return nullptr;
}

TEST_F(AssistantConnectionTest, TheNotesPaneShowsOnlyTheRowsOfTheGatewaysState) {
    tessaline::Preferences::setStandardForTesting(preferences.get());
    corvella::SettingsActions actions;
    actions.remoteGateway = [this] { return gateway.get(); };
    actions.isSignedIn = [this] { return signedIn; };
    corvella::SettingsWindow settings(std::move(actions));
    settings.show(corvella::SettingsSurface::notes);
    ASSERT_TRUE(settings.window());
    settings.window()->resize(680, 1500);
    const auto shown = [&](const char* name) {
        QCoreApplication::processEvents();
        QQuickItem* item = assistantItem(settings.window()->contentItem(), QString::fromLatin1(name));
        return item && item->isVisible();
    };
    const auto picture = [&](const char* name) {
        const QString folder = qEnvironmentVariable("CORVELLA_SCREENSHOT_DIR");
        if (!folder.isEmpty()) settings.window()->grabWindow().save(QDir(folder).filePath(QString::fromLatin1(name)));
    };
    auto* group = settings.window()->findChild<AssistantConnectionModel*>();
    ASSERT_TRUE(group);

    EXPECT_TRUE(shown("assistantSwitch"));
    EXPECT_FALSE(shown("assistantSignIn") || shown("assistantComputer") || shown("assistantProblem"));
    group->setEnabled(true);  // signed out
    EXPECT_TRUE(shown("assistantSignIn"));
    picture("assistant-connection-sign-in.png");
    group->setEnabled(false);
    EXPECT_FALSE(shown("assistantSignIn"));

    signedIn = true;
    session->script.push_back(FakeHttpSession::status(201, R"({"gateway":{"id":"gw1"},"secret":"s3cret"})"));
    group->setEnabled(true);
    ASSERT_TRUE(testsupport::spinUntil([&] { return session->held.size() == 1; }));
    answer(FakeHttpSession::status(503, ""));  // a failed poll: the gateway's message shows below
    EXPECT_TRUE(shown("assistantComputer"));
    EXPECT_TRUE(shown("assistantProblem"));
    picture("assistant-connection-retrying.png");
    settings.window()->close();
    tessaline::Preferences::setStandardForTesting(nullptr);
}

}  // namespace
