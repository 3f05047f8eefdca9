#include "tests/Corvella/brief/BriefFixture.h"

#include <gtest/gtest.h>

using namespace corvella;
using namespace corvella::testing;
using namespace std::chrono_literals;
using FailureKind = MeetingIntelligence::Failure::Kind;

namespace {
struct MeetingIntelligenceTest : ::testing::Test {
    tessaline::ManualClock clock;
    ScriptedBriefServer server{clock};
    MeetingIntelligence intelligence{server.generate(), server.coach(), clock};

    template <typename T>
    std::optional<T> run(QCoro::Task<T>&& task, std::chrono::seconds wait) {
        std::optional<T> out;
        auto runner = [&](QCoro::Task<T> t) -> QCoro::Task<> { out = co_await std::move(t); };
        auto running = runner(std::move(task));
        clock.advance(wait);
        testsupport::spinUntil([&] { return out.has_value(); }, std::chrono::seconds(5));
        return out;
    }
};
}  // namespace

TEST_F(MeetingIntelligenceTest, ReadingsFailWithTheirCases) {
    const auto blank = run(intelligence.readBrief(u" \n\t"_qs, LiveLine::listeningSlots()), 0s);
    EXPECT_EQ(blank->error().kind, FailureKind::notEnoughSaidYet);
    EXPECT_TRUE(server.materials.isEmpty()) << "nothing is sent";

    server.readings = {{u"Prose only."_qs},
                       {u"WHO\n-\nASK\n-"_qs},
                       {u"LIVE\nANSWER | Yes, Friday"_qs},
                       {std::nullopt, 1s, EnhancementClient::ErrorKind::server},
                       {std::nullopt, 1s, EnhancementClient::ErrorKind::offline},
                       {std::nullopt, 1s, EnhancementClient::ErrorKind::notConfigured},
                       {u"WHO\nCLIENT"_qs, 26s}};
    EXPECT_EQ(run(intelligence.readBrief(u"m"_qs, LiveLine::listeningSlots()), 1s)->error().kind, FailureKind::refused);
    EXPECT_EQ(run(intelligence.readBrief(u"m"_qs, LiveLine::listeningSlots()), 1s)->error().kind, FailureKind::refused);
    const auto live = run(intelligence.readBrief(u"m"_qs, LiveLine::listeningSlots()), 1s);
    ASSERT_TRUE(*live);
    EXPECT_EQ((*live)->live->lines, QStringList{u"Yes, Friday"_qs});
    const auto server_ = run(intelligence.readBrief(u"m"_qs, LiveLine::listeningSlots()), 1s);
    EXPECT_EQ(server_->error(), (MeetingIntelligence::Failure{FailureKind::service, u"boom"_qs}));
    EXPECT_EQ(server_->error().message(), u"Something went wrong on our side."_qs);
    EXPECT_EQ(run(intelligence.readBrief(u"m"_qs, LiveLine::listeningSlots()), 1s)->error().kind, FailureKind::offline);
    // No server: the brief says so, not that something went wrong, and stops asking.
    const auto unconfigured = run(intelligence.readBrief(u"m"_qs, LiveLine::listeningSlots()), 1s)->error();
    EXPECT_EQ(unconfigured.kind, FailureKind::notConfigured);
    EXPECT_EQ(unconfigured.message(), u"This copy of Corvella has no server to send this to."_qs);
    EXPECT_TRUE(unconfigured.isFinal());
    EXPECT_EQ(run(intelligence.readBrief(u"m"_qs, LiveLine::listeningSlots()), 25s)->error().kind,
              FailureKind::timedOut)
        << "the 25 s limit wins over a slower answer";
}

TEST_F(MeetingIntelligenceTest, DebriefsNeedAVerdict) {
    server.debriefs = {{u"SCORE\n3\nWENT WELL\n- x"_qs}, {u"SCORE\n3\nVERDICT\nGood."_qs}};
    EXPECT_EQ(run(intelligence.writeDebrief(u"m"_qs, {}), 1s)->error().kind, FailureKind::refused);
    const auto debrief = run(intelligence.writeDebrief(u"m"_qs, {}), 1s);
    ASSERT_TRUE(*debrief);
    EXPECT_EQ((*debrief)->verdict, u"Good."_qs);
    EXPECT_TRUE(server.prompts.last().startsWith(u"You are given a conversation that has ended"_qs));
}
