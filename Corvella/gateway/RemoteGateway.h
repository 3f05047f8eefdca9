#pragma once

#include "Corvella/gateway/RemoteGatewayClient.h"
#include "Corvella/gateway/RemoteGatewayStore.h"
#include "Corvella/gateway/RemoteOperations.h"
#include "TessalineUtils/Cancellation.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace tessaline {
class Clock;
}

namespace corvella::gateway {

// Pairs this computer with the relay, polls it while remote access is on, runs each queued
// operation over the library and reports the outcome. Lives on the main thread.
class RemoteGateway : public QObject {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QDateTime lastPoll READ lastPoll NOTIFY lastPollChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
public:
    enum class Phase { off, pairing, connected, retrying };
    Q_ENUM(Phase)

    struct Environment {
        // Builds a relay client; may throw (an insecure address gives insecureURL).
        std::function<RemoteGatewayClient()> makeClient;
        // The library folder now.
        std::function<QString()> root;
        // The account session token, none when signed out; called on a keyring thread, never the main one.
        std::function<std::optional<QString>()> sessionToken;
        // The server refused that token at registration: the account signs out, so that switching
        // on asks for a new sign-in.
        std::function<void()> sessionRefused;
        // The computer's name as the system reports it; empty when it reports none.
        std::function<QString()> hostName;
        // Asks the notes and tasks libraries to reload (main thread).
        std::function<void()> reloadLibraries;
        // Fills in the settings and transcription sides of an operation run.
        std::function<void(RemoteOperations&)> prepareOperations;
        // The account page where a computer can be removed by hand.
        QString accountPage;
    };

    RemoteGateway(RemoteGatewayStore store, Environment environment, tessaline::Clock& clock,
                  QObject* parent = nullptr);
    ~RemoteGateway() override;

    Phase phase() const { return phase_; }
    QDateTime lastPoll() const { return lastPoll_; }
    QString lastError() const { return lastError_.value_or(QString()); }
    std::optional<QString> lastErrorIfAny() const { return lastError_; }
    const RemoteGatewayStore& store() const { return store_; }
    const Environment& environment() const { return env_; }
    bool isLoopRunning() const { return loopToken_.has_value(); }

    // Starts the loop when remote access is on and paired, once the keyring gave the pairing's secret (it is
    // read away from the interface thread); when the keyring cannot give it, says so in `lastError`.
    void startIfEnabled();
    QCoro::Task<> turnOn();
    void stop();
    QCoro::Task<> disconnect();
    QCoro::Task<bool> pair();
    void startLoop(const std::pair<QString, QString>& pairing);
    // One poll cycle; true when an operation was handled.
    QCoro::Task<bool> perform(RemoteGatewayClient client, QString id, QString secret, QString root,
                              tessaline::CancellationToken token);
    void recordPoll(const std::optional<QString>& error);
    void handleRemoval();
    static QString message(const std::exception_ptr& error);

    // Longest wait after failures in a row.
    static constexpr int maxBackoffSeconds = 60;

signals:
    void phaseChanged();
    void lastPollChanged();
    void lastErrorChanged();

private:
    QCoro::Task<> runLoop(QString id, QString secret, tessaline::CancellationToken token);
    QCoro::Task<RemoteGatewayClient::Outcome> runOperation(RemoteGatewayClient::Queued queued, QString root,
                                                           tessaline::CancellationToken token);
    QString displayName() const;
    void couldNotReadPairing(bool unanswered, const QString& detail);
    void setPhase(Phase phase);
    void setLastPoll(const QDateTime& when);
    void setLastError(const std::optional<QString>& error);

    RemoteGatewayStore store_;
    Environment env_;
    tessaline::Clock* clock_;
    Phase phase_ = Phase::off;
    QDateTime lastPoll_;
    std::optional<QString> lastError_;
    std::optional<tessaline::CancellationToken> loopToken_;
};

}  // namespace corvella::gateway
