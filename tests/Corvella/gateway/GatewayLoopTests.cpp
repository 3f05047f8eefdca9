#include "JSONPrinting.h"
#include "GatewayFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <mutex>

namespace {

using Phase = corvella::gateway::RemoteGateway::Phase;

class GatewayLoopTest : public GatewayFixture {};

TEST_F(GatewayLoopTest, PairingFailuresLeaveTheGatewayOffWithAMessage) {
    struct Case {
        const char* what;
        std::optional<QString> token;
        std::optional<FakeHttpSession::Answer> relay;
        bool insecure;
        const char* message;
        Phase phase;
    };
    const char* unreachable = "Corvella could not reach your account. Try again shortly.";
    const Case cases[] = {
        {"signed out", std::nullopt, std::nullopt, false, "Sign in to your account first.", Phase::off},
        {"401", "t", FakeHttpSession::status(401), false, "Your sign-in has expired. Sign in again.", Phase::off},
        {"500", "t", FakeHttpSession::status(500), false, unreachable, Phase::off},
        {"no answer", "t", FakeHttpSession::failure(tessaline::HttpTransportError::failed), false, unreachable,
         Phase::off},
        {"id not a plain token", "t", FakeHttpSession::status(201, R"({"gateway":{"id":"../x"},"secret":"s"})"), false,
         unreachable, Phase::off},
        {"insecure relay", "t", std::nullopt, true, unreachable, Phase::off},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sessionToken = c.token;
        insecureRelay = c.insecure;
        session->script.clear();
        if (c.relay) session->script.push_back(*c.relay);
        makeGateway();
        testsupport::await(gateway->turnOn());
        EXPECT_EQ(gateway->phase(), c.phase);
        EXPECT_EQ(gateway->lastError(), QString::fromUtf8(c.message));
        EXPECT_FALSE(gateway->store().pairedID());
        EXPECT_FALSE(preferences->contains("remote_gateway_enabled"));
        EXPECT_FALSE(gateway->isLoopRunning());
    }
}

TEST_F(GatewayLoopTest, AFailedSecretWriteEndsPairingAndUnregisters) {
    secrets.noService = true;
    session->script.push_back(FakeHttpSession::status(201, R"({"gateway":{"id":"gw1"},"secret":"s"})"));
    session->script.push_back(FakeHttpSession::status(200));
    testsupport::await(gateway->turnOn());
    EXPECT_EQ(gateway->phase(), Phase::off);
    EXPECT_TRUE(gateway->lastError().contains("keyring"));
    EXPECT_FALSE(gateway->isLoopRunning());
    EXPECT_FALSE(preferences->contains("remote_gateway_id"));
    EXPECT_FALSE(preferences->contains("remote_gateway_enabled"));
    ASSERT_EQ(session->requests.size(), 2u);
    EXPECT_EQ(session->requests[1].method, "DELETE");
    EXPECT_EQ(requestPath(1), "/api/v1/gateways/gw1");
}

TEST_F(GatewayLoopTest, DisplayNameIsCutToEightyCharactersOrNamesTheComputer) {
    for (const auto& [host, expected] : std::initializer_list<std::pair<QString, QString>>{
             {QString(100, u'a'), QString(80, u'a')}, {QString(), QStringLiteral("Computer")}}) {
        hostName = host;
        session->requests.clear();
        session->script.push_back(FakeHttpSession::status(401));
        makeGateway();
        testsupport::await(gateway->turnOn());
        ASSERT_EQ(session->requests.size(), 1u);
        EXPECT_EQ(session->requests[0].body, corvella::gateway::JSONValue::object({{"name", expected}}).compact());
    }
}

TEST_F(GatewayLoopTest, FailuresBackOffAndASuccessResetsTheWait) {
    pairAndConnect();
    EXPECT_TRUE(preferences->boolValue("remote_gateway_enabled"));
    EXPECT_EQ(requestPath(1), "/api/v1/gateways/gw1/poll");
    QList<int> waits;
    for (int i = 0; i < 7; ++i) {
        answer(FakeHttpSession::status(500));
        EXPECT_EQ(gateway->phase(), Phase::retrying);
        waits << secondsUntilNextRequest();
    }
    EXPECT_EQ(waits, QList<int>({2, 4, 8, 16, 32, 60, 60}));
    EXPECT_EQ(gateway->lastError(), "Corvella cannot reach your account. It will keep trying.");

    answer(FakeHttpSession::status(204));
    EXPECT_EQ(gateway->phase(), Phase::connected);
    EXPECT_EQ(gateway->lastError(), QString());
    EXPECT_EQ(gateway->lastPoll(), clock.now());
    EXPECT_EQ(secondsUntilNextRequest(), 1);
    answer(FakeHttpSession::status(500));
    EXPECT_EQ(secondsUntilNextRequest(), 2);
}

TEST_F(GatewayLoopTest, AnUnauthorizedPollForgetsThePairing) {
    pairAndConnect();
    answer(FakeHttpSession::status(401));
    EXPECT_EQ(gateway->phase(), Phase::off);
    EXPECT_EQ(gateway->lastError(), "This computer was removed from your account. Turn it on to connect again.");
    EXPECT_FALSE(gateway->store().pairedID());
    EXPECT_TRUE(testsupport::spinUntil([&] { return !secrets.contains("com.corvella.remote-gateway", "gw1"); }));
    EXPECT_FALSE(preferences->boolValue("remote_gateway_enabled"));
    EXPECT_FALSE(gateway->isLoopRunning());
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(GatewayLoopTest, OperationsAreCompletedAndWritesReloadTheLibraries) {
    pairAndConnect();
    // A write that works reloads before its completion is sent; the next poll follows at once.
    answer(FakeHttpSession::status(
        200, R"({"operation":{"id":"op1","name":"create_task","arguments":{"title":"Call Ann"}}})"));
    ASSERT_GE(session->requests.size(), 3u);
    EXPECT_EQ(requestPath(2), "/api/v1/gateways/gw1/operations/op1/complete");
    EXPECT_EQ(session->requests[2].headers.value(1).second, "Bearer s3cret");
    const auto result = corvella::gateway::JSONValue::parse(session->requests[2].body);
    EXPECT_EQ(result.find("result")->stringMember("title"), "Call Ann");
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(QDir(library + "/Tasks").entryList(QDir::Files).size(), 1);
    answer(FakeHttpSession::status(200));  // the completion

    struct Case {
        const char* operation;
        const char* completion;
    };
    const Case cases[] = {
        {R"({"id":"op2","name":"create_task","arguments":{"title":"  "}})", R"({"error":"A task needs a title."})"},
        {R"({"id":"op3","name":"create_task","arguments":{"title":[1]}})", R"({"error":"gateway_error"})"},
        {R"({"id":"op4","name":"format_disk"})", R"({"error":"unsupported_operation"})"},
        {R"({"id":"op5","name":"list_notes","arguments":[]})", R"({"error":"unsupported_operation"})"},
        {R"({"id":"op6","name":"list_spaces"})", R"({"result":[]})"},
    };
    for (const auto& c : cases) {
        answer(FakeHttpSession::status(200, QByteArray(R"({"operation":)") + c.operation + "}"));
        answer(FakeHttpSession::status(200));  // the completion
        EXPECT_EQ(session->requests[session->requests.size() - 2].body, QByteArray(c.completion)) << c.operation;
    }
    EXPECT_EQ(reloads, 1);
}

TEST_F(GatewayLoopTest, CompletionIsTriedThreeTimes) {
    pairAndConnect();
    answer(FakeHttpSession::status(200, R"({"operation":{"id":"op1","name":"list_spaces"}})"));
    answer(FakeHttpSession::status(500));
    EXPECT_EQ(secondsUntilNextRequest(), 1);
    answer(FakeHttpSession::status(500));
    EXPECT_EQ(secondsUntilNextRequest(), 1);
    answer(FakeHttpSession::status(202));
    EXPECT_EQ(gateway->phase(), Phase::connected);
    EXPECT_EQ(requestPath(session->requests.size() - 1), "/api/v1/gateways/gw1/poll");

    // Three failures fail the cycle; a 401 ends the loop at once.
    answer(FakeHttpSession::status(200, R"({"operation":{"id":"op2","name":"list_spaces"}})"));
    for (int i = 0; i < 2; ++i) {
        answer(FakeHttpSession::status(503));
        secondsUntilNextRequest();
    }
    answer(FakeHttpSession::status(503));
    EXPECT_EQ(gateway->phase(), Phase::retrying);
    EXPECT_EQ(secondsUntilNextRequest(), 2);
    answer(FakeHttpSession::status(200, R"({"operation":{"id":"op3","name":"list_spaces"}})"));
    answer(FakeHttpSession::status(401));
    EXPECT_EQ(gateway->phase(), Phase::off);
    EXPECT_FALSE(gateway->store().pairedID());
}

TEST_F(GatewayLoopTest, StopKeepsThePairingAndDisconnectForgetsIt) {
    pairAndConnect();
    gateway->stop();
    EXPECT_EQ(gateway->phase(), Phase::off);
    EXPECT_FALSE(preferences->boolValue("remote_gateway_enabled"));
    EXPECT_TRUE(session->held.back()->cancelled);
    const auto sent = session->requests.size();

    // Back on without registering again; turning on while running changes nothing.
    testsupport::await(gateway->turnOn());
    EXPECT_EQ(gateway->phase(), Phase::connected);
    ASSERT_TRUE(testsupport::spinUntil([&] { return session->requests.size() == sent + 1; }));
    EXPECT_EQ(requestPath(sent), "/api/v1/gateways/gw1/poll");
    testsupport::await(gateway->turnOn());
    EXPECT_EQ(session->requests.size(), sent + 1);

    // Offline: the pairing is forgotten locally and the user is told where to remove it.
    session->script.push_back(FakeHttpSession::failure(tessaline::HttpTransportError::failed));
    testsupport::await(gateway->disconnect());
    EXPECT_EQ(gateway->phase(), Phase::off);
    EXPECT_EQ(gateway->lastError(),
              "This computer is still listed on your account. Remove it at https://account.example/devices.");
    EXPECT_FALSE(gateway->store().pairedID());
    EXPECT_FALSE(preferences->contains("remote_gateway_id"));
}

// The token is in the keyring, whose read can wait on an unlock prompt: pairing and disconnecting ask
// for it away from the interface's thread, which stays free meanwhile.
TEST_F(GatewayLoopTest, TheSessionTokenIsReadAwayFromTheInterfaceThread) {
    std::mutex lock;
    QList<bool> onInterfaceThread;
    tokenSource = [&]() -> std::optional<QString> {
        const std::lock_guard held(lock);
        onInterfaceThread << (QThread::currentThread() == QCoreApplication::instance()->thread());
        return QStringLiteral("token");
    };
    pairAndConnect();
    session->script.push_back(FakeHttpSession::status(200));
    testsupport::await(gateway->disconnect());
    EXPECT_EQ(gateway->lastError(), "") << "the relay was told with the token";
    const std::lock_guard held(lock);
    EXPECT_EQ(onInterfaceThread, (QList<bool>{false, false}));
}

// The keyring's writes may wait on an unlock prompt as its reads do: the secret is kept at pairing, and
// forgotten when the account removed this computer or at a disconnect, away from the interface's thread.
TEST_F(GatewayLoopTest, TheSecretIsKeptAndForgottenAwayFromTheInterfaceThread) {
    const struct {
        const char* name;
        std::function<void()> forget;
    } cases[] = {
        {"removed from the account", [&] { answer(FakeHttpSession::status(401)); }},
        {"disconnected",
         [&] {
             session->script.push_back(FakeHttpSession::status(200));
             testsupport::await(gateway->disconnect());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session = std::make_shared<FakeHttpSession>();
        makeGateway();
        pairAndConnect();
        EXPECT_TRUE(secrets.contains("com.corvella.remote-gateway", "gw1"));
        c.forget();
        EXPECT_FALSE(preferences->contains("remote_gateway_id"));
        EXPECT_TRUE(testsupport::spinUntil([&] { return !secrets.contains("com.corvella.remote-gateway", "gw1"); }));
    }
    const std::vector<std::thread::id> writers = secrets.writers();
    ASSERT_FALSE(writers.empty());
    EXPECT_EQ(std::ranges::count(writers, std::this_thread::get_id()), 0);
}

TEST_F(GatewayLoopTest, LaunchStartsOnlyWhenOnAndPaired) {
    preferences->setValue("remote_gateway_enabled", true);
    preferences->setValue("remote_gateway_id", "gw1");
    gateway->startIfEnabled();  // no secret
    ASSERT_TRUE(testsupport::spinUntil([&] { return secrets.reads() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(gateway->phase(), Phase::off);
    EXPECT_FALSE(gateway->isLoopRunning());
    EXPECT_EQ(gateway->lastError(), "") << "nothing to read is no failure to read";

    secrets.save("com.corvella.remote-gateway", "gw1", "s");
    gateway->startIfEnabled();
    EXPECT_TRUE(testsupport::spinUntil([&] { return gateway->phase() == Phase::connected; }));
    EXPECT_TRUE(testsupport::spinUntil([&] { return session->held.size() == 1; }));
    gateway->stop();
}

// The pairing's secret is in the keyring, which may wait on an unlock prompt or never answer: the launch and a
// turning on go on while it is asked, away from the interface thread, and the gateway starts once it answers.
TEST_F(GatewayLoopTest, TheKeyringIsAskedForThePairingWithoutHoldingTheInterface) {
    std::optional<QCoro::Task<>> turning;
    const std::pair<const char*, std::function<void()>> starts[] = {
        {"the launch", [&] { gateway->startIfEnabled(); }},
        {"turning on", [&] { turning.emplace(gateway->turnOn()); }},
    };
    preferences->setValue("remote_gateway_id", "gw1");
    secrets.save("com.corvella.remote-gateway", "gw1", "s3cret");
    for (const auto& [what, start] : starts) {
        SCOPED_TRACE(what);
        preferences->setValue("remote_gateway_enabled", true);
        const auto sent = session->requests.size();
        const int answered = secrets.answeredHeldReads();
        secrets.holdReads();
        start();
        EXPECT_EQ(secrets.answeredHeldReads(), answered) << "returned only once the keyring answered";
        EXPECT_FALSE(gateway->isLoopRunning());
        secrets.releaseReads();
        EXPECT_TRUE(testsupport::spinUntil([&] { return gateway->phase() == Phase::connected; }));
        ASSERT_TRUE(testsupport::spinUntil([&] { return session->requests.size() == sent + 1; }));
        EXPECT_EQ(requestPath(sent), "/api/v1/gateways/gw1/poll");
        gateway->stop();
    }
}

// A keyring that cannot give the secret (it did not answer in time, or stays locked) leaves remote access off
// with a word to the user; turning on then does not pair this computer a second time.
TEST_F(GatewayLoopTest, AKeyringThatCannotGiveThePairingIsSaidAndNotPairedAgain) {
    preferences->setValue("remote_gateway_id", "gw1");
    secrets.save("com.corvella.remote-gateway", "gw1", "s3cret");
    const QString said = "Corvella could not read the connection from your keyring. Unlock your keyring, or start "
                         "one, and turn remote access on again.";
    for (const bool unanswered : {true, false}) {
        SCOPED_TRACE(unanswered ? "did not answer" : "locked");
        secrets.silent = unanswered;
        secrets.locked = !unanswered;
        preferences->setValue("remote_gateway_enabled", true);
        gateway->startIfEnabled();
        EXPECT_TRUE(testsupport::spinUntil([&] { return gateway->lastError() == said; })) << gateway->lastError().toStdString();
        EXPECT_EQ(gateway->phase(), Phase::off);
        EXPECT_TRUE(preferences->boolValue("remote_gateway_enabled")) << "the user's choice stays";

        makeGateway();
        testsupport::await(gateway->turnOn());
        EXPECT_EQ(gateway->lastError(), said);
        EXPECT_EQ(gateway->phase(), Phase::off);
        EXPECT_TRUE(session->requests.empty()) << "nothing is registered again";
        makeGateway();
    }
}

}  // namespace
