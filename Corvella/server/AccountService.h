#pragma once

#include "Corvella/server/EnhancementClient.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace tessaline {
class SecureStorage;
}

namespace corvella {

// The user's account on the vendor's server: whether they are signed in, signing in with an e-mail
// address and a one-time code, and signing out. The session token lives in the keyring item
// "account-token" and, once read, in memory here; every server feature asks `token` for it, so a
// sign-in or sign-out takes effect at their next request. Lives on the main thread.
//
// The server's side, on its base address, signed like every other request:
//   POST /v1/account/code  {"email"}          → 2xx: a code is on its way
//   POST /v1/account/token {"email","code"}   → 200 {"token"}
// 400/422 to the first means the address was refused; 400/401/403 to the second means a wrong or
// expired code.
class AccountService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY signedInChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY signedInChanged)
public:
    static inline const QString tokenKey = QStringLiteral("account-token");
    // Longest token taken from the server, and longest answer read.
    static constexpr qsizetype maxTokenLength = 4096;
    static constexpr qint64 maxAnswerBytes = 64 * 1024;
    // The whole exchange of one step, as long as any other server call may take.
    static constexpr std::chrono::seconds requestLimit{120};

    // What a failed step tells the user; none when the step succeeded.
    using Failure = std::optional<QString>;

    // `client` gives the base address, the signing and the pinned session; its own token is not used.
    AccountService(EnhancementClient client, tessaline::SecureStorage& keyring, QObject* parent = nullptr);
    ~AccountService() override;

    // Hands over what the launch read from the keyring; callable from any thread, once. Until it is
    // called `token` waits for it and `isSignedIn` answers false. A stored token that could not have
    // come from the server (see `isUsableToken`) is refused and removed: the user is asked to sign in again.
    std::function<void(std::optional<QString>)> storedTokenReceiver();

    // The session token now, none when signed out. Any thread; waits for the keyring's first answer.
    std::optional<QString> token() const;
    // `token` as a function that stays usable after the service is gone (it then keeps the last token).
    std::function<std::optional<QString>()> tokenProvider() const;
    // Never waits: false while the keyring has not answered yet.
    bool isSignedIn() const;
    // Whether there is an account server to sign in to (an address and a signing key are configured).
    bool hasServer() const { return client_.isConfigured(); }
    // What the user should know before signing in (a stored sign-in was refused); empty when nothing.
    QString notice() const;

    // Asks the server to mail a one-time code to `email`.
    QCoro::Task<Failure> requestCode(QString email);
    // Trades the code for a session token and keeps it in the keyring.
    QCoro::Task<Failure> signIn(QString email, QString code);
    // Forgets the token here and in the keyring.
    void signOut();

    // A plausible address: one "@", something before it, a dotted domain after it, no blanks.
    static bool looksLikeEmail(const QString& email);
    // What may travel in a request header: 1 to `maxTokenLength` visible ASCII characters.
    static bool isUsableToken(const QString& token);

    static QString badEmailMessage();
    static QString wrongCodeMessage();
    static QString unreachableMessage();
    static QString serverProblemMessage();
    static QString unreadableAnswerMessage();
    static QString notConfiguredMessage();
    static QString keyringMessage();
    static QString signInAgainMessage();

signals:
    void signedInChanged();

private:
    struct Stored;
    // The server's answer, or what the user is told when there is none.
    QCoro::Task<std::expected<tessaline::HttpResponse, QString>> ask(QString path, QByteArray body) const;
    void setToken(std::optional<QString> token);

    EnhancementClient client_;
    tessaline::SecureStorage& keyring_;
    std::shared_ptr<Stored> stored_;
};

}  // namespace corvella
