// Against a PulseAudio server of the test's own: a null sink stands for the speakers (the other side
// of a call plays an espeak-ng sentence into it) and a sine source for the microphone.
#include "Corvella/capture/MeetingAudioWriter.h"
#include "Corvella/meetings/AudioFileDecoder.h"
#include "Corvella/meetings/MeetingAudioCapture.h"
#include "platform/audio/AudioSystem.h"
#include "platform/media/MediaSystem.h"
#include "tests/Corvella/capture/e2e/PrivatePulse.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>

using namespace corvella;
using namespace std::chrono_literals;

// Speakers (a null sink) and a microphone (a sine source), the defaults of a private sound server.
class MeetingCaptureE2E : public ::testing::Test {
protected:
    testsupport::IsolatedHome home;
    PrivatePulse pulse{
        {"module-null-sink sink_name=speakers", "module-sine-source source_name=microphone rate=16000 frequency=440"}};
    void SetUp() override {
        ASSERT_TRUE(pulse.ready());
        pulse.pactl({"set-default-sink", "speakers"});
        pulse.pactl({"set-default-source", "microphone"});
    }
};

TEST_F(MeetingCaptureE2E, MicrophoneAndSpeakersAreMixedAt16kHzAndPutAwayAsAac) {
    const QString speech = home.path() + "/other-side.wav";
    QProcess::execute("espeak-ng", {"-v", "en", "-w", speech, "Let us go over the plan for next week once more."});
    ASSERT_TRUE(QFileInfo::exists(speech));

    std::mutex lock;
    std::vector<float> heard;
    const QString working = home.path() + "/meeting.caf";
    auto writer = std::make_shared<MeetingAudioWriter>(working);
    MeetingAudioCapture capture(platform::audio::AudioSystem::live(), {true, true});
    capture.start([&](const float* samples, std::size_t count) {
        writer->append(samples, count);
        std::lock_guard guard(lock);
        heard.insert(heard.end(), samples, samples + count);
    });
    QProcess player;
    player.setProcessEnvironment(pulse.environment());
    player.start("paplay", {"-d", "speakers", speech});
    ASSERT_TRUE(testsupport::spinUntil(
        [&] {
            std::lock_guard guard(lock);
            return heard.size() >= 10 * 16000;
        },
        30s));
    capture.stop();
    player.waitForFinished(10000);
    writer->runSync([&] { writer->close(); });

    std::lock_guard guard(lock);
    // The tone arrives at half level through the blend; the speech lifts parts of it above that.
    float peak = 0;
    for (float s : heard) peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.2f);
    EXPECT_LE(peak, 1.0f);

    const QString m4a = home.path() + "/audio.m4a";
    MeetingAudioWriter::encodeAAC(*platform::media::MediaSystem::live(), working, m4a);
    std::size_t decoded = 0;
    AudioFileDecoder::ChunkHandler count = [&decoded](std::vector<float> samples, double) -> QCoro::Task<bool> {
        decoded += samples.size();
        co_return true;
    };
    testsupport::await(AudioFileDecoder::decode(*platform::media::MediaSystem::live(), m4a, count));
    EXPECT_NEAR(double(decoded), double(writer->framesWritten()), 2048.0);
    EXPECT_GE(double(decoded) / 16000, 9.5);
}

// The speakers go away mid-recording (their module unloaded, as when a headset is pulled out): the
// microphone goes on being heard, on its own, and the capture says which input went.
TEST_F(MeetingCaptureE2E, WhenTheComputersAudioGoesAwayTheMicrophoneGoesOn) {
    std::mutex lock;
    std::size_t heard = 0;
    float peakSinceLoss = 0;
    std::atomic<bool> lost{false};
    std::vector<MeetingAudioCapture::Input> lostInputs;
    MeetingAudioCapture capture(platform::audio::AudioSystem::live(), {true, true});
    capture.onInputLost = [&](MeetingAudioCapture::Input input) {
        std::lock_guard guard(lock);
        lostInputs.push_back(input);
        lost = true;
    };
    capture.start([&](const float* samples, std::size_t count) {
        std::lock_guard guard(lock);
        heard += count;
        if (lost)
            for (std::size_t i = 0; i < count; ++i) peakSinceLoss = std::max(peakSinceLoss, std::fabs(samples[i]));
    });
    const auto heardSoFar = [&] {
        std::lock_guard guard(lock);
        return heard;
    };
    ASSERT_TRUE(testsupport::spinUntil([&] { return heardSoFar() >= 16000; }, 20s));
    ASSERT_EQ(pulse.pactl({"unload-module", "module-null-sink"}).first, 0);
    ASSERT_TRUE(testsupport::spinUntil([&] { return lost.load(); }, 10s)) << "the loss was not told";
    const std::size_t atLoss = heardSoFar();
    EXPECT_TRUE(testsupport::spinUntil([&] { return heardSoFar() >= atLoss + 2 * 16000; }, 20s))
        << "the microphone stopped with the computer's audio";
    capture.stop();
    std::lock_guard guard(lock);
    EXPECT_EQ(lostInputs, std::vector{MeetingAudioCapture::Input::systemAudio});
    // The sine source alone, no longer halved by a blend with the speakers.
    EXPECT_GT(peakSinceLoss, 0.2f);
}
