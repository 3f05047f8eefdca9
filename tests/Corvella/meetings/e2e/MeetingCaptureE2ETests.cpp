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

#include <cmath>
#include <mutex>

using namespace corvella;
using namespace std::chrono_literals;

TEST(MeetingCaptureE2E, MicrophoneAndSpeakersAreMixedAt16kHzAndPutAwayAsAac) {
    testsupport::IsolatedHome home;
    PrivatePulse pulse(
        {"module-null-sink sink_name=speakers", "module-sine-source source_name=microphone rate=16000 frequency=440"});
    ASSERT_TRUE(pulse.ready());
    pulse.pactl({"set-default-sink", "speakers"});
    pulse.pactl({"set-default-source", "microphone"});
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
