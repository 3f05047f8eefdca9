#include "Corvella/updates/UpdateChecker.h"
#include "support/FloodServer.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QNetworkAccessManager>

using namespace corvella;

namespace {

const QByteArray kRelease =
    R"({"version":"%V","downloadURL":"https://example.org/d","size":5,"sha256":"ab","releasedAt":"2026-01-01"})";

QByteArray releaseBody(const QByteArray& version) {
    return QByteArray(kRelease).replace("%V", version);
}

struct CheckerFixture {
    QList<std::function<void(UpdateChecker::Response)>> pending;
    int requests = 0;
    UpdateChecker make(QString installed, std::optional<QUrl> url = QUrl("https://example.org/api/releases")) {
        return UpdateChecker(url, std::move(installed), [this](const QNetworkRequest& r, auto done) {
            ++requests;
            EXPECT_EQ(r.transferTimeout(), 10'000);
            pending << done;
        });
    }
};

UpdateCheck checkOnce(const QString& installed, UpdateChecker::Response response) {
    CheckerFixture f;
    auto checker = f.make(installed);
    std::optional<UpdateCheck> result;
    checker.check([&](UpdateCheck c) { result = c; });
    EXPECT_EQ(f.pending.size(), 1);
    f.pending.first()(std::move(response));
    EXPECT_FALSE(checker.isChecking());
    return result.value_or(UpdateCheck{UpdateCheck::Kind::upToDate});
}

}  // namespace

TEST(UpdateVersions, StrictParsingAndOrder) {
    struct Case {
        const char* text;
        std::optional<QList<qint64>> parts;
    };
    const Case cases[] = {
        {"1.4.2", QList<qint64>{1, 4, 2}},
        {" v1.4 ", QList<qint64>{1, 4}},
        {"V2.0", QList<qint64>{2, 0}},
        {"2026.1", QList<qint64>{2026, 1}},
        {"-0.+3", QList<qint64>{0, 3}},
        {"1.4.2-beta", std::nullopt},
        {"1.4b", std::nullopt},
        {"", std::nullopt},
        {"v", std::nullopt},
        {"1..2", std::nullopt},
        {".1", std::nullopt},
        {"1.", std::nullopt},
        {"1.-1", std::nullopt},
        {"vv1", std::nullopt},
        {"1. 2", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseVersion(c.text), c.parts) << c.text;
    EXPECT_EQ(compareVersions({1, 9}, {1, 10}), -1);
    EXPECT_EQ(compareVersions({1, 4}, {1, 4, 0}), 0);
    EXPECT_EQ(compareVersions({1, 4, 3}, {1, 4, 2}), 1);
    EXPECT_EQ(compareVersions({}, {}), 0);
}

TEST(UpdateCheckerTest, AnswersFromStatusBodyAndVersions) {
    using K = UpdateCheck::Kind;
    struct Case {
        const char* name;
        QString installed;
        UpdateChecker::Response response;
        K kind;
    };
    const Case cases[] = {
        {"newer", "1.4.2", {std::nullopt, true, 200, releaseBody("1.4.3")}, K::available},
        {"numbers not text", "1.9", {std::nullopt, true, 200, releaseBody("1.10")}, K::available},
        {"v prefix", "1.9", {std::nullopt, true, 200, releaseBody("v2.0")}, K::available},
        {"same", "1.4.2", {std::nullopt, true, 200, releaseBody("1.4.2")}, K::upToDate},
        {"shorter same", "1.4.0", {std::nullopt, true, 200, releaseBody("1.4")}, K::upToDate},
        {"older", "1.4.2", {std::nullopt, true, 200, releaseBody("1.3.9")}, K::upToDate},
        {"unreadable release", "1.0", {std::nullopt, true, 200, releaseBody("2.0-rc1")}, K::unknown},
        {"unreadable running", "", {std::nullopt, true, 200, releaseBody("2.0")}, K::unknown},
        {"304", "1.0", {std::nullopt, true, 304, releaseBody("2.0")}, K::unknown},
        {"404", "1.0", {std::nullopt, true, 404, releaseBody("2.0")}, K::unknown},
        {"500", "1.0", {std::nullopt, true, 500, {}}, K::unknown},
        {"transport", "1.0", {QString("refused"), true, 0, {}}, K::unknown},
        {"bad json", "1.0", {std::nullopt, true, 200, "{\"version\":"}, K::unknown},
        {"no sha256",
         "1.0",
         {std::nullopt, true, 200, releaseBody("2.0").replace(",\"sha256\":\"ab\"", "")},
         K::unknown},
        {"size as text",
         "1.0",
         {std::nullopt, true, 200, releaseBody("2.0").replace("\"size\":5", "\"size\":\"5\"")},
         K::unknown},
        {"not an address",
         "1.0",
         {std::nullopt, true, 200, releaseBody("2.0").replace("https://example.org/d", "::")},
         K::unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(checkOnce(c.installed, c.response).kind, c.kind) << c.name;

    const UpdateCheck got =
        checkOnce("1.0", {std::nullopt, true, 200, releaseBody("2.0").replace("}", R"(,"releaseNotes":null,"x":1})")});
    ASSERT_TRUE(got.release);
    EXPECT_FALSE(got.release->releaseNotes);
    EXPECT_EQ(got.release->size, 5);
    EXPECT_EQ(got.release->sha256, "ab");
}

TEST(UpdateCheckerTest, OneRequestAtATimeAndNoAddressSendsNothing) {
    CheckerFixture f;
    auto checker = f.make("1.0");
    QList<UpdateCheck::Kind> answers;
    checker.check([&](UpdateCheck c) { answers << c.kind; });
    checker.check([&](UpdateCheck c) { answers << c.kind; });
    EXPECT_EQ(answers, QList<UpdateCheck::Kind>{UpdateCheck::Kind::unknown});
    f.pending.first()({std::nullopt, true, 200, releaseBody("2.0")});
    EXPECT_EQ(answers.last(), UpdateCheck::Kind::available);
    checker.check([&](UpdateCheck c) { answers << c.kind; });
    EXPECT_EQ(f.requests, 2);

    auto none = f.make("1.0", std::nullopt);
    none.check([&](UpdateCheck c) { answers << c.kind; });
    EXPECT_EQ(answers.last(), UpdateCheck::Kind::unknown);
    EXPECT_EQ(f.requests, 2);
}

TEST(UpdateCheckerTest, TheNetworkTransportStopsAFeedAtItsCap) {
    using K = UpdateCheck::Kind;
    constexpr qint64 flood = qint64(1) << 30;
    struct Case {
        const char* name;
        FloodServer::Route route;
        K kind;
        bool cut;
    };
    const Case cases[] = {
        {"a plain feed", {200, releaseBody("2.0")}, K::available, false},
        {"a feed just under the cap",
         {200, releaseBody("2.0") + QByteArray(UpdateChecker::maxFeedBytes - 200, ' ')},
         K::available,
         false},
        {"past the cap, length announced", {200, releaseBody("2.0"), flood}, K::unknown, true},
        {"past the cap, no length", {200, releaseBody("2.0"), flood, false}, K::unknown, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FloodServer server;
        server.route("/feed", c.route);
        QNetworkAccessManager network;
        UpdateChecker checker(QUrl(server.base() + "/feed"), "1.0", UpdateChecker::networkTransport(&network));
        std::optional<UpdateCheck> answer;
        checker.check([&](UpdateCheck got) { answer = got; });
        ASSERT_TRUE(testsupport::spinUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->kind, c.kind);
        if (c.cut) {
            // Read no further than the cap: the rest never left the server.
            EXPECT_TRUE(testsupport::spinUntil([&] { return server.sent("/feed").closedEarly; }));
            EXPECT_LT(server.sent("/feed").bytes, flood / 16);
        }
    }
}

TEST(UpdateCheckerTest, AFeedThatTricklesEndsAtTheDeadline) {
    // One byte every 20 ms never trips the 10 s quiet-spell timeout.
    FloodServer server;
    server.route("/feed", {.status = 200, .body = releaseBody("2.0"), .trickle = std::chrono::milliseconds(20)});
    QNetworkAccessManager network;
    UpdateChecker checker(QUrl(server.base() + "/feed"), "1.0",
                          UpdateChecker::networkTransport(&network, std::chrono::milliseconds(400)));
    std::optional<UpdateCheck> answer;
    QElapsedTimer took;
    took.start();
    testsupport::LogCapture log;
    checker.check([&](UpdateCheck got) { answer = got; });
    ASSERT_TRUE(testsupport::spinUntil([&] { return answer.has_value(); }));
    EXPECT_LT(took.elapsed(), 5000);
    EXPECT_EQ(answer->kind, UpdateCheck::Kind::unknown);
    EXPECT_TRUE(log.contains("update check failed: no complete answer within 0.4 s"));
    EXPECT_TRUE(testsupport::spinUntil([&] { return server.sent("/feed").closedEarly; }));
}
