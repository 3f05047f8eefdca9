#include "../../servertrust/TestPKI.h"
#include "../server/TestHttpsServer.h"
#include "Corvella/gateway/RemoteGateway.h"
#include "Corvella/server/AccountService.h"
#include "Corvella/server/RequestSigning.h"
#include "Corvella/settings/AccountSignInModel.h"
#include "Corvella/settings/AssistantConnectionModel.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Preferences.h"
#include "platform/keychain/SecretServiceStore.h"
#include "servertrust/PinnedSession.h"
#include "servertrust/SecureStorage.h"
#include "servertrust/ServiceEnvironment.h"
#include "support/PrivateKeyring.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QJsonObject>

using corvella::AccountService;
using corvella::AccountSignInModel;
using corvella::AssistantConnectionModel;
using corvella::gateway::RemoteGateway;
using corvella::gateway::RemoteGatewayClient;
using corvella::gateway::RemoteGatewayStore;

namespace {

const auto* accountKeyring = ::testing::AddGlobalTestEnvironment(new PrivateKeyring);
const QString kSigningKey = QStringLiteral("e2e-signing-key");

// The account server and the relay on loopback HTTPS, the real Secret Service on a private bus, and
// the connection group's models over the account and the gateway, wired as the launch wires them.
class AccountE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TestPKI::shared().ok());
        TestPKI::shared().trustLoopbackServers();
        server.handler = [this](const TestHttpsServer::Request& r) { return answerAccount(r); };
        relay.handler = [this](const TestHttpsServer::Request& r) { return answerRelay(r); };
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        ASSERT_TRUE(relay.listen(QHostAddress::LocalHost));

        client.session = std::make_shared<tessaline::PinnedSession>(120);
        client.secret = kSigningKey;
        client.baseURL = QUrl(QStringLiteral("https://localhost:%1").arg(server.serverPort()));
        client.deviceIDProvider = [] { return QStringLiteral("0123456789abcdef0123456789abcdef"); };
        client.consent = [](corvella::EnhancementClient::Purpose) { return true; };
        account = std::make_unique<AccountService>(client, keyring);
        account->storedTokenReceiver()(keyring.read(AccountService::tokenKey));
        // The launch hands both the account's token; a test may replace the account, so both look it up.
        client.accountTokenProvider = [this] { return account->token(); };

        RemoteGateway::Environment e;
        const QString base = QStringLiteral("https://localhost:%1/").arg(relay.serverPort());
        e.makeClient = [this, base] { return RemoteGatewayClient(base, relaySession, false); };
        e.root = [this] { return tmp.path(); };
        e.sessionToken = client.accountTokenProvider;
        e.sessionRefused = [this] { account->signOut(); };
        e.hostName = [] { return QStringLiteral("e2e desk"); };
        gateway = std::make_unique<RemoteGateway>(RemoteGatewayStore(kGatewayService, secrets, prefs), e, clock);

        corvella::AssistantConnectionServices services;
        services.gateway = [this] { return gateway.get(); };
        services.account = [this] { return account.get(); };
        group = std::make_unique<AssistantConnectionModel>(services, prefs);
        section = std::make_unique<AccountSignInModel>([this] { return account.get(); });
        // As the group's view does with the section's notice.
        QObject::connect(section.get(), &AccountSignInModel::succeeded, group.get(),
                         &AssistantConnectionModel::signedInBySection);
    }
    void TearDown() override {
        if (gateway) gateway->stop();
        secrets.remove(kGatewayService, QStringLiteral("gw-acct"));
        keyring.remove(AccountService::tokenKey);
    }

    // The server's own check of the request signature.
    static bool signed_(const TestHttpsServer::Request& r) {
        const QByteArray header = r.headers.value("x-corvella-signature");
        const QString timestamp = QString::fromLatin1(header.left(header.indexOf('.')));
        return !timestamp.isEmpty() && corvella::requestSignature(timestamp, r.body, kSigningKey).toLatin1() == header;
    }

    std::optional<QByteArray> answerAccount(const TestHttpsServer::Request& r) {
        if (!signed_(r)) return TestHttpsServer::response(401, R"({"error":"bad_signature"})");
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        if (r.path == "/v1/account/code") return TestHttpsServer::response(204);
        if (r.path == "/v1/account/token") {
            if (body.value("code").toString() != "246810") return TestHttpsServer::response(401);
            return TestHttpsServer::response(200, R"({"token":"acct-e2e-token"})");
        }
        if (r.path == "/v1/enhance") return TestHttpsServer::response(200, R"({"text":"ok"})");
        return TestHttpsServer::response(404);
    }

    std::optional<QByteArray> answerRelay(const TestHttpsServer::Request& r) {
        if (r.path == "/api/v1/gateways") {
            if (r.headers.value("x-corvella-session") != "acct-e2e-token") return TestHttpsServer::response(401);
            return TestHttpsServer::response(201, R"({"gateway":{"id":"gw-acct"},"secret":"relay-secret"})");
        }
        return TestHttpsServer::response(204);
    }

    void runSection(const std::function<void()>& step) {
        step();
        ASSERT_TRUE(testsupport::spinUntil([&] { return !section->isBusy(); }));
    }

    static inline const QString kGatewayService = QStringLiteral("com.corvella.remote-gateway");
    TestHttpsServer server{TestPKI::shared().leafServerConfiguration()};
    TestHttpsServer relay{TestPKI::shared().leafServerConfiguration()};
    std::shared_ptr<tessaline::PinnedSession> relaySession = std::make_shared<tessaline::PinnedSession>(30);
    QTemporaryDir tmp;
    tessaline::Preferences prefs{tmp.path() + "/prefs.conf"};
    platform::keychain::SecretServiceStore secrets;
    tessaline::SecureStorage keyring{secrets};
    tessaline::ManualClock clock;
    corvella::EnhancementClient client;
    std::unique_ptr<AccountService> account;
    std::unique_ptr<RemoteGateway> gateway;
    std::unique_ptr<AssistantConnectionModel> group;
    std::unique_ptr<AccountSignInModel> section;
};

TEST_F(AccountE2E, SigningInThroughTheGroupPairsTheGatewayWithTheNewToken) {
    group->setEnabled(true);
    ASSERT_TRUE(group->isAsking());
    runSection([&] { section->sendCode(QStringLiteral("me@example.com")); });
    ASSERT_TRUE(section->failure().isEmpty()) << section->failure().toStdString();
    ASSERT_TRUE(section->isCodeSent());

    runSection([&] { section->signIn(QStringLiteral("me@example.com"), QStringLiteral("000000")); });
    EXPECT_EQ(section->failure(), AccountService::wrongCodeMessage());
    EXPECT_TRUE(relay.received.isEmpty());

    runSection([&] { section->signIn(QStringLiteral("me@example.com"), QStringLiteral("246 810")); });
    ASSERT_TRUE(section->failure().isEmpty()) << section->failure().toStdString();
    ASSERT_TRUE(testsupport::spinUntil([&] { return gateway->phase() == RemoteGateway::Phase::connected; }))
        << gateway->lastError().toStdString();
    EXPECT_FALSE(group->isAsking());
    EXPECT_TRUE(group->isEnabled());
    ASSERT_FALSE(relay.received.isEmpty());
    EXPECT_EQ(relay.received.first().headers.value("x-corvella-session"), "acct-e2e-token");
    for (const auto& request : server.received) EXPECT_FALSE(request.headers.contains("x-corvella-account"));

    // The token lives in the Secret Service only.
    const auto stored =
        secrets.read(tessaline::ServiceEnvironment::current().keychainService, AccountService::tokenKey);
    EXPECT_EQ(stored.status, platform::keychain::SecretRead::Status::found);
    EXPECT_EQ(stored.value, "acct-e2e-token");
    prefs.sync();
    QFile prefsFile(prefs.filePath());
    ASSERT_TRUE(prefsFile.open(QIODevice::ReadOnly));
    EXPECT_FALSE(prefsFile.readAll().contains("acct-e2e-token"));

    // The other server features send the new token from now on, without a restart.
    testsupport::await(
        client.enhance(QStringLiteral("p"), QStringLiteral("t"), false, corvella::EnhancementClient::Purpose::rewrite));
    EXPECT_EQ(server.received.last().headers.value("x-corvella-account"), "acct-e2e-token");
}

TEST_F(AccountE2E, ATokenTheRelayRefusesIsForgottenAndTheGroupAsksAgain) {
    ASSERT_TRUE(keyring.save(AccountService::tokenKey, QStringLiteral("old-token")).stored);
    account = std::make_unique<AccountService>(client, keyring);
    account->storedTokenReceiver()(keyring.read(AccountService::tokenKey));
    group = std::make_unique<AssistantConnectionModel>(
        corvella::AssistantConnectionServices{[this] { return gateway.get(); }, [this] { return account.get(); }, {}},
        prefs);
    ASSERT_TRUE(group->isSignedIn());

    group->setEnabled(true);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !group->problem().isEmpty(); }));
    EXPECT_EQ(group->problem(), "Your sign-in has expired. Sign in again.");
    EXPECT_FALSE(group->isSignedIn());
    EXPECT_EQ(keyring.readDetailed(AccountService::tokenKey).status, platform::keychain::SecretRead::Status::notFound);
    group->setEnabled(true);
    EXPECT_TRUE(group->isAsking());
}

}  // namespace
