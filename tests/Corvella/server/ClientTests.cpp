#include "Corvella/server/EnhancementClient.h"
#include "Corvella/server/RequestSigning.h"
#include "Corvella/server/TextClipping.h"
#include "FakeHttpSession.h"
#include "platform/crypto/Crypto.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>
#include <atomic>
#include <future>

using namespace corvella;
using Purpose = EnhancementClient::Purpose;
using ClientError = EnhancementClient::ClientError;
using ErrorKind = EnhancementClient::ErrorKind;
using testsupport::await;

namespace {

const QString emoji = QStringLiteral("\U0001F600");  // two UTF-16 units

struct ClientFixture {
    std::shared_ptr<FakeHttpSession> session = std::make_shared<FakeHttpSession>();
    tessaline::ManualClock clock{QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
    EnhancementClient client;
    QList<Purpose> consentAsked;
    ClientFixture() {
        client.session = session;
        client.clock = &clock;
        client.secret = QStringLiteral("key");
        client.baseURL = QUrl(QStringLiteral("https://api.example.test"));
        client.deviceIDProvider = [] { return QStringLiteral("0123456789abcdef0123456789abcdef"); };
        client.consent = [this](Purpose p) {
            consentAsked.append(p);
            return p != Purpose::ask;
        };
    }
    QByteArray header(const char* name, size_t i = 0) const {
        for (const auto& [n, v] : session->requests.at(i).headers)
            if (n == name) return v;
        return {};
    }
    bool hasHeader(const char* name) const {
        for (const auto& [n, v] : session->requests.at(0).headers)
            if (n == name) return true;
        return false;
    }
    QJsonObject sentBody(size_t i = 0) const { return QJsonDocument::fromJson(session->requests.at(i).body).object(); }
};

template <typename F>
std::optional<ClientError> clientErrorOf(F&& f) {
    try {
        f();
    } catch (const ClientError& e) {
        return e;
    }
    return std::nullopt;
}

}  // namespace

TEST(RequestSigning, SignsTimestampDotBody) {
    EXPECT_EQ(signedMessage(QStringLiteral("1700000000"), QByteArray()), QByteArray("1700000000."));
    const QByteArray body("{\"a\":1}");
    const QString signature = requestSignature(QStringLiteral("1700000000"), body, QStringLiteral("key"));
    const QString expected = platform::crypto::lowercaseHex(platform::crypto::hmacSha256("key", "1700000000." + body));
    EXPECT_EQ(signature, QStringLiteral("1700000000.") + expected);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^1700000000\\.[0-9a-f]{64}$")).match(signature).hasMatch());
    EXPECT_EQ(lowercaseHex(QByteArray("\x0a", 1)), QStringLiteral("0a"));
}

TEST(TextClipping, NeverSplitsACharacter) {
    const QString letters(3999, u'a');
    struct Case {
        QString text;
        qsizetype limit;
        QString expected;
    } cases[] = {
        {letters + emoji, 4000, letters},
        {letters + emoji, 4001, letters + emoji},
        {letters + emoji, 3999, letters},
        {emoji, 1, QString()},
        {QString(5000, u'x'), 4000, QString(4000, u'x')},
        // A thumbs-up with a skin tone is one character of four units.
        {QStringLiteral("ab\U0001F44D\U0001F3FD"), 4, QStringLiteral("ab")},
    };
    for (const Case& c : cases) EXPECT_EQ(clippedToUTF16Count(c.text, c.limit), c.expected) << c.limit;
    EXPECT_EQ(trailingGraphemes(QString(3000, u'a') + QString(2000, u'b'), 2000), QString(2000, u'b'));
    EXPECT_EQ(trailingGraphemes(QStringLiteral("x") + emoji + emoji, 2), emoji + emoji);
}

TEST(EnhancementClient, SendsSignedHeadersAndClippedBody) {
    ClientFixture f;
    f.session->script.push_back(FakeHttpSession::status(200, R"({"text":"done"})"));
    f.client.accountTokenProvider = [] { return std::optional<QString>(QStringLiteral("tok")); };
    const QString text = await(f.client.enhance(QString(5000, u'p'), QStringLiteral("hi"), true, Purpose::rewrite));
    EXPECT_EQ(text, QStringLiteral("done"));
    const auto& request = f.session->requests.at(0);
    EXPECT_EQ(request.url, QUrl(QStringLiteral("https://api.example.test/v1/enhance")));
    EXPECT_EQ(f.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(f.header("X-Corvella-Account"), QByteArray("tok"));
    EXPECT_EQ(f.header("X-Corvella-Device"), QByteArray("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(f.header("X-Corvella-Signature"),
              requestSignature(QStringLiteral("1700000000"), request.body, QStringLiteral("key")).toUtf8());
    const QJsonObject body = f.sentBody();
    EXPECT_EQ(body.value(QStringLiteral("prompt")).toString(), QString(4000, u'p'));
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("deep"));
    EXPECT_FALSE(body.contains(QStringLiteral("maxTokens")));
}

TEST(EnhancementClient, EmptyOrMissingTokenSendsNoAccountHeader) {
    for (std::optional<QString> token : {std::optional<QString>(QString()), std::optional<QString>()}) {
        ClientFixture f;
        f.session->script.push_back(FakeHttpSession::status(200, R"({"text":""})"));
        f.client.accountTokenProvider = [token] { return token; };
        await(f.client.enhance(QStringLiteral("p"), QStringLiteral("t"), false, Purpose::rewrite));
        EXPECT_FALSE(f.hasHeader("X-Corvella-Account"));
        EXPECT_TRUE(f.hasHeader("X-Corvella-Device"));
    }
}

TEST(EnhancementClient, AnswersMapToOneTypedError) {
    const QDateTime reset = QDateTime::fromSecsSinceEpoch(1'700'003'600, Qt::UTC);
    struct Case {
        const char* name;
        FakeHttpSession::Answer answer;
        std::optional<ClientError> expected;
    } cases[] = {
        {"201", FakeHttpSession::status(201), ClientError::server(QStringLiteral("HTTP 201"))},
        {"500", FakeHttpSession::status(500, "secret prompt echo"), ClientError::server(QStringLiteral("HTTP 500"))},
        {"302", FakeHttpSession::status(302), ClientError::server(QStringLiteral("HTTP 302"))},
        {"403 expired", FakeHttpSession::status(403, R"({"error":"session_expired"})"),
         ClientError(ErrorKind::sessionExpired)},
        {"401 other", FakeHttpSession::status(401, R"({"error":"bad_signature"})"),
         ClientError(ErrorKind::unauthorized)},
        {"401 empty object", FakeHttpSession::status(401, "{}"), ClientError(ErrorKind::unauthorized)},
        {"403 not json", FakeHttpSession::status(403, "nope"), ClientError(ErrorKind::unauthorized)},
        {"429 whole", FakeHttpSession::status(429, {}, {{"x-corvella-quota-reset", "1700003600"}}),
         ClientError::quotaExhausted(reset)},
        {"429 fraction", FakeHttpSession::status(429, {}, {{"x-corvella-quota-reset", "1700003600.5"}}),
         ClientError::quotaExhausted(reset.addMSecs(500))},
        {"429 blank", FakeHttpSession::status(429, {}, {{"x-corvella-quota-reset", " 1700003600"}}),
         ClientError::quotaExhausted(std::nullopt)},
        {"429 word", FakeHttpSession::status(429, {}, {{"x-corvella-quota-reset", "soon"}}),
         ClientError::quotaExhausted(std::nullopt)},
        {"429 none", FakeHttpSession::status(429), ClientError::quotaExhausted(std::nullopt)},
        {"timeout", FakeHttpSession::failure(tessaline::HttpTransportError::timedOut),
         ClientError(ErrorKind::timedOut)},
        {"refused", FakeHttpSession::failure(tessaline::HttpTransportError::failed), ClientError(ErrorKind::offline)},
        {"no http", FakeHttpSession::status(0), ClientError::server(QStringLiteral("malformed response"))},
        {"200 empty", FakeHttpSession::status(200), std::nullopt},
    };
    for (const Case& c : cases) {
        ClientFixture f;
        f.session->script.push_back(c.answer);
        const auto error = clientErrorOf([&] {
            QByteArray body = await(f.client.post("{}", f.client.enhanceURL(), false, Purpose::rewrite));
            EXPECT_TRUE(body.isEmpty()) << c.name;
        });
        ASSERT_EQ(error.has_value(), c.expected.has_value()) << c.name;
        if (error) {
            EXPECT_TRUE(*error == *c.expected) << c.name << ": " << describeEnhancementError(*error).toStdString();
        }
    }
    // A quota reset with and without a time are different errors.
    EXPECT_FALSE(ClientError::quotaExhausted(reset) == ClientError::quotaExhausted(std::nullopt));
}

TEST(EnhancementClient, EmptyAnswerIsADecodingErrorNotAClientError) {
    ClientFixture f;
    f.session->script.push_back(FakeHttpSession::status(200));
    EXPECT_THROW(await(f.client.enhance(QStringLiteral("p"), QStringLiteral("t"), false, Purpose::rewrite)),
                 EnhancementClient::DecodingError);
}

TEST(EnhancementClient, RefusedConsentOrMissingConfigurationSendsNothing) {
    ClientFixture f;
    auto error = clientErrorOf([&] { await(f.client.enhance({}, {}, false, Purpose::ask)); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(*error == ClientError::consentRequired(Purpose::ask));
    EXPECT_TRUE(f.session->requests.empty());

    for (auto unset :
         {+[](EnhancementClient& c) { c.secret.reset(); }, +[](EnhancementClient& c) { c.secret = QString(); },
          +[](EnhancementClient& c) { c.baseURL.reset(); }}) {
        // With no server, the answer is that there is none, whether or not the user agreed to send.
        for (const Purpose purpose : {Purpose::rewrite, Purpose::ask}) {
            ClientFixture g;
            unset(g.client);
            error = clientErrorOf([&] { await(g.client.enhance({}, {}, false, purpose)); });
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), ErrorKind::notConfigured);
            EXPECT_TRUE(g.session->requests.empty());
        }
    }
}

TEST(EnhancementClient, TheKeyringIsWaitedForOffTheCallersThread) {
    // A locked keyring answers only after its prompt; the caller's thread keeps running meanwhile.
    ClientFixture f;
    f.session->script.push_back(FakeHttpSession::status(200, R"({"text":"done"})"));
    auto unlocked = std::make_shared<std::promise<void>>();
    std::shared_future<void> unlocking = unlocked->get_future().share();
    auto waitedOn = std::make_shared<std::atomic<bool>>(false);
    f.client.accountTokenProvider = [unlocking, waitedOn] {
        *waitedOn = unlocking.wait_for(std::chrono::seconds(5)) != std::future_status::ready;
        return std::optional<QString>(QStringLiteral("tok"));
    };
    // Only this thread's event loop unlocks it.
    QTimer::singleShot(50, [unlocked] { unlocked->set_value(); });
    EXPECT_EQ(await(f.client.enhance(QStringLiteral("p"), QStringLiteral("t"), false, Purpose::rewrite)), u"done"_qs);
    EXPECT_FALSE(*waitedOn) << "the provider ran on the caller's thread and held its event loop";
    EXPECT_EQ(f.header("X-Corvella-Account"), QByteArray("tok"));
}

// The keyring may answer long after a request was made (a locked keyring waits on its prompt): the request
// takes what it needs of its client before it waits, so it goes out as that client made it even when the client
// has gone meanwhile (here its place holds another client, as a reused slot would).
TEST(EnhancementClient, ARequestGoesOutAsItsClientMadeItThoughTheClientWentWhileTheKeyringWaited) {
    ClientFixture first, second;
    first.session->script.push_back(FakeHttpSession::status(200, R"({"text":"done"})"));
    second.session->script.push_back(FakeHttpSession::status(200, R"({"text":"done"})"));
    second.client.secret = QStringLiteral("another key");
    auto unlocked = std::make_shared<std::promise<void>>();
    std::shared_future<void> unlocking = unlocked->get_future().share();
    first.client.accountTokenProvider = [unlocking] {
        unlocking.wait();
        return std::optional<QString>(QStringLiteral("tok"));
    };
    std::optional<EnhancementClient> held(first.client);
    auto sending = held->send(QByteArray("{}"), held->enhanceURL());
    held.reset();
    held.emplace(second.client);
    unlocked->set_value();
    EXPECT_EQ(await(std::move(sending)).status, 200);
    ASSERT_EQ(first.session->requests.size(), 1u);
    EXPECT_TRUE(second.session->requests.empty());
    EXPECT_EQ(first.header("X-Corvella-Signature"),
              requestSignature(QStringLiteral("1700000000"), QByteArray("{}"), QStringLiteral("key")).toUtf8());
}

TEST(EnhancementClient, GenerateCapsCharactersThenUnits) {
    struct Case {
        QString prompt, transcript;
        int maxTokens;
        QString sentPrompt, sentTranscript;
        int sentMax;
    };
    QString emojis;
    for (int i = 0; i < 36000; ++i) emojis += emoji;
    QString twentyThousand;
    for (int i = 0; i < 20000; ++i) twentyThousand += emoji;
    const Case cases[] = {
        {QString(4500, u'a'), QStringLiteral("t"), 100000, QString(4000, u'a'), QStringLiteral("t"), 8192},
        {QStringLiteral("p"), emojis, 60, QStringLiteral("p"), twentyThousand, 60},
        {QStringLiteral("p"), QString(50000, u'b'), 0, QStringLiteral("p"), QString(36000, u'b'), 0},
    };
    for (const Case& c : cases) {
        ClientFixture f;
        f.session->script.push_back(FakeHttpSession::status(200, R"({"text":"ok"})"));
        await(f.client.generate(c.prompt, c.transcript, false, Purpose::summaries, c.maxTokens));
        const QJsonObject body = f.sentBody();
        EXPECT_EQ(body.value(QStringLiteral("prompt")).toString(), c.sentPrompt);
        EXPECT_EQ(body.value(QStringLiteral("transcript")).toString(), c.sentTranscript);
        EXPECT_EQ(body.value(QStringLiteral("maxTokens")).toInt(-1), c.sentMax);
        EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("fast"));
    }
}

TEST(EnhancementClient, CoachCueSendsTheLastCharactersAndReadsTheCue) {
    struct Case {
        QByteArray answer;
        std::optional<CoachCue> cue;
        bool fails;
    } cases[] = {
        {R"({"cue":{"moment":"m","say":"s","next":"n"}})", CoachCue{"m", "s", "n"}, false},
        {R"({"cue":null})", std::nullopt, false},
        {R"({})", std::nullopt, false},
        {R"({"cue":{}})", std::nullopt, true},
    };
    for (const Case& c : cases) {
        ClientFixture f;
        f.session->script.push_back(FakeHttpSession::status(200, c.answer));
        std::optional<CoachCue> cue;
        bool failed = false;
        try {
            cue = await(f.client.coachCue(QString(3000, u'a') + QString(2000, u'b')));
        } catch (const EnhancementClient::DecodingError&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails) << c.answer.constData();
        EXPECT_EQ(cue, c.cue);
        EXPECT_EQ(f.sentBody().value(QStringLiteral("transcript")).toString(), QString(2000, u'b'));
        EXPECT_EQ(f.session->requests.at(0).url.path(), QStringLiteral("/v1/coach"));
        EXPECT_EQ(f.consentAsked, QList<Purpose>{Purpose::tasks});
    }
}

TEST(EnhancementClient, DescribesErrorsForLogLines) {
    EXPECT_EQ(describeEnhancementError(ClientError(ErrorKind::offline)), QStringLiteral("offline"));
    EXPECT_EQ(describeEnhancementError(ClientError::server(QStringLiteral("HTTP 500"))),
              QStringLiteral("server(HTTP 500)"));
}
