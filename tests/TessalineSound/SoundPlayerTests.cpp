#include "TessalineSound/SoundPlayer.h"
#include "TessalineSound/SoundRenderer.h"
#include "platform/audio/FakeAudioSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace tessaline::sound;
using platform::audio::DeviceInfo;
using platform::audio::FakeAudioSystem;

namespace {

DeviceInfo sink(const QString& name, double rate) {
    DeviceInfo d;
    d.name = name;
    d.format = {rate, 2};
    return d;
}

struct PlayerFixture : ::testing::Test {
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    std::unique_ptr<SoundPlayer> player;
    void SetUp() override {
        audio->setSinks({sink("speakers", 48000), sink("headset", 44100)});
        audio->setDefaultSink(QString("speakers"));
        player = std::make_unique<SoundPlayer>(audio);
        player->setIdleStop(-1);
    }
};

TEST_F(PlayerFixture, VolumesAreClampedAndNothingStartsForSilence) {
    player->setVolume(1.5f);
    EXPECT_EQ(player->volume(), 1.0f);
    player->setVolume(std::nanf(""));
    EXPECT_EQ(player->volume(), 0.0f);
    player->setVolume(-0.2f);
    EXPECT_EQ(player->volume(), 0.0f);
    player->play(SoundName::success, 1.0f);
    player->setVolume(1.0f);
    player->play(SoundName::success, -1.0f);
    player->play(SoundName::success, 0.0f);
    player->setEnabled(false);
    player->play(SoundName::success, 1.0f);
    EXPECT_FALSE(player->hasEngine());
    EXPECT_EQ(audio->playbackOpenCalls(), 0);
}

TEST_F(PlayerFixture, FirstPlayRendersAtTheOutputRateAndMixesAtItsVolume) {
    player->setVolume(0.8f);
    player->play(SoundName::success, 0.5f);
    EXPECT_EQ(player->sampleRate(), 48000);
    EXPECT_EQ(player->voiceVolume(0), 0.4f);
    EXPECT_EQ(player->renderCount(), 1);
    player->play(SoundName::success, 2.0f);
    EXPECT_EQ(player->voiceVolume(1), 0.8f) << "a volume above 1 plays at the master volume";
    EXPECT_EQ(player->renderCount(), 1) << "rendered once";

    const auto expected = SoundRenderer::render(recipe(SoundName::success), 48000);
    ASSERT_EQ(expected.size(), 55392u);
    const auto mixed = audio->pull(1000);
    ASSERT_EQ(mixed.size(), 1000u);
    for (std::size_t i = 0; i < mixed.size(); ++i)
        ASSERT_FLOAT_EQ(mixed[i], std::clamp(expected[i] * 0.4f + expected[i] * 0.8f, -1.0f, 1.0f)) << i;
    // Once both voices ran out, the stream carries silence.
    for (std::size_t left = expected.size(); left > 0; left -= std::min<std::size_t>(left, 8192)) audio->pull(8192);
    const auto after = audio->pull(256);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float v) { return v == 0; }));
    EXPECT_FALSE(player->voiceSound(0));
}

TEST_F(PlayerFixture, ANinthSoundTakesTheFirstVoiceAgain) {
    for (int i = 0; i < 8; ++i) player->play(SoundName::tick, 1.0f);
    EXPECT_EQ(player->nextPlayer(), 0);
    player->play(SoundName::error, 0.25f);
    EXPECT_EQ(player->voiceSound(0), SoundName::error);
    EXPECT_EQ(player->voiceVolume(0), 0.25f);
    EXPECT_EQ(player->voiceSound(1), SoundName::tick);
    EXPECT_EQ(player->nextPlayer(), 1);
    EXPECT_EQ(audio->openPlaybackCount(), 1) << "one stream for all voices";
}

TEST_F(PlayerFixture, AnotherOutputRateRendersAgainButAVolumeChangeDoesNot) {
    player->prepare({SoundName::success, SoundName::error});
    EXPECT_TRUE(player->isCached(SoundName::error));
    EXPECT_EQ(player->renderCount(), 2);
    audio->emitChange(platform::audio::DeviceChange::sinks);  // same output and rate
    EXPECT_TRUE(player->isCached(SoundName::error));

    audio->setDefaultSink(QString("headset"));
    audio->emitChange(platform::audio::DeviceChange::server);
    EXPECT_FALSE(player->hasEngine());
    EXPECT_FALSE(player->isCached(SoundName::success));
    EXPECT_EQ(audio->openPlaybackCount(), 0);
    player->play(SoundName::success, 1.0f);
    EXPECT_EQ(player->sampleRate(), 44100);
    EXPECT_EQ(player->renderCount(), 3);
    EXPECT_EQ(player->nextPlayer(), 1);
    EXPECT_EQ(audio->pull(1).size(), 1u);
}

TEST_F(PlayerFixture, AStreamThatWillNotOpenIsTriedAgainOnTheNextPlay) {
    audio->failPlayback();
    player->play(SoundName::chime, 1.0f);
    EXPECT_FALSE(player->isRunning());
    EXPECT_FALSE(player->isCached(SoundName::chime)) << "nothing is rendered for a closed output";
    audio->failPlayback(false);
    player->play(SoundName::chime, 1.0f);
    EXPECT_TRUE(player->isRunning());
    EXPECT_EQ(audio->playbackOpenCalls(), 2);
    EXPECT_EQ(player->voiceSound(0), SoundName::chime);
}

TEST_F(PlayerFixture, AnIdleStreamStopsAndTheNextPlayStartsItWithoutRenderingAgain) {
    player->setIdleStop(0);
    player->play(SoundName::tick, 1.0f);
    for (int i = 0; i < 4; ++i) audio->pull(1024);  // the tick has played out
    ASSERT_TRUE(testsupport::spinUntil([&] { return !player->isRunning(); }));
    player->play(SoundName::tick, 1.0f);
    EXPECT_TRUE(player->isRunning());
    EXPECT_EQ(player->renderCount(), 1);
    EXPECT_EQ(audio->playbackOpenCalls(), 2);
}

}  // namespace
