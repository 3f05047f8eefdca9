#include "../../servertrust/TestPKI.h"
#include "../server/TestHttpsServer.h"
#include "Corvella/gateway/RemoteGateway.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Preferences.h"
#include "platform/keychain/SecretServiceStore.h"
#include "servertrust/PinnedSession.h"
#include "servertrust/ServiceEnvironment.h"
#include "support/PrivateKeyring.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <deque>

using corvella::gateway::JSONValue;
using corvella::gateway::RemoteGateway;
using corvella::gateway::RemoteGatewayClient;
using corvella::gateway::RemoteGatewayStore;

namespace {

const auto* gatewayKeyring = ::testing::AddGlobalTestEnvironment(new PrivateKeyring);

// A loopback HTTPS relay, the real Secret Service on a private bus, a tasks library over a private
// library folder, and the gateway between them on a manual clock.
class GatewayE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TestPKI::shared().ok());
        TestPKI::shared().trustLoopbackServers();
        relay.handler = [this](const TestHttpsServer::Request& r) { return answer(r); };
        ASSERT_TRUE(relay.listen(QHostAddress::LocalHost));

        tasks = std::make_unique<corvella::TasksLibrary>(corvella::NotesLocation::local, std::nullopt,
                                                         corvella::TasksLibrary::Environment{&taskClock, &prefs});
        libraryRoot = corvella::NotesLocations::folder(corvella::NotesLocation::local);

        RemoteGateway::Environment e;
        const QString base = QStringLiteral("https://localhost:%1/").arg(relay.serverPort());
        e.makeClient = [this, base] { return RemoteGatewayClient(base, session, false); };
        e.root = [this] { return libraryRoot; };
        e.sessionToken = [] { return std::optional<QString>(QStringLiteral("account-token")); };
        e.hostName = [] { return QStringLiteral("e2e desk"); };
        e.reloadLibraries = [this] {
            ++reloads;
            tasks->reload();
        };
        gateway = std::make_unique<RemoteGateway>(RemoteGatewayStore(kService, secrets, prefs), e, clock);
    }
    void TearDown() override {
        if (gateway) gateway->stop();
        platform::keychain::SecretServiceStore().remove(kService, QStringLiteral("gw-e2e"));
    }

    std::optional<QByteArray> answer(const TestHttpsServer::Request& r) {
        if (r.path == "/api/v1/gateways") {
            return TestHttpsServer::response(201, R"({"gateway":{"id":"gw-e2e"},"secret":"relay-secret"})");
        }
        if (r.path == "/api/v1/gateways/gw-e2e/poll") {
            ++polls;
            if (pollAnswers.empty()) return TestHttpsServer::response(204);
            auto next = pollAnswers.front();
            pollAnswers.pop_front();
            return next;
        }
        if (r.path.endsWith("/complete")) {
            completions << r.body;
            return TestHttpsServer::response(200);
        }
        return TestHttpsServer::response(404);
    }

    static inline const QString kService = QStringLiteral("com.corvella.remote-gateway");
    TestHttpsServer relay{TestPKI::shared().leafServerConfiguration()};
    std::shared_ptr<tessaline::PinnedSession> session = std::make_shared<tessaline::PinnedSession>(30);
    QTemporaryDir tmp;
    tessaline::Preferences prefs{tmp.path() + "/prefs.conf"};
    platform::keychain::SecretServiceStore secrets;
    tessaline::ManualClock clock;
    tessaline::ManualClock taskClock;
    std::unique_ptr<corvella::TasksLibrary> tasks;
    QString libraryRoot;
    std::unique_ptr<RemoteGateway> gateway;
    std::deque<QByteArray> pollAnswers;
    QList<QByteArray> completions;
    int polls = 0;
    int reloads = 0;
};

TEST_F(GatewayE2E, PairsPollsAndCreatesATaskThatTheTasksLibraryShows) {
    pollAnswers.push_back(TestHttpsServer::response(
        200,
        R"({"operation":{"id":"op-1","name":"create_task","arguments":{"title":"Call the printer"},"scopes":[]}})"));
    testsupport::await(gateway->turnOn());
    ASSERT_EQ(gateway->phase(), RemoteGateway::Phase::connected) << gateway->lastError().toStdString();

    // The secret lives in the Secret Service only.
    const auto stored = platform::keychain::SecretServiceStore().read(kService, QStringLiteral("gw-e2e"));
    EXPECT_EQ(stored.status, platform::keychain::SecretRead::Status::found);
    EXPECT_EQ(stored.value, "relay-secret");
    prefs.sync();
    QFile prefsFile(prefs.filePath());
    ASSERT_TRUE(prefsFile.open(QIODevice::ReadOnly));
    EXPECT_FALSE(prefsFile.readAll().contains("relay-secret"));

    ASSERT_TRUE(testsupport::spinUntil([&] { return !completions.isEmpty(); }));
    const auto body = JSONValue::parse(completions.first());
    ASSERT_TRUE(body.find("result")) << completions.first().toStdString();
    EXPECT_EQ(body.find("result")->stringMember("title"), "Call the printer");
    EXPECT_EQ(reloads, 1);
    // The library reads its folder off the main thread; the task shows once that read lands.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !tasks->tasks().isEmpty(); }));
    ASSERT_EQ(tasks->tasks().size(), 1);
    EXPECT_EQ(tasks->tasks().first().title, "Call the printer");

    const auto& registration = relay.received.first();
    EXPECT_EQ(registration.headers.value("x-corvella-session"), "account-token");
    const auto poll = std::find_if(relay.received.begin(), relay.received.end(),
                                   [](const auto& r) { return r.path.endsWith("/poll"); });
    ASSERT_NE(poll, relay.received.end());
    EXPECT_EQ(poll->headers.value("authorization"), "Bearer relay-secret");
}

TEST_F(GatewayE2E, AnAnswerOverTheLimitIsRefusedAndTheLoopBacksOff) {
    const QByteArray json = R"({"operation":{"id":"op-2","name":"list_spaces"}})";
    const QByteArray atLimit = json + QByteArray(RemoteGatewayClient::maxAnswerBytes - json.size(), ' ');
    pollAnswers.push_back(TestHttpsServer::response(200, atLimit + ' '));
    pollAnswers.push_back(TestHttpsServer::response(200, atLimit));
    testsupport::await(gateway->turnOn());

    ASSERT_TRUE(testsupport::spinUntil([&] { return gateway->phase() == RemoteGateway::Phase::retrying; }));
    EXPECT_EQ(polls, 1);
    EXPECT_TRUE(completions.isEmpty());
    // The next poll waits for the clock: nothing before two seconds, then the answer at the limit is taken.
    clock.advance(std::chrono::milliseconds(1999));
    QCoreApplication::processEvents();
    EXPECT_EQ(polls, 1);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !completions.isEmpty(); }));
    EXPECT_EQ(completions.first(), QByteArray(R"({"result":[]})"));
    EXPECT_TRUE(testsupport::spinUntil([&] { return gateway->phase() == RemoteGateway::Phase::connected; }));
    EXPECT_EQ(reloads, 0);
}

}  // namespace
