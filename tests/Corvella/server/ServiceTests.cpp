#include "Corvella/server/EnhancementService.h"
#include "Corvella/server/PromptPreset.h"
#include "FakeHttpSession.h"
#include "TessalineUtils/Preferences.h"
#include "support/DesktopEntryFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace corvella;
using namespace std::chrono_literals;
using K = FallbackReason::Kind;
using testsupport::await;

namespace {

struct ServiceFixture {
    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.path() + QStringLiteral("/prefs.conf")};
    tessaline::ManualClock clock;
    std::shared_ptr<FakeHttpSession> session = std::make_shared<FakeHttpSession>();
    EnhancementPolicy policy{prefs, true, {QStringLiteral("org.blocked")}};
    Profile profile = Profile::empty(clock.now());
    bool consent = true;
    std::unique_ptr<EnhancementService> service;

    ServiceFixture() {
        prefs.setValue(QStringLiteral("enhancement_enabled"), true);
        EnhancementClient client;
        client.session = session;
        client.clock = &clock;
        client.secret = QStringLiteral("k");
        client.baseURL = QUrl(QStringLiteral("https://api.example.test"));
        client.consent = [this](EnhancementClient::Purpose) { return consent; };
        service = std::make_unique<EnhancementService>(
            client, policy, [this]() -> QCoro::Task<Profile> { co_return profile; }, prefs, clock);
    }
    EnhancementOutcome run(const QString& text, std::optional<QString> app = std::nullopt) {
        return await(service->enhance(text, app, std::nullopt));
    }
    QJsonObject sent(size_t i = 0) { return QJsonDocument::fromJson(session->requests.at(i).body).object(); }
};

}  // namespace

TEST(EnhancementService, FallbackTableOneRowPerError) {
    const QDateTime reset = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    struct Row {
        const char* name;
        FakeHttpSession::Answer answer;
        FallbackReason reason;
    } rows[] = {
        {"quota with reset",
         FakeHttpSession::status(429, {}, {{"x-corvella-quota-reset", "1800000000"}}),
         {K::quotaExhausted, {}, reset}},
        {"quota without reset", FakeHttpSession::status(429), {K::quotaExhausted}},
        {"server", FakeHttpSession::status(500), {K::serviceError, QStringLiteral("HTTP 500")}},
        {"offline", FakeHttpSession::failure(tessaline::HttpTransportError::failed), {K::offline}},
        {"client timeout", FakeHttpSession::failure(tessaline::HttpTransportError::timedOut), {K::timedOut}},
        {"unauthorized", FakeHttpSession::status(401), {K::notAuthorized}},
        {"expired", FakeHttpSession::status(403, R"({"error":"session_expired"})"), {K::notAuthorized}},
        {"no text",
         FakeHttpSession::status(200, "{}"),
         {K::serviceError, QStringLiteral("The answer has no \"text\".")}},
        {"not json",
         FakeHttpSession::status(200, "<html>"),
         {K::serviceError, QStringLiteral("The answer is not a JSON object.")}},
        {"blank rewrite",
         FakeHttpSession::status(200, R"({"text":"  \n"})"),
         {K::serviceError, QStringLiteral("empty rewrite")}},
    };
    for (const Row& row : rows) {
        ServiceFixture f;
        f.session->script.push_back(row.answer);
        const auto outcome = f.run(QStringLiteral("spoken words"), QStringLiteral("org.app"));
        EXPECT_EQ(outcome, EnhancementOutcome::fellBack(QStringLiteral("spoken words"), row.reason)) << row.name;
    }
    ServiceFixture f;
    f.consent = false;
    EXPECT_EQ(f.run(QStringLiteral("w")), EnhancementOutcome::fellBack(QStringLiteral("w"), {K::notConsented}));
    EXPECT_TRUE(f.session->requests.empty());
}

TEST(EnhancementService, SwitchAndBlockListComeFirst) {
    ServiceFixture f;
    f.policy.setEnabled(false);
    EXPECT_EQ(f.run(QStringLiteral("w"), QStringLiteral("org.blocked")).fallback->kind, K::disabled);
    f.policy.setEnabled(true);
    EXPECT_EQ(f.run(QStringLiteral("w"), QStringLiteral("org.blocked")),
              EnhancementOutcome::fellBack(QStringLiteral("w"), {K::appBlocked, QStringLiteral("org.blocked")}));
    EXPECT_TRUE(f.session->requests.empty());
    {
        // Blocked by its desktop-file id, the app's window gives only its class.
        testsupport::IsolatedHome home;
        ASSERT_TRUE(testsupport::writeDesktopEntry(qEnvironmentVariable("XDG_DATA_HOME"),
                                                   QStringLiteral("org.blocked.desktop"),
                                                   "Name=Blocked\nStartupWMClass=Blocked-Window\n"));
        EXPECT_EQ(f.run(QStringLiteral("w"), QStringLiteral("Blocked-Window")).fallback->kind, K::appBlocked);
        EXPECT_TRUE(f.session->requests.empty());
    }
    f.session->script.push_back(FakeHttpSession::status(200, R"({"text":""})"));
    // Blank speech may come back blank.
    EXPECT_EQ(f.run(QStringLiteral(" ")), EnhancementOutcome::enhanced(QString()));
}

TEST(EnhancementService, AnswerJustInsideTheLimitWinsAndOneAtTheLimitIsLate) {
    for (auto [delay, enhanced] : {std::pair{3990ms, true}, std::pair{4000ms, false}}) {
        ServiceFixture f;
        auto task = f.service->enhance(QStringLiteral("hello"), std::nullopt, std::nullopt);
        ASSERT_TRUE(testsupport::spinUntil([&] { return f.session->held.size() == 1; }));
        f.clock.advance(delay);
        f.session->held[0]->finish(FakeHttpSession::status(200, R"({"text":"Hello."})"));
        const auto outcome = await(std::move(task));
        if (enhanced) {
            EXPECT_EQ(outcome, EnhancementOutcome::enhanced(QStringLiteral("Hello.")));
        } else {
            EXPECT_EQ(outcome, EnhancementOutcome::fellBack(QStringLiteral("hello"), {K::timedOut}));
            // The request was cancelled before the late answer came.
            EXPECT_TRUE(f.session->held[0]->cancelled);
        }
    }
}

TEST(EnhancementService, PromptCarriesPresetCleanupAndProfile) {
    ServiceFixture f;
    f.prefs.setValue(QStringLiteral("auto_cleanup_level"), QStringLiteral("medium"));
    PromptPreset empty;
    empty.id = QUuid::createUuid();
    empty.name = QStringLiteral("Empty");
    PromptPreset::saveAll(f.prefs, {empty});
    f.profile.whatYouDo = QStringLiteral("Runs a bakery");
    f.session->script.push_back(FakeHttpSession::status(200, R"({"text":"ok"})"));
    EXPECT_EQ(f.run(QStringLiteral("the words")), EnhancementOutcome::enhanced(QStringLiteral("ok")));
    const QJsonObject body = f.sent();
    const QString prompt = body.value(QStringLiteral("prompt")).toString();
    EXPECT_TRUE(prompt.startsWith(EnhancementService::mediumCleanupSentence + u' ' + PromptPreset::transcriptGuard));
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("## What they do\nRuns a bakery")));
    EXPECT_FALSE(prompt.contains(QStringLiteral("the words")));
    EXPECT_EQ(body.value(QStringLiteral("transcript")).toString(), QStringLiteral("the words"));
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("fast"));
}
