#include "Corvella/gateway/RemoteGatewayClient.h"
#include "Corvella/server/FakeHttpSession.h"
#include "JSONPrinting.h"
#include "servertrust/PinnedSession.h"
#include "support/FloodServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

using corvella::gateway::JSONValue;
using Client = corvella::gateway::RemoteGatewayClient;
using Kind = Client::ErrorKind;

namespace {

template <typename T>
std::optional<Client::ClientError> clientErrorOf(QCoro::Task<T>&& task) {
    try {
        testsupport::await(std::move(task));
    } catch (const Client::ClientError& e) {
        return e;
    }
    return std::nullopt;
}

class RelayClientTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeHttpSession> session = std::make_shared<FakeHttpSession>();
    Client client{"https://relay.example/base/", session, false};
    QString url(std::size_t i) const { return session->requests.at(i).url.toString(QUrl::FullyEncoded); }
};

TEST_F(RelayClientTest, BaseAddressMustBeSecure) {
    const std::tuple<const char*, bool, bool> cases[] = {
        {"https://relay.example", false, true},
        {"https://relay.example/", false, true},
        {"http://localhost:8080", true, true},
        {"http://127.0.0.1:9/", true, true},
        {"http://localhost:8080", false, false},  // release builds: https only
        {"http://relay.example", true, false},
        {"ftp://relay.example", true, false},
        {"not a url", true, false},
        {"", true, false},
    };
    for (const auto& [base, loopback, accepted] : cases) {
        bool ok = true;
        try {
            Client(base, session, loopback);
        } catch (const Client::ClientError& e) {
            ok = false;
            EXPECT_EQ(e.kind(), Kind::insecureURL);
        }
        EXPECT_EQ(ok, accepted) << base << " loopback " << loopback;
    }
}

TEST_F(RelayClientTest, RegisterReadsTheIssuedPairing) {
    session->script.push_back(FakeHttpSession::status(201, R"({"gateway":{"id":"gw-1","x":1},"secret":"s/1"})"));
    const auto [id, secret] = testsupport::await(client.registerGateway("Desk", "tok"));
    EXPECT_EQ(id, "gw-1");
    EXPECT_EQ(secret, "s/1");
    const auto& r = session->requests.at(0);
    EXPECT_EQ(url(0), "https://relay.example/base/api/v1/gateways");
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body, QByteArray(R"({"name":"Desk"})"));
    EXPECT_EQ(r.headers.value(0), qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    EXPECT_EQ(r.headers.value(1), qMakePair(QByteArray("X-Corvella-Session"), QByteArray("tok")));

    const std::pair<FakeHttpSession::Answer, Client::ClientError> refused[] = {
        {FakeHttpSession::status(201, R"({"gateway":{"id":"gw","secret":"s"}})"),
         Client::ClientError(Kind::rejected, 201)},
        {FakeHttpSession::status(201, R"({"gateway":{"id":7},"secret":"s"})"),
         Client::ClientError(Kind::rejected, 201)},
        {FakeHttpSession::status(201, R"({"gateway":{"id":"a/b"},"secret":"s"})"),
         Client::ClientError(Kind::rejected, 201)},
        {FakeHttpSession::status(201, "not json"), Client::ClientError(Kind::rejected, 201)},
        {FakeHttpSession::status(200), Client::ClientError(Kind::rejected, 200)},
        {FakeHttpSession::status(401), Client::ClientError(Kind::unauthorized)},
        {FakeHttpSession::failure(tessaline::HttpTransportError::timedOut), Client::ClientError(Kind::unreachable)},
    };
    for (const auto& [answer, error] : refused) {
        session->script.push_back(answer);
        EXPECT_EQ(clientErrorOf(client.registerGateway("Desk", "tok")), error) << error.message().toStdString();
    }
}

TEST_F(RelayClientTest, PollReadsOneOperation) {
    session->script.push_back(FakeHttpSession::status(200, R"({"operation":{"id":"op1","name":"list_notes"}})"));
    auto queued = testsupport::await(client.poll("gw1", "sec"));
    ASSERT_TRUE(queued);
    EXPECT_EQ(*queued, (Client::Queued{"op1", "list_notes", JSONValue(JSONValue::Object{}), {}}));
    EXPECT_EQ(url(0), "https://relay.example/base/api/v1/gateways/gw1/poll");
    EXPECT_EQ(session->requests[0].body, "{}");
    EXPECT_EQ(session->requests[0].headers.value(1).second, "Bearer sec");

    session->script.push_back(FakeHttpSession::status(
        200, R"({"operation":{"id":"op2","name":"n","arguments":null,"scopes":["a",1,"writeConsentSettings"]}})"));
    queued = testsupport::await(client.poll("gw1", "sec"));
    EXPECT_EQ(queued->arguments, JSONValue());
    EXPECT_EQ(queued->scopes, QStringList({"a", "writeConsentSettings"}));

    session->script.push_back(FakeHttpSession::status(204));
    EXPECT_FALSE(testsupport::await(client.poll("gw1", "sec")));

    // An answer over the cap is refused before it is parsed.
    const QByteArray json = R"({"operation":{"id":"op3","name":"list_notes"}})";
    const QByteArray atCap = json + QByteArray(Client::maxAnswerBytes - json.size(), ' ');
    session->script.push_back(FakeHttpSession::status(200, atCap));
    EXPECT_TRUE(testsupport::await(client.poll("gw1", "sec")));
    session->script.push_back(FakeHttpSession::status(200, atCap + ' '));
    EXPECT_EQ(clientErrorOf(client.poll("gw1", "sec")), Client::ClientError(Kind::rejected, 200));

    for (const char* body :
         {R"({"operation":{"id":5,"name":"n"}})", "", R"({"op":{}})", R"({"operation":{"id":"../../x","name":"n"}})"}) {
        session->script.push_back(FakeHttpSession::status(200, body));
        EXPECT_EQ(clientErrorOf(client.poll("gw1", "sec")), Client::ClientError(Kind::rejected, 200)) << body;
    }
    session->script.push_back(FakeHttpSession::status(401));
    EXPECT_EQ(clientErrorOf(client.poll("gw1", "sec")), Client::ClientError(Kind::unauthorized));
    // A stored identifier that is no plain token never reaches a request.
    const auto sent = session->requests.size();
    EXPECT_EQ(clientErrorOf(client.poll("gw1/../other", "sec"))->kind(), Kind::rejected);
    EXPECT_EQ(session->requests.size(), sent);
}

TEST_F(RelayClientTest, UnregisterAndCompleteStatuses) {
    session->script.push_back(FakeHttpSession::status(404));
    testsupport::await(client.unregister("gw1", "tok"));
    EXPECT_EQ(session->requests[0].method, "DELETE");
    EXPECT_EQ(url(0), "https://relay.example/base/api/v1/gateways/gw1");
    session->script.push_back(FakeHttpSession::status(500));
    EXPECT_EQ(clientErrorOf(client.unregister("gw1", "tok")), Client::ClientError(Kind::rejected, 500));

    session->script.push_back(FakeHttpSession::status(202));
    testsupport::await(client.complete("gw1", "sec", "op~1", Client::Outcome::failure("gateway_error")));
    EXPECT_EQ(url(2), "https://relay.example/base/api/v1/gateways/gw1/operations/op~1/complete");
    EXPECT_EQ(session->requests[2].body, QByteArray(R"({"error":"gateway_error"})"));
    session->script.push_back(FakeHttpSession::status(401));
    EXPECT_EQ(clientErrorOf(client.complete("gw1", "sec", "op", Client::Outcome::success(1))),
              Client::ClientError(Kind::unauthorized));
}

TEST_F(RelayClientTest, ResultsOverTheLimitAreReplaced) {
    const qsizetype overhead = QByteArray(R"({"result":""})").size();
    const auto bodyFor = [&](qsizetype size) {
        return Client::completionBody(Client::Outcome::success(QString(size - overhead, u'x')));
    };
    EXPECT_EQ(bodyFor(Client::maxResultBytes).size(), Client::maxResultBytes);
    EXPECT_EQ(bodyFor(Client::maxResultBytes + 1), QByteArray(R"({"error":"result_too_large"})"));
    // Errors are sent as they are.
    const QString longError(600'000, u'e');
    EXPECT_GT(Client::completionBody(Client::Outcome::failure(longError)).size(), Client::maxResultBytes);
}

TEST_F(RelayClientTest, CancellationIsNotUnreachable) {
    const auto token = tessaline::CancellationToken::make();
    auto polling = [&]() -> QCoro::Task<bool> {
        auto p = client.poll("gw1", "sec", token);
        co_return (co_await std::move(p)).has_value();
    };
    bool cancelled = false;
    auto running = [&]() -> QCoro::Task<> {
        try {
            auto p = polling();
            co_await std::move(p);
        } catch (const tessaline::CancellationError&) {
            cancelled = true;
        }
    };
    auto task = running();
    ASSERT_TRUE(testsupport::spinUntil([&] { return session->held.size() == 1; }));
    token.cancel();
    EXPECT_TRUE(testsupport::spinUntil([&] { return cancelled; }));
}

}  // namespace

TEST(RelayClientOverLoopback, AnAnswerPastTheCapStopsArriving) {
    // Made as it is sent, so only what crosses costs anything. Loopback moves about a gigabyte a second:
    // the bound below leaves a busy machine's client a second to hang up, and a client that never does
    // is still far from it.
    constexpr qint64 flood = qint64(1) << 34;
    const QByteArray operation = R"({"operation":{"id":"op1","name":"notes.list","arguments":{"q":")";
    const QByteArray pollPath = "/api/v1/gateways/gw1/poll";
    const QByteArray completePath = "/api/v1/gateways/gw1/operations/op1/complete";
    struct Case {
        const char* what;
        QByteArray path;
        FloodServer::Route route;
        std::optional<Client::ClientError> error;
        bool cut;
    };
    const Case cases[] = {
        {"an operation just under the cap",
         pollPath,
         {200, operation + QByteArray(Client::maxAnswerBytes - 200, 'a') + R"("}}})"},
         std::nullopt,
         false},
        {"a poll answer past the cap, length announced",
         pollPath,
         {200, operation, flood},
         Client::ClientError(Kind::rejected, 200),
         true},
        {"a poll answer past the cap, no length",
         pollPath,
         {200, operation, flood, false},
         Client::ClientError(Kind::rejected, 200),
         true},
        // A completion is judged by its status alone; its body is never held beyond the cap.
        {"a completion answer past the cap", completePath, {200, {}, flood, false}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FloodServerThread server;
        server.route(c.path, c.route);
        Client client(server.base(), std::make_shared<tessaline::PinnedSession>(30), true);
        std::optional<Client::ClientError> error;
        auto asking = [&]() -> QCoro::Task<> {
            try {
                if (c.path == pollPath) {
                    auto polling = client.poll("gw1", "sec");
                    const auto queued = co_await std::move(polling);
                    EXPECT_TRUE(queued.has_value());
                    if (queued) {
                        EXPECT_EQ(queued->id, "op1");
                    }
                } else {
                    auto completing = client.complete("gw1", "sec", "op1", Client::Outcome::success(JSONValue(true)));
                    co_await std::move(completing);
                }
            } catch (const Client::ClientError& e) {
                error = e;
            }
        };
        auto asked = asking();
        if (c.cut) {
            // Events run only until the answer starts, so the app has taken next to none of it; then its
            // thread is busy for half a second. The client must hold the answer off meanwhile: what crosses is
            // what the sockets hold, not what the server can send.
            QElapsedTimer waited;
            waited.start();
            while (server.sent(c.path).bytes == 0 && waited.elapsed() < 30'000) QCoreApplication::processEvents();
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < 500 && server.sent(c.path).bytes < Client::maxAnswerBytes) QThread::msleep(10);
            EXPECT_LT(server.sent(c.path).bytes, Client::maxAnswerBytes);
        }
        testsupport::await(std::move(asked));
        EXPECT_EQ(error, c.error);
        if (c.cut) {
            EXPECT_TRUE(testsupport::spinUntil([&] { return server.sent(c.path).closedEarly; }));
            EXPECT_LT(server.sent(c.path).bytes, flood / 16);
        }
    }
}
