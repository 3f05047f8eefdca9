// The client's own cost per request on loopback (signing, TLS with a reused connection, JSON),
// against the 4 s rewrite budget; and the device identifier's start-up cost.
#include "../../tests/e2e/server/TestHttpsServer.h"
#include "../../tests/servertrust/TestPKI.h"
#include "Corvella/server/EnhancementClient.h"
#include "Corvella/server/RequestSigning.h"
#include "platform/keychain/FakeSecretStore.h"
#include "servertrust/DeviceFingerprint.h"
#include "servertrust/PinnedSession.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSslKey>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace corvella;

namespace {

const QString secret = QStringLiteral("bench-key");

struct Loopback {
    TestHttpsServer server{configuration()};
    EnhancementClient client;

    static QSslConfiguration configuration() {
        TestPKI& pki = TestPKI::shared();
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.setPrivateKey(QSslKey(pki.key("leaf"), QSsl::Ec, QSsl::Pem));
        c.setLocalCertificateChain({QSslCertificate(pki.pem("leaf")), QSslCertificate(pki.pem("intermediate"))});
        return c;
    }

    Loopback() {
        tessaline::ServiceEnvironment env;
        env.pinnedPublicKeyHashes = {TestPKI::shared().spkiSha256("intermediate")};
        env.extraTrustAnchors = {TestPKI::shared().der("root")};
        tessaline::ServiceEnvironment::install(env);
        server.listen(QHostAddress::LocalHost);
        server.handler = [](const TestHttpsServer::Request&) {
            return std::optional<QByteArray>(TestHttpsServer::response(200, R"({"text":"Rewritten text."})"));
        };
        client.session = std::make_shared<tessaline::PinnedSession>(120);
        client.secret = secret;
        client.deviceIDProvider = [] { return QStringLiteral("0123456789abcdef0123456789abcdef"); };
        client.consent = [](EnhancementClient::Purpose) { return true; };
        client.baseURL = QUrl(QStringLiteral("https://localhost:%1").arg(server.serverPort()));
    }
};

const QString prompt = QStringLiteral("Remove filler words and false starts. ").repeated(40);
const QString transcript =
    QStringLiteral("so um i think we should ship it on friday because the tests are green ").repeated(20);

void BM_RequestOnLoopback(benchmark::State& state) {
    static Loopback loopback;
    // The first request pays the handshake and the pin check.
    testsupport::await(loopback.client.enhance(prompt, transcript, false, EnhancementClient::Purpose::rewrite));
    for (auto _ : state) {
        const QString text =
            testsupport::await(loopback.client.enhance(prompt, transcript, false, EnhancementClient::Purpose::rewrite));
        benchmark::DoNotOptimize(text);
    }
    state.counters["handshakes"] = loopback.server.handshakes;
}
BENCHMARK(BM_RequestOnLoopback)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FirstRequestWithHandshake(benchmark::State& state) {
    for (auto _ : state) {
        Loopback loopback;
        testsupport::await(loopback.client.enhance(prompt, transcript, false, EnhancementClient::Purpose::rewrite));
    }
}
BENCHMARK(BM_FirstRequestWithHandshake)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SignAndEncode(benchmark::State& state) {
    for (auto _ : state) {
        const QByteArray body = EnhancementClient::requestBody(prompt, transcript, false, std::nullopt);
        benchmark::DoNotOptimize(requestSignature(QStringLiteral("1700000000"), body, secret));
    }
}
BENCHMARK(BM_SignAndEncode)->Unit(benchmark::kMicrosecond);

void BM_DeviceIdentifier(benchmark::State& state) {
    platform::keychain::FakeSecretStore store;
    tessaline::SecureStorage storage(store);
    QTemporaryDir dir;
    tessaline::DeviceFingerprint fingerprint(storage, tessaline::HardwareIdentity(), dir.filePath(QStringLiteral("s")));
    for (auto _ : state) benchmark::DoNotOptimize(fingerprint.generate());
}
BENCHMARK(BM_DeviceIdentifier)->Unit(benchmark::kMicrosecond);

// With the desktop's Secret Service (skipped when the session has none).
void BM_DeviceIdentifierWithSecretService(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        state.SkipWithError("no session bus");
        return;
    }
    tessaline::DeviceFingerprint fingerprint = tessaline::DeviceFingerprint::live();
    for (auto _ : state) benchmark::DoNotOptimize(fingerprint.generate());
}
BENCHMARK(BM_DeviceIdentifierWithSecretService)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.corvella.*=false"));
    tessaline::ServiceEnvironment::install({});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
