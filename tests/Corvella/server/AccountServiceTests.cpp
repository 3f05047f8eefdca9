#include "Corvella/server/AccountService.h"
#include "FakeHttpSession.h"
#include "platform/keychain/FakeSecretStore.h"
#include "servertrust/SecureStorage.h"
#include "servertrust/ServiceEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <thread>

using namespace corvella;
using testsupport::await;
using Transport = tessaline::HttpTransportError;

namespace {

const QString kToken = QStringLiteral("tok-7f3a9c");

// The account over a fake server session and a fake keyring, as the launch builds it.
struct AccountFixture {
    std::shared_ptr<FakeHttpSession> session = std::make_shared<FakeHttpSession>();
    platform::keychain::FakeSecretStore secrets;
    tessaline::SecureStorage keyring{secrets};
    std::unique_ptr<AccountService> account;

    tessaline::ManualClock clock;

    explicit AccountFixture(std::optional<QString> stored = std::nullopt, bool configured = true) {
        EnhancementClient client;
        client.clock = &clock;
        client.session = session;
        client.secret = QStringLiteral("key");
        if (configured) client.baseURL = QUrl(QStringLiteral("https://api.example.test"));
        client.deviceIDProvider = [] { return QStringLiteral("0123456789abcdef0123456789abcdef"); };
        // The account's own requests never carry the session they are getting.
        client.accountTokenProvider = [] { return std::optional<QString>(QStringLiteral("stale")); };
        account = std::make_unique<AccountService>(client, keyring);
        account->storedTokenReceiver()(std::move(stored));
    }
    bool kept() const {
        return secrets.contains(tessaline::ServiceEnvironment::current().keychainService, AccountService::tokenKey);
    }
    QByteArray header(std::size_t i, const char* name) const {
        for (const auto& [n, v] : session->requests.at(i).headers)
            if (n == name) return v;
        return {};
    }
    AccountService::Failure signIn(const QString& email = QStringLiteral("me@example.com"),
                                   const QString& code = QStringLiteral("123456")) {
        return await(account->signIn(email, code));
    }
};

}  // namespace

TEST(AccountService, ASignInSendsTheAddressAndCodeAndKeepsTheTokenInTheKeyring) {
    AccountFixture f;
    QCoreApplication::processEvents();  // the keyring's first answer is told on its own
    QSignalSpy changes(f.account.get(), &AccountService::signedInChanged);
    f.session->script.push_back(FakeHttpSession::status(204));
    EXPECT_EQ(await(f.account->requestCode(QStringLiteral("  me@example.com "))), std::nullopt);
    f.session->script.push_back(FakeHttpSession::status(200, R"({"token":"tok-7f3a9c"})"));
    EXPECT_EQ(f.signIn(QStringLiteral("me@example.com"), QStringLiteral(" 123 456 ")), std::nullopt);

    ASSERT_EQ(f.session->requests.size(), 2u);
    EXPECT_EQ(f.session->requests[0].url, QUrl(QStringLiteral("https://api.example.test/v1/account/code")));
    EXPECT_EQ(QJsonDocument::fromJson(f.session->requests[0].body).object(),
              (QJsonObject{{"email", "me@example.com"}}));
    EXPECT_EQ(f.session->requests[1].url, QUrl(QStringLiteral("https://api.example.test/v1/account/token")));
    EXPECT_EQ(QJsonDocument::fromJson(f.session->requests[1].body).object(),
              (QJsonObject{{"email", "me@example.com"}, {"code", "123456"}}));
    for (std::size_t i : {0u, 1u}) {
        EXPECT_FALSE(f.header(i, "X-Corvella-Signature").isEmpty());
        EXPECT_TRUE(f.header(i, "X-Corvella-Account").isEmpty());
        EXPECT_GT(f.session->requests[i].maxResponseBytes, 0);
    }

    EXPECT_TRUE(f.account->isSignedIn());
    EXPECT_EQ(f.account->token(), kToken);
    EXPECT_EQ(f.keyring.read(AccountService::tokenKey), kToken);
    EXPECT_EQ(changes.count(), 1);
}

TEST(AccountService, EveryFailedSignInIsOneMessageAndKeepsNothing) {
    const QString longToken(AccountService::maxTokenLength + 1, u'a');
    tessaline::HttpResponse tooLarge;
    tooLarge.status = 200;
    tooLarge.bodyTooLarge = true;
    struct Case {
        const char* name;
        FakeHttpSession::Answer answer;
        QString message;
    } cases[] = {
        {"401", FakeHttpSession::status(401, R"({"error":"wrong_code"})"), AccountService::wrongCodeMessage()},
        {"400", FakeHttpSession::status(400), AccountService::wrongCodeMessage()},
        {"403", FakeHttpSession::status(403), AccountService::wrongCodeMessage()},
        {"500", FakeHttpSession::status(500), AccountService::serverProblemMessage()},
        {"429", FakeHttpSession::status(429), AccountService::serverProblemMessage()},
        {"offline", FakeHttpSession::failure(Transport::failed), AccountService::unreachableMessage()},
        {"timed out", FakeHttpSession::failure(Transport::timedOut), AccountService::unreachableMessage()},
        {"not json", FakeHttpSession::status(200, "token=abc"), AccountService::unreadableAnswerMessage()},
        {"no token", FakeHttpSession::status(200, R"({"session":"abc"})"), AccountService::unreadableAnswerMessage()},
        {"number", FakeHttpSession::status(200, R"({"token":42})"), AccountService::unreadableAnswerMessage()},
        {"empty", FakeHttpSession::status(200, R"({"token":""})"), AccountService::unreadableAnswerMessage()},
        // It would travel in a header: a line break could add headers of its own.
        {"line break", FakeHttpSession::status(200, R"({"token":"abc\r\nX-Other: 1"})"),
         AccountService::unreadableAnswerMessage()},
        {"blank", FakeHttpSession::status(200, R"({"token":"abc def"})"), AccountService::unreadableAnswerMessage()},
        {"too long", FakeHttpSession::status(200, "{\"token\":\"" + longToken.toUtf8() + "\"}"),
         AccountService::unreadableAnswerMessage()},
        {"too large", {tooLarge, std::nullopt}, AccountService::unreadableAnswerMessage()},
    };
    for (const Case& c : cases) {
        AccountFixture f;
        f.session->script.push_back(c.answer);
        EXPECT_EQ(f.signIn(), c.message) << c.name;
        EXPECT_FALSE(f.account->isSignedIn()) << c.name;
        EXPECT_EQ(f.account->token(), std::nullopt) << c.name;
        EXPECT_FALSE(f.kept()) << c.name;
    }
}

TEST(AccountService, AddressesAndCodesAreCheckedBeforeAskingAndRefusalsAreExplained) {
    for (const char* email :
         {"", "me", "me@example", "me @example.com", "me@@example.com", "@example.com", "me@example.", "me@.com"}) {
        AccountFixture f;
        EXPECT_EQ(await(f.account->requestCode(QString::fromUtf8(email))), AccountService::badEmailMessage()) << email;
        EXPECT_EQ(f.signIn(QString::fromUtf8(email)), AccountService::badEmailMessage()) << email;
        EXPECT_TRUE(f.session->requests.empty()) << email;
    }
    {
        AccountFixture f;
        EXPECT_EQ(f.signIn(QStringLiteral("me@example.com"), QStringLiteral("  ")), AccountService::wrongCodeMessage());
        EXPECT_TRUE(f.session->requests.empty());
    }
    struct Case {
        FakeHttpSession::Answer answer;
        AccountService::Failure expected;
    } codeCases[] = {
        {FakeHttpSession::status(200, "{}"), std::nullopt},
        {FakeHttpSession::status(400), AccountService::badEmailMessage()},
        {FakeHttpSession::status(422), AccountService::badEmailMessage()},
        {FakeHttpSession::status(503), AccountService::serverProblemMessage()},
        {FakeHttpSession::failure(Transport::failed), AccountService::unreachableMessage()},
    };
    for (const Case& c : codeCases) {
        AccountFixture f;
        f.session->script.push_back(c.answer);
        EXPECT_EQ(await(f.account->requestCode(QStringLiteral("me@example.co.uk"))), c.expected);
    }
    AccountFixture unconfigured(std::nullopt, false);
    EXPECT_EQ(await(unconfigured.account->requestCode(QStringLiteral("me@example.com"))),
              AccountService::notConfiguredMessage());
    EXPECT_TRUE(unconfigured.session->requests.empty());
}

TEST(AccountService, AKeyringThatWillNotKeepTheTokenLeavesTheUserSignedOut) {
    AccountFixture f;
    f.secrets.failSaves = true;
    f.session->script.push_back(FakeHttpSession::status(200, R"({"token":"tok-7f3a9c"})"));
    EXPECT_EQ(f.signIn(), AccountService::keyringMessage());
    EXPECT_FALSE(f.account->isSignedIn());
    EXPECT_EQ(f.account->token(), std::nullopt);
}

TEST(AccountService, NeitherTheTokenNorTheCodeNorTheAddressIsLogged) {
    testsupport::LogCapture log;
    {
        AccountFixture f;
        f.session->script.push_back(FakeHttpSession::status(204));
        f.session->script.push_back(FakeHttpSession::status(200, R"({"token":"tok-7f3a9c"})"));
        await(f.account->requestCode(QStringLiteral("me@example.com")));
        f.signIn();
        f.session->script.push_back(FakeHttpSession::status(401, R"({"error":"tok-7f3a9c"})"));
        f.signIn();
        f.account->signOut();
    }
    EXPECT_TRUE(log.contains(QStringLiteral("signed in")));
    for (const QString& secret : {kToken, QStringLiteral("123456"), QStringLiteral("me@example.com")})
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString() << "\n" << log.lines().join(u'\n').toStdString();
}

TEST(AccountService, RequestsAfterASignInOrSignOutCarryTheTokenOfTheMoment) {
    // Nothing answered by the keyring yet: not signed in, and a request waits for the answer.
    AccountFixture f;
    auto late = std::make_unique<AccountService>(EnhancementClient{}, f.keyring);
    const auto receive = late->storedTokenReceiver();
    EXPECT_FALSE(late->isSignedIn());
    QSignalSpy told(late.get(), &AccountService::signedInChanged);
    std::thread([receive] { receive(QStringLiteral("stored")); }).join();
    EXPECT_EQ(late->token(), QStringLiteral("stored"));
    EXPECT_TRUE(late->isSignedIn());
    EXPECT_TRUE(told.wait(5000));

    // The server client reads the token at each request, from the account.
    EnhancementClient client;
    client.session = f.session;
    client.secret = QStringLiteral("key");
    client.baseURL = QUrl(QStringLiteral("https://api.example.test"));
    client.consent = [](EnhancementClient::Purpose) { return true; };
    client.accountTokenProvider = f.account->tokenProvider();
    const auto sentToken = [&] {
        f.session->script.push_back(FakeHttpSession::status(200, R"({"text":""})"));
        await(client.enhance(QStringLiteral("p"), QStringLiteral("t"), false, EnhancementClient::Purpose::rewrite));
        return f.header(f.session->requests.size() - 1, "X-Corvella-Account");
    };
    EXPECT_EQ(sentToken(), QByteArray());
    f.session->script.push_back(FakeHttpSession::status(200, R"({"token":"tok-7f3a9c"})"));
    ASSERT_EQ(f.signIn(), std::nullopt);
    EXPECT_EQ(sentToken(), kToken.toUtf8());
    f.account->signOut();
    EXPECT_FALSE(f.kept());
    EXPECT_EQ(sentToken(), QByteArray());

    // A keyring answer that arrives after a sign-out does not bring the old token back.
    AccountFixture raced;
    raced.account.reset();
    auto account = std::make_unique<AccountService>(EnhancementClient{}, raced.keyring);
    const auto slow = account->storedTokenReceiver();
    account->signOut();
    slow(QStringLiteral("old"));
    EXPECT_EQ(account->token(), std::nullopt);
}

TEST(AccountService, AServerThatNeverFinishesItsAnswerIsGivenUpAtTheBoundOfEveryServerCall) {
    // Headers trickled a byte at a time never trip the quiet-spell timeout: the step's whole bound ends it.
    for (const bool signingIn : {false, true}) {
        SCOPED_TRACE(signingIn ? "sign in" : "send code");
        AccountFixture f;
        std::optional<AccountService::Failure> answer;
        auto step = [&]() -> QCoro::Task<> {
            auto asking = signingIn ? f.account->signIn(QStringLiteral("me@example.com"), QStringLiteral("123456"))
                                    : f.account->requestCode(QStringLiteral("me@example.com"));
            answer = co_await std::move(asking);
        };
        auto running = step();
        ASSERT_TRUE(testsupport::spinUntil([&] { return f.session->held.size() == 1; }));
        f.clock.advance(AccountService::requestLimit - std::chrono::seconds(1));
        QCoreApplication::processEvents();
        EXPECT_FALSE(answer.has_value());
        f.clock.advance(std::chrono::seconds(1));
        ASSERT_TRUE(testsupport::spinUntil([&] { return answer.has_value(); }, std::chrono::seconds(5)));
        EXPECT_EQ(*answer, AccountService::unreachableMessage());
        // The transfer itself is ended, not left running behind the message.
        EXPECT_TRUE(f.session->held.front()->cancelled);
        EXPECT_FALSE(f.account->isSignedIn());
    }
}

TEST(AccountService, AStoredTokenThatCouldNotHaveComeFromTheServerIsRefusedAndASignInAskedFor) {
    const QString tooLong(AccountService::maxTokenLength + 1, u'a');
    for (const QString& stored : {QStringLiteral("tokA\r\nX-Injected: yes"), QStringLiteral("tokA\nX-Injected: yes"),
                                  QString::fromUtf8("tokA\0rest", 9), QStringLiteral("tok A"),
                                  QString::fromUtf8("tok\xC3\xA9"), QString(), tooLong}) {
        SCOPED_TRACE(stored.left(40).toStdString());
        AccountFixture f;
        f.secrets.save(tessaline::ServiceEnvironment::current().keychainService, AccountService::tokenKey, stored);
        f.account = std::make_unique<AccountService>(EnhancementClient{}, f.keyring);
        f.account->storedTokenReceiver()(stored);
        EXPECT_EQ(f.account->token(), std::nullopt);
        EXPECT_FALSE(f.account->isSignedIn());
        EXPECT_EQ(f.account->notice(), AccountService::signInAgainMessage());
        // Removed, so the next launch does not read it again.
        EXPECT_FALSE(f.kept());

        // Requests made now carry no account header at all.
        EnhancementClient client;
        client.session = f.session;
        client.secret = QStringLiteral("key");
        client.baseURL = QUrl(QStringLiteral("https://api.example.test"));
        client.accountTokenProvider = f.account->tokenProvider();
        f.session->script.push_back(FakeHttpSession::status(204));
        await(client.send("{}", client.endpoint(QStringLiteral("/v1/x"))));
        for (const auto& [name, value] : f.session->requests.back().headers) {
            EXPECT_NE(name, "X-Corvella-Account");
            EXPECT_FALSE(value.contains('\n') || value.contains('\r') || value.contains('\0')) << name.constData();
        }
    }
    // A good stored token is kept, and a sign-in clears the notice.
    AccountFixture good(kToken);
    EXPECT_EQ(good.account->token(), kToken);
    EXPECT_TRUE(good.account->notice().isEmpty());
    AccountFixture refused(QStringLiteral("bad token"));
    EXPECT_FALSE(refused.account->notice().isEmpty());
    refused.session->script.push_back(FakeHttpSession::status(200, R"({"token":"tok-7f3a9c"})"));
    ASSERT_EQ(refused.signIn(), std::nullopt);
    EXPECT_TRUE(refused.account->notice().isEmpty());
}
