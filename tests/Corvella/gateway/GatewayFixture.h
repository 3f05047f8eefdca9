#pragma once

#include "JSONPrinting.h"
#include "Corvella/gateway/RemoteGateway.h"
#include "Corvella/server/KeyringReads.h"
#include "Corvella/server/FakeHttpSession.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Preferences.h"
#include "platform/keychain/FakeSecretStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

// A gateway over a fake relay session, a fake secret store, private preferences and a manual clock.
class GatewayFixture : public ::testing::Test {
protected:
    using Gateway = corvella::gateway::RemoteGateway;
    using Client = corvella::gateway::RemoteGatewayClient;

    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        library = tmp_.path() + "/library";
        QDir().mkpath(library);
        preferences = std::make_unique<tessaline::Preferences>(tmp_.path() + "/prefs.conf");
        makeGateway();
    }
    void TearDown() override {
        // A forgotten pairing's secret is removed on a keyring thread: done before the keyring goes.
        corvella::keyringReaders().waitForDone();
    }

    void makeGateway() {
        Gateway::Environment env;
        env.makeClient = [this] {
            if (insecureRelay) return Client("ftp://relay.example", session, false);
            return Client("https://relay.example/", session, false);
        };
        env.root = [this] { return library; };
        env.sessionToken = [this] { return tokenSource ? tokenSource() : sessionToken; };
        env.sessionRefused = [this] {
            if (onSessionRefused) onSessionRefused();
        };
        env.hostName = [this] { return hostName; };
        env.reloadLibraries = [this] { ++reloads; };
        env.accountPage = "https://account.example/devices";
        gateway = std::make_unique<Gateway>(
            corvella::gateway::RemoteGatewayStore("com.corvella.remote-gateway", secrets, *preferences), env, clock);
    }

    // Pairs through the relay and leaves the loop's first poll waiting for an answer.
    void pairAndConnect() {
        session->script.push_back(FakeHttpSession::status(201, R"({"gateway":{"id":"gw1"},"secret":"s3cret"})"));
        testsupport::await(gateway->turnOn());
        ASSERT_EQ(gateway->phase(), Gateway::Phase::connected);
        ASSERT_TRUE(testsupport::spinUntil([&] { return session->held.size() == 1; }));
    }

    // Answers the request that is waiting and lets the gateway run until it waits again.
    void answer(FakeHttpSession::Answer a) {
        const auto before = session->requests.size();
        const auto pending = session->held.back();
        pending->finish(std::move(a));
        testsupport::spinUntil(
            [&] { return session->requests.size() > before || clock.pendingTimers() > 0 || !gateway->isLoopRunning(); },
            std::chrono::seconds(10));
    }

    // The wait before the next poll: advances the clock a second at a time until a request goes out.
    int secondsUntilNextRequest() {
        const auto before = session->requests.size();
        for (int s = 1; s <= 120; ++s) {
            clock.advance(std::chrono::seconds(1));
            if (testsupport::spinUntil([&] { return session->requests.size() > before; },
                                       std::chrono::milliseconds(20)))
                return s;
        }
        return -1;
    }

    QByteArray requestPath(std::size_t i) const {
        return session->requests.at(i).url.path(QUrl::FullyEncoded).toUtf8();
    }

    QTemporaryDir tmp_;
    QString library;
    std::shared_ptr<FakeHttpSession> session = std::make_shared<FakeHttpSession>();
    platform::keychain::FakeSecretStore secrets;
    std::unique_ptr<tessaline::Preferences> preferences;
    tessaline::ManualClock clock;
    std::optional<QString> sessionToken = QStringLiteral("token");
    // Where the gateway asks for the token, and who hears that it was refused; read at each call.
    std::function<std::optional<QString>()> tokenSource;
    std::function<void()> onSessionRefused;
    QString hostName = QStringLiteral("Desk");
    bool insecureRelay = false;
    int reloads = 0;
    std::unique_ptr<Gateway> gateway;
};
