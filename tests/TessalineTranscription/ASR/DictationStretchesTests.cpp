#include "TessalineTranscription/ASR/DictationStretches.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace tessaline;
using namespace std::chrono_literals;
using Phase = DictationStretches::Phase;

namespace {

// A growing recording: loud speech with a 600 ms pause at 12 s; the decode answers on demand.
struct Fixture {
    ManualClock clock;
    std::vector<float> recording;
    int64_t available = 0;
    std::vector<std::vector<float>> decoded;
    bool holdDecodes = false;
    bool failDecodes = false;
    std::coroutine_handle<> held;
    // Parks the decode until the test resumes it; holds only plain pointers.
    struct Hold {
        Fixture* fixture;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { fixture->held = h; }
        void await_resume() const noexcept {}
    };
    std::unique_ptr<DictationStretches> stretches;

    Fixture() {
        recording.assign(480000, 0.0f);
        for (size_t i = 0; i < recording.size(); ++i) recording[i] = (i % 2 ? 0.2f : -0.2f);
        std::fill(recording.begin() + 192000, recording.begin() + 201600, 0.0f);  // 12.0–12.6 s
        StretchSource source{[this] { return available; },
                             [this](int64_t from, int64_t to) {
                                 return std::vector<float>(recording.begin() + from, recording.begin() + to);
                             }};
        stretches = std::make_unique<DictationStretches>(
            source, DictationStretches::Configuration::dictation(),
            [this](const std::vector<float>& samples) -> QCoro::Task<QString> {
                decoded.push_back(samples);
                if (holdDecodes) co_await Hold{this};
                if (failDecodes) throw std::runtime_error("decode failed");
                co_return QStringLiteral("piece%1").arg(decoded.size());
            },
            clock);
    }
    void grow(int64_t samples) {
        available = samples;
        clock.advance(250ms);
    }
};

}  // namespace

TEST(DictationStretchesTests, StateTable) {
    Fixture f;
    EXPECT_EQ(f.stretches->phase(), Phase::idle);
    f.stretches->start();
    EXPECT_EQ(f.stretches->phase(), Phase::running);
    f.stretches->stopListening();
    EXPECT_EQ(f.stretches->phase(), Phase::running);
    auto settled = testsupport::await(f.stretches->settle());
    EXPECT_EQ(f.stretches->phase(), Phase::settled);
    f.stretches->start();
    EXPECT_EQ(f.stretches->phase(), Phase::settled);
    EXPECT_EQ(testsupport::await(f.stretches->settle()).stretches, settled.stretches);
    f.stretches->cancel();
    EXPECT_EQ(f.stretches->phase(), Phase::cancelled);
    EXPECT_THROW(testsupport::await(f.stretches->settle()), CancellationError);
    f.stretches->start();
    EXPECT_EQ(f.stretches->phase(), Phase::cancelled);
}

TEST(DictationStretchesTests, DecodesTheSettledBeginningAtTheLatestPause) {
    Fixture f;
    f.stretches->start();
    f.grow(239999);
    EXPECT_TRUE(f.decoded.empty());  // nothing before 15 s
    f.grow(240000);
    ASSERT_EQ(f.decoded.size(), 1u);
    // Cut at the middle of the pause (12.3 s), plus 0.3 s of appended silence.
    EXPECT_EQ(f.decoded[0].size(), 196800u + 4800u);
    EXPECT_EQ(f.stretches->committedSamples(), 196800);
    EXPECT_EQ(f.stretches->stretchCount(), 1);
    // The next stretch needs 8 s of new audio past the cut.
    f.grow(196800 + 127999);
    EXPECT_EQ(f.decoded.size(), 1u);

    const auto outcome =
        testsupport::await(f.stretches->finish(std::vector<float>(f.recording.begin(), f.recording.begin() + 197800),
                                               [](const std::vector<float>& rest) -> QCoro::Task<QString> {
                                                   co_return QStringLiteral("rest%1").arg(rest.size());
                                               }));
    EXPECT_EQ(outcome.text, "piece1 rest4800");  // a 1,000-sample rest is padded to 4,800
    EXPECT_EQ(outcome.restSamples, 4800);
    EXPECT_EQ(outcome.stretches, 1);
}

TEST(DictationStretchesTests, SilentStretchAdvancesWithoutDecoding) {
    Fixture f;
    std::fill(f.recording.begin(), f.recording.end(), 0.0f);
    f.stretches->start();
    f.grow(240000);
    EXPECT_TRUE(f.decoded.empty());
    EXPECT_GT(f.stretches->committedSamples(), 0);
    EXPECT_EQ(f.stretches->stretchCount(), 0);
    const auto outcome = testsupport::await(
        f.stretches->finish(std::vector<float>(1000, 0.0f), [](const std::vector<float>& all) -> QCoro::Task<QString> {
            co_return QStringLiteral("all%1").arg(all.size());
        }));
    EXPECT_EQ(outcome.text, "all1000");
    EXPECT_EQ(outcome.stretches, 0);
}

TEST(DictationStretchesTests, SettleWaitsForTheStretchInFlightAndFailureStopsScheduling) {
    Fixture f;
    f.holdDecodes = true;
    f.stretches->start();
    f.grow(240000);
    ASSERT_TRUE(f.stretches->isDecoding());
    auto settling = f.stretches->settle();
    ASSERT_TRUE(f.held);
    f.held.resume();
    const auto settled = testsupport::await(std::move(settling));
    EXPECT_EQ(settled.text, "piece1");
    EXPECT_EQ(settled.joined(QString()), "piece1");
    EXPECT_EQ((DictationStretches::Settled{QString(), 0, 0}.joined(QStringLiteral("x"))), "x");

    Fixture g;
    g.failDecodes = true;
    g.stretches->start();
    g.grow(240000);
    EXPECT_EQ(g.stretches->committedSamples(), 0);  // the rest decodes at release
    g.grow(480000);
    EXPECT_EQ(g.decoded.size(), 1u);
}
