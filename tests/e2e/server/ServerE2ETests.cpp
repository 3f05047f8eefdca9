#include "../../servertrust/TestPKI.h"
#include "Corvella/server/EnhancementService.h"
#include "Corvella/server/RequestSigning.h"
#include "TessalineUtils/Preferences.h"
#include "TestHttpsServer.h"
#include "servertrust/PinnedSession.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

using namespace corvella;
using tessaline::PinnedSession;
using tessaline::ServiceEnvironment;
using ClientError = EnhancementClient::ClientError;
using ErrorKind = EnhancementClient::ErrorKind;
using K = FallbackReason::Kind;
using testsupport::await;

namespace {

const QString secret = QStringLiteral("e2e-signing-key");

QSslConfiguration serverConfiguration(const char* leaf) {
    TestPKI& pki = TestPKI::shared();
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    const bool rsa = QByteArray(leaf).startsWith("rsa");
    c.setPrivateKey(QSslKey(pki.key(leaf), rsa ? QSsl::Rsa : QSsl::Ec, QSsl::Pem));
    QList<QSslCertificate> chain{QSslCertificate(pki.pem(leaf))};
    if (QByteArray(leaf) != "otherLeaf") chain.append(QSslCertificate(pki.pem("intermediate")));
    c.setLocalCertificateChain(chain);
    c.setPeerVerifyMode(QSslSocket::VerifyNone);
    return c;
}

// The server's side of the signature check: timestamp near now, HMAC over "ts.body".
bool signatureValid(const TestHttpsServer::Request& r) {
    const QByteArray header = r.headers.value("x-corvella-signature");
    const qsizetype dot = header.indexOf('.');
    if (dot <= 0) return false;
    const QString ts = QString::fromLatin1(header.left(dot));
    if (std::abs(ts.toLongLong() - QDateTime::currentSecsSinceEpoch()) > 300) return false;
    return requestSignature(ts, r.body, secret).toLatin1() == header;
}

struct E2E {
    TestHttpsServer server;
    std::shared_ptr<PinnedSession> session;
    EnhancementClient client;

    explicit E2E(QSet<QString> pins, bool trustTestRoot = true, const char* leaf = "leaf", double timeout = 120)
        : server(serverConfiguration(leaf)) {
        ServiceEnvironment env;
        env.pinnedPublicKeyHashes = std::move(pins);
        if (trustTestRoot) env.extraTrustAnchors = {TestPKI::shared().der("root")};
        ServiceEnvironment::install(env);
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        session = std::make_shared<PinnedSession>(timeout);
        client.session = session;
        client.secret = secret;
        client.deviceIDProvider = [] { return QStringLiteral("0123456789abcdef0123456789abcdef"); };
        client.consent = [](EnhancementClient::Purpose) { return true; };
        client.baseURL = QUrl(QStringLiteral("https://localhost:%1").arg(server.serverPort()));
        server.handler = [](const TestHttpsServer::Request& r) -> std::optional<QByteArray> {
            if (!signatureValid(r)) return TestHttpsServer::response(401, R"({"error":"bad_signature"})");
            return TestHttpsServer::response(200, R"({"text":"Rewritten."})");
        };
    }

    std::optional<ClientError> enhanceError(QString* text = nullptr) {
        try {
            const QString answer = await(client.enhance(QStringLiteral("Fix it."), QStringLiteral("words"), false,
                                                        EnhancementClient::Purpose::rewrite));
            if (text) *text = answer;
        } catch (const ClientError& e) {
            return e;
        }
        return std::nullopt;
    }
};

QString intermediatePin() {
    return TestPKI::shared().spkiSha256("intermediate");
}

}  // namespace

TEST(ServerE2E, SignedRequestsAndEveryStatusOverAPinnedConnection) {
    ASSERT_TRUE(TestPKI::shared().ok());
    E2E e({intermediatePin()});
    QString text;
    ASSERT_FALSE(e.enhanceError(&text));
    EXPECT_EQ(text, QStringLiteral("Rewritten."));
    ASSERT_EQ(e.server.received.size(), 1);
    EXPECT_TRUE(signatureValid(e.server.received[0]));
    EXPECT_EQ(e.server.received[0].path, QByteArray("/v1/enhance"));
    EXPECT_EQ(e.server.received[0].headers.value("x-corvella-device"), QByteArray("0123456789abcdef0123456789abcdef"));

    // A wrong key is caught by the server's check.
    e.client.secret = QStringLiteral("another key");
    EXPECT_EQ(e.enhanceError()->kind(), ErrorKind::unauthorized);
    e.client.secret = secret;

    const QDateTime reset = QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC);
    struct Case {
        QByteArray answer;
        ClientError expected;
    } cases[] = {
        {TestHttpsServer::response(401, "{}"), ClientError(ErrorKind::unauthorized)},
        {TestHttpsServer::response(403, R"({"error":"session_expired"})"), ClientError(ErrorKind::sessionExpired)},
        {TestHttpsServer::response(429, {}, {"X-Corvella-Quota-Reset: 1900000000"}),
         ClientError::quotaExhausted(reset)},
        {TestHttpsServer::response(429), ClientError::quotaExhausted(std::nullopt)},
        {TestHttpsServer::response(500, "internal"), ClientError::server(QStringLiteral("HTTP 500"))},
        // Redirects are not followed: the signed body stays with the pinned server.
        {TestHttpsServer::response(302, {}, {"Location: https://localhost:1/v1/enhance"}),
         ClientError::server(QStringLiteral("HTTP 302"))},
    };
    for (const Case& c : cases) {
        e.server.handler = [&](const TestHttpsServer::Request&) { return std::optional<QByteArray>(c.answer); };
        const auto error = e.enhanceError();
        ASSERT_TRUE(error) << c.answer.constData();
        EXPECT_TRUE(*error == c.expected) << describeEnhancementError(*error).toStdString();
    }
    // Every request rode the one pinned connection.
    EXPECT_EQ(e.server.handshakes, 1);
}

TEST(ServerE2E, PinningRefusesAChainWithoutAPinnedKeyBeforeSendingAnything) {
    ASSERT_TRUE(TestPKI::shared().ok());
    {
        E2E e({TestPKI::shared().spkiSha256("otherLeaf")});
        for (int attempt = 0; attempt < 2; ++attempt) EXPECT_EQ(e.enhanceError()->kind(), ErrorKind::offline);
        EXPECT_TRUE(e.server.received.isEmpty());
    }
    {
        // A leaf under an unpinned root: refused even though its key is pinned.
        E2E e({TestPKI::shared().spkiSha256("otherLeaf")}, true, "otherLeaf");
        EXPECT_EQ(e.enhanceError()->kind(), ErrorKind::offline);
        EXPECT_TRUE(e.server.received.isEmpty());
    }
}

TEST(ServerE2E, NoPinsMeansSystemTrustOnly) {
    ASSERT_TRUE(TestPKI::shared().ok());
    {
        E2E e({}, /*trustTestRoot*/ true);
        EXPECT_FALSE(e.enhanceError());
    }
    {
        E2E e({}, /*trustTestRoot*/ false);
        EXPECT_EQ(e.enhanceError()->kind(), ErrorKind::offline);
        EXPECT_TRUE(e.server.received.isEmpty());
    }
}

TEST(ServerE2E, OverallTimeoutAndCancellationEndAHangingRequest) {
    ASSERT_TRUE(TestPKI::shared().ok());
    E2E e({intermediatePin()}, true, "leaf", /*request timeout*/ 0.5);
    e.server.handler = [](const TestHttpsServer::Request&) { return std::optional<QByteArray>(); };
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(e.enhanceError()->kind(), ErrorKind::timedOut);
    EXPECT_GE(timer.elapsed(), 1400);
    EXPECT_LT(timer.elapsed(), 5000);

    const auto token = tessaline::CancellationToken::make();
    auto task = e.client.enhance(QStringLiteral("p"), QStringLiteral("t"), false, EnhancementClient::Purpose::rewrite,
                                 std::nullopt, token);
    ASSERT_TRUE(testsupport::spinUntil([&] { return e.server.received.size() == 2; }));
    const int before = e.server.disconnects;
    token.cancel();
    EXPECT_THROW(await(std::move(task)), tessaline::CancellationError);
    EXPECT_TRUE(testsupport::spinUntil([&] { return e.server.disconnects > before; }));
}

TEST(ServerE2E, RewritingTypesTheRewriteOrTheSpokenTextWithinTheBudget) {
    ASSERT_TRUE(TestPKI::shared().ok());
    QTemporaryDir dir;
    tessaline::Preferences prefs(dir.path() + QStringLiteral("/prefs.conf"));
    prefs.setValue(QStringLiteral("enhancement_enabled"), true);
    EnhancementPolicy policy(prefs, true, {});
    E2E e({intermediatePin()});
    EnhancementService service(e.client, policy, {}, prefs);

    auto rewritten = await(service.enhance(QStringLiteral("um the words"), QStringLiteral("org.editor"), std::nullopt));
    EXPECT_EQ(rewritten, EnhancementOutcome::enhanced(QStringLiteral("Rewritten.")));

    e.server.handler = [](const TestHttpsServer::Request&) { return std::optional<QByteArray>(); };
    QElapsedTimer timer;
    timer.start();
    auto spoken = await(service.enhance(QStringLiteral("um the words"), QStringLiteral("org.editor"), std::nullopt));
    EXPECT_EQ(spoken, EnhancementOutcome::fellBack(QStringLiteral("um the words"), {K::timedOut}));
    EXPECT_GE(timer.elapsed(), 3900);
    EXPECT_LT(timer.elapsed(), 5000);  // the limit plus the abort, on a loaded machine

    // A server that refuses connections falls back at once.
    e.client.baseURL = QUrl(QStringLiteral("https://localhost:1"));
    EnhancementService refused(e.client, policy, {}, prefs);
    timer.restart();
    auto offline = await(refused.enhance(QStringLiteral("words"), std::nullopt, std::nullopt));
    EXPECT_EQ(offline, EnhancementOutcome::fellBack(QStringLiteral("words"), {K::offline}));
    EXPECT_LT(timer.elapsed(), 4000);
}
