#include "Corvella/server/AccountService.h"

#include "Corvella/server/TimedRequest.h"
#include "TessalineUtils/JsonText.h"
#include "TessalineUtils/Logging.h"
#include "servertrust/SecureStorage.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <condition_variable>
#include <mutex>

CORVELLA_LOG(lcAccount, "AccountService")

namespace corvella {

namespace {

QString accountText(const char* text) {
    return QCoreApplication::translate("AccountService", text);
}

QByteArray jsonObject(std::initializer_list<std::pair<const char*, QString>> members) {
    QByteArray out("{");
    for (const auto& [name, value] : members) {
        if (out.size() > 1) out += ',';
        out += '"';
        out += name;
        out += "\":";
        tessaline::appendJsonString(out, value);
    }
    return out + '}';
}

}  // namespace

// The token is asked for from request tasks on any thread; the launch's keyring read fills it in.
struct AccountService::Stored {
    mutable std::mutex mutex;
    std::condition_variable known;
    bool isKnown = false;
    std::optional<QString> token;
    // The keyring held something that is no token: the user is asked to sign in again.
    bool refused = false;
};

AccountService::AccountService(EnhancementClient client, tessaline::SecureStorage& keyring, QObject* parent)
    : QObject(parent), client_(std::move(client)), keyring_(keyring), stored_(std::make_shared<Stored>()) {
    // Requests about the account carry no session of their own.
    client_.accountTokenProvider = nullptr;
}

AccountService::~AccountService() = default;

std::function<void(std::optional<QString>)> AccountService::storedTokenReceiver() {
    return [stored = stored_, self = QPointer<AccountService>(this),
            keyring = &keyring_](std::optional<QString> token) {
        // It goes into request headers: checked as strictly as a token the server hands out.
        const bool refused = token && !isUsableToken(*token);
        if (refused) {
            qCWarning(lcAccount, "the stored sign-in is not a usable token; it is removed and a new sign-in is asked for");
            token.reset();
        }
        {
            std::lock_guard lock(stored->mutex);
            // A sign-in or sign-out made before the keyring answered decides.
            if (stored->isKnown) return;
            stored->isKnown = true;
            stored->token = std::move(token);
            stored->refused = refused;
        }
        if (refused) keyring->remove(tokenKey);
        stored->known.notify_all();
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [self] {
                    if (self) emit self->signedInChanged();
                },
                Qt::QueuedConnection);
    };
}

namespace {
template <typename Stored>
std::optional<QString> waitForToken(Stored& stored) {
    std::unique_lock lock(stored.mutex);
    stored.known.wait(lock, [&stored] { return stored.isKnown; });
    return stored.token;
}
}  // namespace

std::optional<QString> AccountService::token() const {
    return waitForToken(*stored_);
}

std::function<std::optional<QString>()> AccountService::tokenProvider() const {
    return [stored = stored_] { return waitForToken(*stored); };
}

bool AccountService::isSignedIn() const {
    std::lock_guard lock(stored_->mutex);
    return stored_->isKnown && stored_->token.has_value();
}

QString AccountService::notice() const {
    std::lock_guard lock(stored_->mutex);
    return stored_->refused ? signInAgainMessage() : QString();
}

void AccountService::setToken(std::optional<QString> token) {
    bool changed = false;
    {
        std::lock_guard lock(stored_->mutex);
        changed = !stored_->isKnown || stored_->token != token || stored_->refused;
        stored_->refused = false;
        stored_->isKnown = true;
        stored_->token = std::move(token);
    }
    stored_->known.notify_all();
    if (changed) emit signedInChanged();
}

bool AccountService::looksLikeEmail(const QString& email) {
    static const QRegularExpression shape(QStringLiteral(R"(^[^@\s]+@[^@\s.]+(\.[^@\s.]+)+$)"));
    return email.size() <= 254 && shape.match(email).hasMatch();
}

bool AccountService::isUsableToken(const QString& token) {
    if (token.isEmpty() || token.size() > maxTokenLength) return false;
    return std::all_of(token.begin(), token.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

QString AccountService::badEmailMessage() {
    return accountText("That e-mail address does not look right. Check it and try again.");
}

QString AccountService::wrongCodeMessage() {
    return accountText("That code is not right or has expired. Check the latest e-mail, or send a new code.");
}

QString AccountService::unreachableMessage() {
    return accountText("Corvella could not reach your account. Check your connection and try again.");
}

QString AccountService::serverProblemMessage() {
    return accountText("Your account could not be reached just now. Try again shortly.");
}

QString AccountService::unreadableAnswerMessage() {
    return accountText("Your account sent an answer Corvella could not read. Try again shortly.");
}

QString AccountService::notConfiguredMessage() {
    return accountText("This copy of Corvella has no account server to sign in to.");
}

QString AccountService::keyringMessage() {
    return accountText("Corvella could not keep your sign-in because the system keyring is not available.");
}

QString AccountService::signInAgainMessage() {
    return accountText("Your saved sign-in could not be used. Sign in again.");
}

QCoro::Task<std::expected<tessaline::HttpResponse, QString>> AccountService::ask(QString path, QByteArray body) const {
    const EnhancementClient client = client_;
    try {
        // A server that trickles its answer a byte at a time is given up at the same bound as any other call.
        auto racing = raceAgainstLimit<tessaline::HttpResponse>(
            *client.clock, requestLimit,
            [client, body = std::move(body), url = client.endpoint(path)](tessaline::CancellationToken token) {
                return client.send(body, url, token, maxAnswerBytes);
            });
        auto outcome = co_await std::move(racing);
        if (!outcome) std::rethrow_exception(outcome.error());
        tessaline::HttpResponse response = std::move(*outcome);
        if (response.bodyTooLarge) {
            qCWarning(lcAccount, "%s answered more than %lld bytes", qUtf8Printable(path), maxAnswerBytes);
            co_return std::unexpected(unreadableAnswerMessage());
        }
        co_return response;
    } catch (const EnhancementClient::ClientError& e) {
        switch (e.kind()) {
            case EnhancementClient::ErrorKind::notConfigured:
                co_return std::unexpected(notConfiguredMessage());
            case EnhancementClient::ErrorKind::offline:
            case EnhancementClient::ErrorKind::timedOut:
                co_return std::unexpected(unreachableMessage());
            default:
                co_return std::unexpected(serverProblemMessage());
        }
    }
}

QCoro::Task<AccountService::Failure> AccountService::requestCode(QString email) {
    email = email.trimmed();
    if (!looksLikeEmail(email)) co_return badEmailMessage();
    auto asking = ask(QStringLiteral("/v1/account/code"), jsonObject({{"email", email}}));
    const auto answer = co_await std::move(asking);
    if (!answer) co_return answer.error();
    const int status = answer->status;
    if (status >= 200 && status < 300) {
        qCInfo(lcAccount, "sign-in code sent");
        co_return std::nullopt;
    }
    qCWarning(lcAccount, "asking for a sign-in code failed: HTTP %d", status);
    if (status == 400 || status == 422) co_return badEmailMessage();
    co_return serverProblemMessage();
}

QCoro::Task<AccountService::Failure> AccountService::signIn(QString email, QString code) {
    email = email.trimmed();
    // Codes are often copied with the blanks that group their digits.
    code.remove(QRegularExpression(QStringLiteral("\\s")));
    if (!looksLikeEmail(email)) co_return badEmailMessage();
    if (code.isEmpty()) co_return wrongCodeMessage();
    auto asking = ask(QStringLiteral("/v1/account/token"), jsonObject({{"email", email}, {"code", code}}));
    const auto answer = co_await std::move(asking);
    if (!answer) co_return answer.error();
    const int status = answer->status;
    if (status != 200) {
        qCWarning(lcAccount, "sign-in refused: HTTP %d", status);
        if (status == 400 || status == 401 || status == 403) co_return wrongCodeMessage();
        co_return serverProblemMessage();
    }
    const QJsonDocument doc = QJsonDocument::fromJson(answer->body);
    const QString token = doc.isObject() ? doc.object().value(QStringLiteral("token")).toString() : QString();
    // The token goes into request headers: anything but plain visible characters is refused.
    if (!isUsableToken(token)) {
        qCWarning(lcAccount, "sign-in answer carries no usable token");
        co_return unreadableAnswerMessage();
    }
    const auto written = keyring_.save(tokenKey, token);
    if (!written.stored) {
        qCWarning(lcAccount, "the keyring did not keep the sign-in: %s", qUtf8Printable(written.detail));
        co_return keyringMessage();
    }
    qCInfo(lcAccount, "signed in");
    setToken(token);
    co_return std::nullopt;
}

void AccountService::signOut() {
    keyring_.remove(tokenKey);
    qCInfo(lcAccount, "signed out");
    setToken(std::nullopt);
}

}  // namespace corvella

#include "moc_AccountService.cpp"
