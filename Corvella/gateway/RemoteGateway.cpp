#include "Corvella/gateway/RemoteGateway.h"

#include "Corvella/server/KeyringReads.h"

#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/LongJobs.h"
#include "TessalineUtils/Preferences.h"
#include "platform/keychain/SecretStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <memory>
#include <utility>

#include <qcoro/qcorofuture.h>

CORVELLA_LOG(lcRemoteGateway, "RemoteGateway")

namespace corvella::gateway {

namespace {

// The token lives in the keyring, whose read may wait on an unlock prompt: never on the interface's thread.
QCoro::Task<std::optional<QString>> readSessionToken(std::function<std::optional<QString>()> read) {
    if (!read) co_return std::nullopt;
    auto reading = readFromKeyring(std::move(read));
    co_return co_await std::move(reading);
}

constexpr std::chrono::milliseconds kKeyringNotice{2000};

// The stored pairing, its secret read on a keyring thread: the keyring may wait on an unlock prompt, or never
// answer (each of its calls gives up at its own bound). `unreadable` when a pairing is stored and the keyring
// could not give its secret.
struct PairingRead {
    std::optional<std::pair<QString, QString>> pairing;
    bool unreadable = false;
    bool unanswered = false;
    QString detail;
};

QCoro::Task<PairingRead> readPairing(RemoteGatewayStore store) {
    PairingRead read;
    const auto id = store.pairedID();
    if (!id) co_return read;
    // A keyring still asked is said once, after a moment or at the quit, whichever comes first: its read
    // may wait long (a prompt, a service that never answers) before it gives up.
    auto waiting = std::make_shared<bool>(true);
    const auto notice = [waiting] {
        if (std::exchange(*waiting, false))
            qCWarning(lcRemoteGateway) << "the keyring does not answer yet; remote access waits for it";
    };
    QMetaObject::Connection atQuit;
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QTimer::singleShot(kKeyringNotice, application, notice);
        atQuit = QObject::connect(application, &QCoreApplication::aboutToQuit, application, notice);
    }
    auto reading = readFromKeyring([store, id = *id] { return store.secretRead(id); });
    const platform::keychain::SecretRead secret = co_await std::move(reading);
    *waiting = false;
    QObject::disconnect(atQuit);
    switch (secret.status) {
        case platform::keychain::SecretRead::Status::found:
            read.pairing = std::pair{*id, secret.value};
            break;
        case platform::keychain::SecretRead::Status::notFound:
            break;
        case platform::keychain::SecretRead::Status::unavailable:
            read.unreadable = true;
            read.unanswered = secret.unanswered;
            read.detail = secret.detail;
            break;
    }
    co_return read;
}

// The pairing goes from the preferences at once; its secret is removed on a keyring thread, which may wait
// on an unlock prompt, and nothing waits for that.
void forgetPairing(const RemoteGatewayStore& store) {
    if (const auto id = store.forgetPairing()) keyringReaders().start([store, id = *id] { store.removeSecret(id); });
}

using namespace std::chrono_literals;
using ClientError = RemoteGatewayClient::ClientError;

const QString kSignInFirst = QStringLiteral("Sign in to your account first.");
const QString kSignInExpired = QStringLiteral("Your sign-in has expired. Sign in again.");
const QString kCouldNotReach = QStringLiteral("Corvella could not reach your account. Try again shortly.");
const QString kKeepsTrying = QStringLiteral("Corvella cannot reach your account. It will keep trying.");
const QString kRemoved = QStringLiteral("This computer was removed from your account. Turn it on to connect again.");
const QString kKeyringUnreadable = QStringLiteral(
    "Corvella could not read the connection from your keyring. Unlock your keyring, or start one, and turn "
    "remote access on again.");
const QString kNoKeyring = QStringLiteral(
    "Corvella could not keep the connection in your keyring. Unlock your keyring, or start one, and try again.");
constexpr int kMaxDisplayNameCharacters = 80;

bool isUnauthorized(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ClientError& e) {
        return e.kind() == RemoteGatewayClient::ErrorKind::unauthorized;
    } catch (...) {
        return false;
    }
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const tessaline::CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString describeError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// What an operation ended with, carried back from the worker thread.
struct OperationEnding {
    std::optional<JSONValue> result;
    std::optional<QString> refusal;  // a LibraryError's message
};

// Runs a handler that does not suspend; any failure but a refusal ends with neither.
OperationEnding endingOfPerforming(const RemoteOperations& operations, const RemoteGatewayClient::Queued& queued) {
    OperationEnding e;
    try {
        e.result = operations.performNow(queued.name, queued.arguments, queued.scopes);
    } catch (const LibraryError& error) {
        e.refusal = error.message();
    } catch (...) {
    }
    return e;
}

}  // namespace

RemoteGateway::RemoteGateway(RemoteGatewayStore store, Environment environment, tessaline::Clock& clock,
                             QObject* parent)
    : QObject(parent), store_(std::move(store)), env_(std::move(environment)), clock_(&clock) {}

RemoteGateway::~RemoteGateway() {
    if (loopToken_) loopToken_->cancel();
}

void RemoteGateway::setPhase(Phase phase) {
    if (phase_ == phase) return;
    phase_ = phase;
    emit phaseChanged();
}

void RemoteGateway::setLastPoll(const QDateTime& when) {
    if (lastPoll_ == when) return;
    lastPoll_ = when;
    emit lastPollChanged();
}

void RemoteGateway::setLastError(const std::optional<QString>& error) {
    if (lastError_ == error) return;
    lastError_ = error;
    emit lastErrorChanged();
}

void RemoteGateway::startIfEnabled() {
    if (!store_.preferences().boolValue(RemoteGatewayStore::enabledKey)) return;
    // Starts once the keyring gave the secret; the launch goes on meanwhile.
    auto starting = [](QPointer<RemoteGateway> self) -> QCoro::Task<> {
        auto reading = readPairing(self->store_);
        const PairingRead read = co_await std::move(reading);
        // Switched off, or on by hand, while the keyring was asked.
        if (!self || self->loopToken_ || !self->store_.preferences().boolValue(RemoteGatewayStore::enabledKey))
            co_return;
        if (read.pairing)
            self->startLoop(*read.pairing);
        else if (read.unreadable)
            self->couldNotReadPairing(read.unanswered, read.detail);
    }(QPointer<RemoteGateway>(this));
    Q_UNUSED(starting);
}

void RemoteGateway::couldNotReadPairing(bool unanswered, const QString& detail) {
    if (unanswered)
        qCWarning(lcRemoteGateway) << "remote access is off: the keyring gave no answer in time";
    else
        qCWarning(lcRemoteGateway).noquote() << "the keyring could not give the connection (" + detail +
                                                    "): remote access is off";
    setPhase(Phase::off);
    setLastError(kKeyringUnreadable);
}

QCoro::Task<> RemoteGateway::turnOn() {
    if (loopToken_) co_return;
    setLastError(std::nullopt);
    QPointer<RemoteGateway> self(this);
    auto reading = readPairing(store_);
    const PairingRead read = co_await std::move(reading);
    if (!self || loopToken_) co_return;
    if (read.pairing) {
        store_.preferences().setValue(RemoteGatewayStore::enabledKey, true);
        startLoop(*read.pairing);
        co_return;
    }
    // A pairing the keyring holds but cannot give now is not replaced by a new one.
    if (read.unreadable) {
        couldNotReadPairing(read.unanswered, read.detail);
        co_return;
    }
    auto pairing = pair();
    const bool paired = co_await std::move(pairing);
    if (!self || !paired) co_return;
    auto rereading = readPairing(store_);
    const PairingRead stored = co_await std::move(rereading);
    if (!self || loopToken_) co_return;
    store_.preferences().setValue(RemoteGatewayStore::enabledKey, true);
    if (stored.pairing)
        startLoop(*stored.pairing);
    else
        couldNotReadPairing(stored.unanswered, stored.detail);
}

void RemoteGateway::stop() {
    if (loopToken_) loopToken_->cancel();
    loopToken_.reset();
    store_.preferences().setValue(RemoteGatewayStore::enabledKey, false);
    setPhase(Phase::off);
}

QCoro::Task<> RemoteGateway::disconnect() {
    const auto pairing = store_.pairedID();
    stop();
    if (pairing) {
        QPointer<RemoteGateway> self(this);
        const auto environment = env_;
        bool told = false;
        auto reading = readSessionToken(environment.sessionToken);
        if (const auto token = co_await std::move(reading)) {
            try {
                const RemoteGatewayClient client = environment.makeClient();
                auto unregistering = client.unregister(*pairing, *token);
                co_await std::move(unregistering);
                told = true;
            } catch (...) {
            }
        }
        if (!self) co_return;
        if (!told)
            setLastError(QStringLiteral("This computer is still listed on your account. Remove it at ") +
                         environment.accountPage + u'.');
    }
    forgetPairing(store_);
}

QString RemoteGateway::displayName() const {
    QString name = env_.hostName ? env_.hostName() : QString();
    if (name.isEmpty()) return QStringLiteral("Computer");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    int count = 0;
    while (graphemes.toNextBoundary() >= 0) {
        if (++count == kMaxDisplayNameCharacters) return name.left(graphemes.position());
    }
    return name;
}

QCoro::Task<bool> RemoteGateway::pair() {
    setPhase(Phase::pairing);
    QPointer<RemoteGateway> self(this);
    const auto environment = env_;
    auto reading = readSessionToken(environment.sessionToken);
    const auto token = co_await std::move(reading);
    if (!self) co_return false;
    if (!token) {
        setPhase(Phase::off);
        setLastError(kSignInFirst);
        co_return false;
    }
    const QString name = displayName();
    std::optional<RemoteGatewayClient> client;
    std::exception_ptr failure;
    std::pair<QString, QString> issued;
    try {
        client.emplace(environment.makeClient());
        auto registering = client->registerGateway(name, *token);
        issued = co_await std::move(registering);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return false;
    if (failure) {
        setPhase(Phase::off);
        setLastError(message(failure));
        if (isUnauthorized(failure) && environment.sessionRefused) environment.sessionRefused();
        co_return false;
    }
    // Kept on a keyring thread, as it is read: the write may wait on an unlock prompt.
    auto keeping = readFromKeyring([store = store_, issued] { return store.writeSecret(issued.first, issued.second); });
    const bool kept = co_await std::move(keeping);
    if (!self) co_return false;
    if (!kept) {
        // Without its secret the pairing could never poll: end it here and tell the relay.
        setPhase(Phase::off);
        setLastError(kNoKeyring);
        try {
            auto unregistering = client->unregister(issued.first, *token);
            co_await std::move(unregistering);
        } catch (...) {
        }
        co_return false;
    }
    store_.rememberPairing(issued.first, name);
    co_return true;
}

QString RemoteGateway::message(const std::exception_ptr& error) {
    return isUnauthorized(error) ? kSignInExpired : kCouldNotReach;
}

void RemoteGateway::startLoop(const std::pair<QString, QString>& pairing) {
    setPhase(Phase::connected);
    const auto token = tessaline::CancellationToken::make();
    loopToken_ = token;
    runLoop(pairing.first, pairing.second, token);
}

QCoro::Task<> RemoteGateway::runLoop(QString id, QString secret, tessaline::CancellationToken token) {
    QPointer<RemoteGateway> self(this);
    const Environment environment = env_;
    tessaline::Clock* clock = clock_;
    auto delay = 1s;
    while (!token.isCancelled()) {
        std::chrono::seconds wait = 1s;
        std::exception_ptr failure;
        bool handled = false;
        try {
            const RemoteGatewayClient client = environment.makeClient();
            const QString root = environment.root();
            if (!self) co_return;
            auto cycle = self->perform(client, id, secret, root, token);
            handled = co_await std::move(cycle);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            if (self) self->recordPoll(std::nullopt);
            delay = 1s;
            if (handled) continue;
        } else if (isCancellation(failure) || token.isCancelled()) {
            co_return;
        } else if (isUnauthorized(failure)) {
            if (self) self->handleRemoval();
            co_return;
        } else {
            if (self) self->recordPoll(describeError(failure));
            wait = std::min(delay * 2, std::chrono::seconds(maxBackoffSeconds));
        }
        try {
            auto sleeping = clock->sleep(wait, token);
            co_await std::move(sleeping);
        } catch (const tessaline::CancellationError&) {
            co_return;
        }
        delay = wait;
    }
}

QCoro::Task<bool> RemoteGateway::perform(RemoteGatewayClient client, QString id, QString secret, QString root,
                                         tessaline::CancellationToken token) {
    QPointer<RemoteGateway> self(this);
    tessaline::Clock* clock = clock_;
    auto polling = client.poll(id, secret, token);
    const auto queued = co_await std::move(polling);
    if (!queued) co_return false;
    if (!self) co_return true;

    auto running = self->runOperation(*queued, root, token);
    const RemoteGatewayClient::Outcome outcome = co_await std::move(running);

    for (int attempt = 1;; ++attempt) {
        std::exception_ptr failure;
        try {
            auto completing = client.complete(id, secret, queued->id, outcome, token);
            co_await std::move(completing);
            co_return true;
        } catch (...) {
            failure = std::current_exception();
        }
        if (isCancellation(failure) || isUnauthorized(failure) || attempt == 3) std::rethrow_exception(failure);
        auto sleeping = clock->sleep(1s, token);
        co_await std::move(sleeping);
    }
}

QCoro::Task<RemoteGatewayClient::Outcome> RemoteGateway::runOperation(RemoteGatewayClient::Queued queued, QString root,
                                                                      tessaline::CancellationToken token) {
    QPointer<RemoteGateway> self(this);
    const Environment environment = env_;
    RemoteOperations operations;
    operations.library.root = root;
    if (environment.prepareOperations) environment.prepareOperations(operations);

    OperationEnding ending;
    if (queued.name == QStringLiteral("transcribe")) {
        try {
            auto transcribing = operations.perform(queued.name, queued.arguments, queued.scopes, token);
            ending.result = co_await std::move(transcribing);
        } catch (const LibraryError& e) {
            ending.refusal = e.message();
        } catch (const tessaline::CancellationError&) {
            throw;
        } catch (...) {
        }
    } else if (RemoteOperations::settingsOperations().contains(queued.name)) {
        // The preferences' observers and the learned list's store live on the main thread.
        ending = endingOfPerforming(operations, queued);
    } else {
        // Handlers read and write files: off the main thread.
        auto future = QtConcurrent::run(&tessaline::longJobs(),
                                        [operations, queued] { return endingOfPerforming(operations, queued); });
        ending = co_await std::move(future);
    }

    if (ending.result) {
        if (RemoteOperations::writeOperations().contains(queued.name)) {
            qCInfo(lcRemoteGateway, "assistant ran %s", qUtf8Printable(queued.name));
            if (self && environment.reloadLibraries) environment.reloadLibraries();
        }
        co_return RemoteGatewayClient::Outcome::success(std::move(*ending.result));
    }
    if (ending.refusal) co_return RemoteGatewayClient::Outcome::failure(*ending.refusal);
    qCCritical(lcRemoteGateway, "operation %s failed", qUtf8Printable(queued.name));
    co_return RemoteGatewayClient::Outcome::failure(QStringLiteral("gateway_error"));
}

void RemoteGateway::recordPoll(const std::optional<QString>& error) {
    if (!error) {
        setPhase(Phase::connected);
        setLastPoll(clock_->now());
        setLastError(std::nullopt);
        return;
    }
    setPhase(Phase::retrying);
    setLastError(kKeepsTrying);
    qCInfo(lcRemoteGateway, "poll failed: %s", qUtf8Printable(*error));
}

void RemoteGateway::handleRemoval() {
    loopToken_.reset();
    forgetPairing(store_);
    setPhase(Phase::off);
    setLastError(kRemoved);
}

}  // namespace corvella::gateway

#include "moc_RemoteGateway.cpp"
