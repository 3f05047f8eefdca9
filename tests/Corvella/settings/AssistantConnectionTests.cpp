#include "Corvella/server/AccountService.h"
#include "Corvella/settings/AccountSignInModel.h"
#include "Corvella/settings/AssistantConnectionModel.h"
#include "Corvella/settings/SettingsEnvironment.h"
#include "Corvella/settings/SettingsWindow.h"
#include "servertrust/SecureStorage.h"
#include "support/DesignSystemCheck.h"
#include "tests/Corvella/gateway/GatewayFixture.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using corvella::AccountService;
using corvella::AccountSignInModel;
using corvella::AssistantConnectionModel;
using corvella::AssistantConnectionServices;

namespace {

// The connection group's model over a gateway with a fake relay and keyring, and the account over a
// fake server, composed as the application composes them.
class AssistantConnectionTest : public GatewayFixture {
protected:
    void SetUp() override {
        GatewayFixture::SetUp();
        corvella::EnhancementClient client;
        client.session = accountServer;
        client.secret = QStringLiteral("key");
        client.baseURL = QUrl(QStringLiteral("https://api.example.test"));
        account = std::make_unique<AccountService>(client, keyring);
        account->storedTokenReceiver()(std::nullopt);
        tokenSource = account->tokenProvider();
        onSessionRefused = [this] { account->signOut(); };
        AssistantConnectionServices services;
        services.gateway = [this] { return gateway.get(); };
        services.account = [this] { return account.get(); };
        services.now = [this] { return clock.now(); };
        model = std::make_unique<AssistantConnectionModel>(services, *preferences);
    }
    void signInNow(const QString& token = QStringLiteral("token")) {
        accountServer->script.push_back(FakeHttpSession::status(200, "{\"token\":\"" + token.toUtf8() + "\"}"));
        ASSERT_EQ(testsupport::await(account->signIn(QStringLiteral("me@example.com"), QStringLiteral("1234"))),
                  std::nullopt);
    }
    QByteArray relayHeader(std::size_t i, const char* name) const {
        for (const auto& [n, v] : session->requests.at(i).headers)
            if (n == name) return v;
        return {};
    }
    std::shared_ptr<FakeHttpSession> accountServer = std::make_shared<FakeHttpSession>();
    platform::keychain::FakeSecretStore accountSecrets;
    tessaline::SecureStorage keyring{accountSecrets};
    std::unique_ptr<AccountService> account;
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
    signInNow();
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

// The row is drawn on the interface thread: whether this computer is paired is told from the stored pairing,
// never by asking the keyring, which may take long to answer or never answer.
TEST_F(AssistantConnectionTest, TheRowTellsAPairingWithoutAskingTheKeyring) {
    preferences->setValue(corvella::gateway::RemoteGatewayStore::idKey, "gw1");
    secrets.save("com.corvella.remote-gateway", "gw1", "s3cret");
    const int asked = secrets.reads();
    EXPECT_TRUE(model->isPaired());
    preferences->remove(corvella::gateway::RemoteGatewayStore::idKey);
    EXPECT_FALSE(model->isPaired());
    EXPECT_EQ(secrets.reads(), asked);
}

TEST_F(AssistantConnectionTest, SigningInInTheSectionSwitchesOnWithTheNewToken) {
    AccountSignInModel section([this] { return account.get(); });
    QObject::connect(&section, &AccountSignInModel::succeeded, model.get(),
                     &AssistantConnectionModel::signedInBySection);
    model->setEnabled(true);
    ASSERT_TRUE(model->isAsking());

    section.sendCode(QStringLiteral("me@example.com"));
    EXPECT_TRUE(section.isBusy());
    EXPECT_EQ(section.progress(), "Sending a code…");
    ASSERT_TRUE(testsupport::spinUntil([&] { return accountServer->held.size() == 1u; }));
    accountServer->held.back()->finish(FakeHttpSession::status(204));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !section.isBusy(); }));
    EXPECT_TRUE(section.isCodeSent());
    EXPECT_EQ(section.sentTo(), "me@example.com");

    // A wrong code stays in the section: still asking, nothing sent to the relay.
    accountServer->script.push_back(FakeHttpSession::status(401));
    section.signIn(QStringLiteral("me@example.com"), QStringLiteral("0000"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !section.isBusy(); }));
    EXPECT_EQ(section.failure(), AccountService::wrongCodeMessage());
    EXPECT_TRUE(model->isAsking());
    EXPECT_FALSE(model->isSignedIn());
    EXPECT_TRUE(session->requests.empty());
    EXPECT_TRUE(model->problem().isEmpty());

    accountServer->script.push_back(FakeHttpSession::status(200, R"({"token":"fresh-token"})"));
    session->script.push_back(FakeHttpSession::status(201, R"({"gateway":{"id":"gw1"},"secret":"s3cret"})"));
    section.signIn(QStringLiteral("me@example.com"), QStringLiteral("1234"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return session->held.size() == 1; }));
    EXPECT_TRUE(section.failure().isEmpty());
    EXPECT_TRUE(model->isSignedIn());
    EXPECT_FALSE(model->isAsking());
    EXPECT_TRUE(model->isEnabled());
    EXPECT_EQ(relayHeader(0, "X-Corvella-Session"), "fresh-token");
}

TEST_F(AssistantConnectionTest, ARefusedSignInSignsOutSoSwitchingOnAsksAgain) {
    signInNow(QStringLiteral("expired-token"));
    session->script.push_back(FakeHttpSession::status(401));
    model->setEnabled(true);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !model->problem().isEmpty(); }));
    EXPECT_EQ(model->problem(), "Your sign-in has expired. Sign in again.");
    EXPECT_FALSE(model->isSignedIn());
    EXPECT_EQ(account->token(), std::nullopt);
    model->setEnabled(true);
    EXPECT_TRUE(model->isAsking());
    EXPECT_EQ(session->requests.size(), 1u);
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
    actions.account = [this] { return account.get(); };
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
    EXPECT_TRUE(shown("accountEmail"));
    EXPECT_FALSE(shown("accountCode"));
    picture("assistant-connection-sign-in.png");

    // Typed as a person would: the address, Return, then the code the field takes focus for, Return.
    auto* section = settings.window()->findChild<AccountSignInModel*>();
    ASSERT_TRUE(section);
    assistantItem(settings.window()->contentItem(), QStringLiteral("accountEmail"))->forceActiveFocus();
    for (char c : std::string("me@example.com")) QTest::keyClick(settings.window(), c);
    QTest::keyClick(settings.window(), Qt::Key_Return);
    ASSERT_TRUE(testsupport::spinUntil([&] { return accountServer->requests.size() == 1u; }));
    EXPECT_TRUE(accountServer->requests[0].body.contains("me@example.com"));
    accountServer->held.back()->finish(FakeHttpSession::status(204));
    ASSERT_TRUE(testsupport::spinUntil([&] { return section->isCodeSent(); }));
    EXPECT_TRUE(shown("accountCode"));
    for (char c : std::string("1234")) QTest::keyClick(settings.window(), c);
    QTest::keyClick(settings.window(), Qt::Key_Return);
    ASSERT_TRUE(testsupport::spinUntil([&] { return accountServer->requests.size() == 2u; }));
    EXPECT_TRUE(accountServer->requests[1].body.contains("\"1234\""));
    EXPECT_TRUE(shown("accountProgress"));
    QTest::qWait(200);  // the spinner fades in
    picture("assistant-connection-signing-in.png");
    EXPECT_EQ(testsupport::controlsNotFromDesignSystem(*settings.window()), QStringList());
    accountServer->held.back()->finish(FakeHttpSession::status(401));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !section->isBusy(); }));
    EXPECT_TRUE(shown("accountFailure"));
    picture("assistant-connection-wrong-code.png");
    group->setEnabled(false);
    EXPECT_FALSE(shown("assistantSignIn"));

    signInNow();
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

TEST_F(AssistantConnectionTest, WithNoAccountServerTheGroupSaysSoFirstAndOffersNothing) {
    corvella::EnhancementClient unconfigured;
    unconfigured.session = accountServer;
    unconfigured.secret = QStringLiteral("key");
    AccountService serverless(unconfigured, keyring);
    serverless.storedTokenReceiver()(std::nullopt);
    tessaline::Preferences::setStandardForTesting(preferences.get());
    corvella::SettingsActions actions;
    actions.remoteGateway = [this] { return gateway.get(); };
    actions.account = [&serverless] { return &serverless; };
    corvella::SettingsWindow settings(std::move(actions));
    settings.show(corvella::SettingsSurface::notes);
    ASSERT_TRUE(settings.window());
    settings.window()->resize(680, 1500);
    QCoreApplication::processEvents();
    QQuickItem* row = assistantItem(settings.window()->contentItem(), QStringLiteral("assistantSwitch"));
    ASSERT_TRUE(row);
    // Said on the row itself, before anything is typed; the switch cannot be turned on.
    EXPECT_EQ(row->property("subtitle").toString(), AccountService::notConfiguredMessage());
    EXPECT_FALSE(row->isEnabled());
    if (const QString folder = qEnvironmentVariable("CORVELLA_SCREENSHOT_DIR"); !folder.isEmpty())
        settings.window()->grabWindow().save(QDir(folder).filePath(QStringLiteral("assistant-connection-no-server.png")));
    auto* group = settings.window()->findChild<AssistantConnectionModel*>();
    ASSERT_TRUE(group);
    group->setEnabled(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(group->isAsking());
    EXPECT_FALSE(group->isEnabled());
    QQuickItem* signIn = assistantItem(settings.window()->contentItem(), QStringLiteral("assistantSignIn"));
    EXPECT_FALSE(signIn && signIn->isVisible());

    // The sign-in section on its own asks for nothing either.
    AccountSignInModel section([&serverless] { return &serverless; });
    EXPECT_FALSE(section.isAvailable());
    section.sendCode(QStringLiteral("me@example.com"));
    EXPECT_EQ(section.failure(), AccountService::notConfiguredMessage());
    EXPECT_TRUE(accountServer->requests.empty());
    EXPECT_TRUE(session->requests.empty());
    settings.window()->close();
    tessaline::Preferences::setStandardForTesting(nullptr);
}

TEST_F(AssistantConnectionTest, AStoredSignInThatIsNoTokenAsksForANewSignIn) {
    // Switched on earlier; the keyring now holds something that would add a header of its own.
    preferences->setValue(corvella::gateway::RemoteGatewayStore::enabledKey, true);
    account = std::make_unique<AccountService>(
        [this] {
            corvella::EnhancementClient c;
            c.session = accountServer;
            c.secret = QStringLiteral("key");
            c.baseURL = QUrl(QStringLiteral("https://api.example.test"));
            return c;
        }(),
        keyring);
    QSignalSpy told(account.get(), &AccountService::signedInChanged);
    account->storedTokenReceiver()(QStringLiteral("tokA\r\nX-Injected: yes"));
    ASSERT_TRUE(told.count() > 0 || told.wait(2000));
    EXPECT_FALSE(model->isSignedIn());
    EXPECT_TRUE(model->isAsking());
    AccountSignInModel section([this] { return account.get(); });
    EXPECT_TRUE(section.isAvailable());
    EXPECT_EQ(section.notice(), AccountService::signInAgainMessage());
}

}  // namespace
