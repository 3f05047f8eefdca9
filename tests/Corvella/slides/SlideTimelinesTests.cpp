#include "Corvella/capture/ThreadSafeAudioStores.h"
#include "Corvella/indicator/VoiceWaveformView.h"
#include "Corvella/slides/KeyEcho.h"
#include "Corvella/slides/SlideTimelines.h"
#include "OnboardingFixture.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;
using namespace onboardingtest;
using namespace std::chrono_literals;
using Step = OnboardingFlow::Step;

namespace {
struct SlideClockScope {
    tessaline::ManualClock clock;
    SlideClockScope() { SlideClock::setForTesting(&clock); }
    ~SlideClockScope() { SlideClock::setForTesting(nullptr); }
};
}  // namespace

TEST(SlideTimelinesTests, ThePromiseEntranceRunsOnItsSchedule) {
    SlideClockScope s;
    PromiseEntrance entrance;
    int intros = 0;
    QObject::connect(&entrance, &PromiseEntrance::introDue, [&] { ++intros; });
    entrance.start();
    EXPECT_TRUE(entrance.headingShown());
    s.clock.advance(699ms);
    EXPECT_EQ(intros, 0);
    s.clock.advance(1ms);
    EXPECT_EQ(intros, 1);
    EXPECT_FALSE(entrance.demoShown());
    s.clock.advance(200ms);
    EXPECT_TRUE(entrance.demoShown());
    EXPECT_FALSE(entrance.buttonShown());
    s.clock.advance(1400ms);
    EXPECT_TRUE(entrance.buttonShown());
    EXPECT_EQ(intros, 1);
}

// Closing the window or pressing Return in the first 0.7 s must not play the intro afterwards.
TEST(SlideTimelinesTests, ACancelledEntranceShowsTheRestWithoutTheSound) {
    SlideClockScope s;
    int intros = 0;
    {
        PromiseEntrance entrance;
        QObject::connect(&entrance, &PromiseEntrance::introDue, [&] { ++intros; });
        entrance.start();
        s.clock.advance(300ms);
        entrance.cancel();
        EXPECT_TRUE(entrance.demoShown());
        EXPECT_TRUE(entrance.buttonShown());
    }
    s.clock.advance(5s);
    EXPECT_EQ(intros, 0);
}

TEST(SlideTimelinesTests, TheDictationDemoLoops) {
    SlideClockScope s;
    for (const auto& [words, cycle] : QList<std::pair<int, int>>{{5, 4820}, {0, 3520}}) {
        DictationDemoTimeline demo;
        demo.setWordCount(words);
        demo.start();
        EXPECT_TRUE(demo.isListening());
        s.clock.advance(420ms);
        EXPECT_EQ(demo.visibleWords(), words ? 1 : 0);
        EXPECT_EQ(demo.isListening(), words > 0);
        s.clock.advance(std::chrono::milliseconds(cycle - 420 - 1));
        EXPECT_FALSE(demo.isListening());
        EXPECT_EQ(demo.visibleWords(), 0);
        s.clock.advance(1ms);
        EXPECT_TRUE(demo.isListening()) << "the next cycle after " << cycle << " ms";
        demo.stop();
    }
    EXPECT_EQ(DictationDemoTimeline::words(" Speak,  and Corvella types it. "),
              (QStringList{"Speak,", "and", "Corvella", "types", "it."}));
}

TEST(SlideTimelinesTests, TheSwitchDemoRestsOffThenOnAndStopsWithItsRow) {
    SlideClockScope s;
    int flips = 0;
    {
        ToggleDemoTimeline demo;
        QObject::connect(&demo, &ToggleDemoTimeline::isOnChanged, [&] { ++flips; });
        demo.start();
        demo.start();  // a second start must not run a second loop
        for (int cycle = 0; cycle < 2; ++cycle) {
            s.clock.advance(1599ms);
            EXPECT_FALSE(demo.isOn()) << "cycle " << cycle;
            s.clock.advance(1ms);
            EXPECT_TRUE(demo.isOn()) << "cycle " << cycle;
            s.clock.advance(2199ms);
            EXPECT_TRUE(demo.isOn()) << "cycle " << cycle;
            s.clock.advance(1ms);
            EXPECT_FALSE(demo.isOn()) << "cycle " << cycle;
        }
        EXPECT_EQ(flips, 4);
        demo.stop();
        s.clock.advance(10s);
        EXPECT_EQ(flips, 4);
        demo.start();
    }
    s.clock.advance(10s);
    EXPECT_EQ(flips, 4) << "a demo gone with its row flips nothing";
}

TEST(SlideTimelinesTests, TrustGrantedOnTheSlideMovesOnOnce) {
    SlideClockScope s;
    bool trusted = false;
    tessaline::AccessibilityTrust::setProbeForTesting([&] { return trusted; });
    struct Case {
        const char* name;
        bool pressContinue;
    };
    for (const auto& c : QList<Case>{{"by itself", false}, {"continue pressed in the pause", true}}) {
        SCOPED_TRACE(c.name);
        trusted = false;
        Onboarding o;
        OnboardingFlow& flow = o.make();
        flow.moveTo(Step::accessibility);
        AccessibilityWatch watch;
        watch.setFlowObject(&flow);
        watch.start();
        s.clock.advance(600ms);
        trusted = true;
        s.clock.advance(300ms);
        EXPECT_EQ(flow.accessibility(), tessaline::PermissionCardState::granted);
        if (c.pressContinue) flow.advance();
        s.clock.advance(900ms);
        EXPECT_EQ(flow.step(), Step::tryIt);
        EXPECT_EQ(flow.revision(), 2);
    }
    Onboarding granted;
    granted.trusted = true;
    OnboardingFlow& flow = granted.make();
    flow.moveTo(Step::accessibility);
    AccessibilityWatch watch;
    watch.setFlowObject(&flow);
    watch.start();
    s.clock.advance(5s);
    EXPECT_EQ(flow.step(), Step::accessibility) << "trust granted before the slide needs Continue";
    tessaline::AccessibilityTrust::setProbeForTesting(nullptr);
}

namespace {
struct FakeCapture {
    int starts = 0;
    int stops = 0;
    int releases = 0;
    tessaline::Clock* slowStart = nullptr;  // a start that takes a second on this clock
    MicrophoneMeter::Capture capture() {
        return {[this]() -> QCoro::Task<> {
                    ++starts;
                    if (slowStart) {
                        auto sleeping = slowStart->sleep(1s);
                        co_await std::move(sleeping);
                    }
                },
                [this] { ++stops; }, [this] { ++releases; }, [] { return 0.5; }};
    }
};
}  // namespace

TEST(SlideTimelinesTests, TheMeterRunsTwentySecondsAndRestartsOnAnotherMicrophone) {
    SlideClockScope s;
    FakeCapture fake;
    MicrophoneMeter meter(fake.capture());
    meter.startMetering();
    EXPECT_TRUE(meter.isMetering());
    s.clock.advance(10s);
    meter.microphoneChanged();
    EXPECT_EQ(fake.releases, 1);
    EXPECT_EQ(fake.starts, 2);
    s.clock.advance(19s);
    EXPECT_TRUE(meter.isMetering()) << "the restart gets its own twenty seconds";
    s.clock.advance(1s);
    EXPECT_FALSE(meter.isMetering());
    EXPECT_EQ(fake.stops, 2);
    meter.microphoneChanged();
    EXPECT_EQ(fake.starts, 2) << "a stopped meter stays stopped";
}

// The capture may finish starting after its slide has gone; nothing on screen may keep it open.
TEST(SlideTimelinesTests, AMeterStartingWhenItsSlideGoesStopsAtOnce) {
    SlideClockScope s;
    FakeCapture fake;
    fake.slowStart = &s.clock;
    MicrophoneMeter meter(fake.capture());
    meter.startMetering();
    EXPECT_EQ(fake.starts, 1);
    meter.slideGone();
    s.clock.advance(1s);
    EXPECT_FALSE(meter.isMetering());
    EXPECT_EQ(fake.stops, 1);
    EXPECT_EQ(s.clock.pendingTimers(), 0);
}

TEST(SlideTimelinesTests, TheMeterFeedsTheWaveformTheBandsOfTheVoice) {
    SlideClockScope s;
    FakeCapture fake;
    ThreadSafeAudioBands bands(10);
    MicrophoneMeter::Capture capture = fake.capture();
    capture.bands = &bands;
    MicrophoneMeter meter(capture);
    VoiceWaveformView fed, unfed;
    meter.feed(&fed);
    meter.feed(nullptr);  // not a waveform: ignored
    // Loud in the two middle bands only.
    std::vector<float> voice(10, 0.0f);
    voice[4] = voice[5] = 1.0f;
    bands.setBands(voice.data(), voice.size());
    for (VoiceWaveformView* view : {&fed, &unfed}) {
        view->setSize(QSizeF(220, 26));
        view->setIsRecording(true);
        for (int k = 1; k <= 10; ++k) view->tick(k / 30.0);
    }
    const auto& envelopes = fed.bars().envelopes();
    ASSERT_EQ(envelopes.size(), 10u);
    EXPECT_GT(envelopes[4], 0.9);
    EXPECT_GT(envelopes[5], 0.9);
    EXPECT_EQ(envelopes[0], 0.0) << "a quiet band stays down";
    EXPECT_GT(fed.bars().bars()[4].frame.height(), unfed.bars().bars()[4].frame.height() + 4)
        << "without the bands the bars only breathe";
}

TEST(SlideTimelinesTests, TheKeyEchoLightsOnlyRecordableKeys) {
    KeyEcho echo;
    QStringList picked;
    QObject::connect(&echo, &KeyEcho::keyPressed, [&](const QString& key) { picked << key; });
    echo.handle(VoiceModifierKeys::keyCode(VoiceModifierKey::shiftRight), true);
    EXPECT_EQ(echo.pressedKey(), "shiftRight");
    echo.handle(VoiceModifierKeys::keyCode(VoiceModifierKey::commandLeft), true);
    EXPECT_EQ(echo.pressedKey(), "") << "left Super lights nothing and turns the other card off";
    echo.handle(VoiceModifierKeys::keyCode(VoiceModifierKey::control), true);
    echo.handle(VoiceModifierKeys::keyCode(VoiceModifierKey::shiftRight), false);
    EXPECT_EQ(picked, QStringList{"shiftRight"});
    echo.setPaused(true);
    echo.handle(VoiceModifierKeys::keyCode(VoiceModifierKey::option), true);
    EXPECT_EQ(picked, QStringList{"shiftRight"}) << "the key recorder takes keys itself";
}
