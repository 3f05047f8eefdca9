#include "Corvella/capture/VoiceRecorder.h"
#include "platform/audio/FakeAudioSystem.h"
#include "platform/audiofile/AudioFile.h"
#include "platform/hardware/Hardware.h"

#include "FakeCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using namespace corvella;
using namespace capturetest;
using namespace std::chrono_literals;

namespace {

struct RecorderFixture {
    testsupport::IsolatedHome home;
    tessaline::ManualClock clock;
    platform::hardware::FakeHardware hardware;
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    std::unique_ptr<VoiceRecorder> recorder;

    explicit RecorderFixture(bool spools = true) {
        VoiceRecorder::Environment env;
        env.audioSystem = std::make_shared<platform::audio::FakeAudioSystem>();
        env.hardware = &hardware;
        env.clock = &clock;
        env.ranking = [] { return std::vector<RankedInputDevice>{}; };
        env.makeBackend = [this](RoutedCaptureBackend::Resolver) { return backend; };
        recorder = std::make_unique<VoiceRecorder>(env);
        recorder->spoolsToDisk = spools;
    }
    void start() { testsupport::await(recorder->startRecording()); }
    // What the capture thread would do.
    void capture(const std::vector<float>& samples) { recorder->sampleBuffer.append(samples, samples.size()); }
};

std::vector<float> tone(std::size_t n, float amplitude = 0.25f) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = amplitude * float(int(i % 32) - 16) / 16.0f;
    return v;
}

void expectClose(const std::vector<float>& a, const std::vector<float>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1.0 / 32768 + 1e-6) << i;
}

}  // namespace

TEST(VoiceRecorder, StartTwiceAndStopIdleAreHarmless) {
    RecorderFixture f(false);
    EXPECT_TRUE(f.recorder->stopRecording(true).empty());
    f.start();
    f.start();
    EXPECT_EQ(f.backend->started.size(), 1u);
    f.capture(tone(100));
    EXPECT_EQ(f.recorder->stopRecording(true).size(), 100u);
    EXPECT_EQ(f.recorder->sampleCount(), 0u);
    const auto captures = f.recorder->takeFinishedSpools();
    EXPECT_TRUE(captures.spoolers.empty()) << "no spooler without spoolsToDisk";
    try {
        testsupport::await(captures.readBack());
        FAIL();
    } catch (const SpoolFileError& e) {
        EXPECT_EQ(e.kind(), SpoolFileErrorCode::fileNoSuchFile);
    }
    // Within the keep-alive the next start reuses the capture.
    f.clock.advance(5s);
    f.start();
    EXPECT_EQ(f.backend->started.size(), 1u);
}

TEST(VoiceRecorder, SpoolHoldsTheRecordingAndReadsBack) {
    RecorderFixture f;
    f.start();
    const auto samples = tone(16000);
    f.capture(samples);
    ASSERT_TRUE(f.recorder->currentSpooler());
    // Stopped before the first 100 ms copy: the stop's copy still reaches the file.
    EXPECT_EQ(f.recorder->stopRecording(true), samples);
    auto captures = f.recorder->takeFinishedSpools();
    ASSERT_EQ(captures.spoolers.size(), 1u);
    EXPECT_EQ(testsupport::await(captures.writtenFrames()), 16000);
    expectClose(testsupport::await(captures.readBack()), samples);
    const QString url = captures.spoolers[0]->url();
    EXPECT_TRUE(url.endsWith(".caf"));
    EXPECT_TRUE(url.contains("/Dictation in progress/"));
    const auto file = platform::audiofile::readAudioFile(url);
    EXPECT_EQ(file.sampleRate, 16000);
    EXPECT_EQ(file.channels, 1);
    EXPECT_TRUE(DictationSpool::inUse().contains(url));
    captures.discardSpools();
    captures.spoolers[0]->waitForIdle();
    EXPECT_FALSE(QFile::exists(url));
    EXPECT_FALSE(DictationSpool::inUse().contains(url));
}

// The recorder goes with the quit while the dictation key is held: a recording in which something was
// heard stays for the next launch's memo; one of a silent microphone (the key held, nothing said) is not
// left behind to become an empty memo. A word at the very end still counts.
TEST(VoiceRecorder, AQuitKeepsTheRecordingOnlyWhenSomethingWasHeard) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        bool kept;
    };
    std::vector<float> lateWord(4160, 0.0f);
    lateWord.back() = 0.05f;
    const Case cases[] = {
        {"silence", std::vector<float>(4160, 0.0f), false},
        {"hiss below hearing", std::vector<float>(4160, 0.001f), false},
        {"speech", tone(4160), true},
        {"a word at the end", lateWord, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderFixture f;
        f.start();
        auto spooler = f.recorder->currentSpooler();
        ASSERT_TRUE(spooler);
        spooler->waitForIdle();
        const QString url = spooler->url();
        f.capture(c.samples);
        f.recorder.reset();
        spooler->waitForIdle();
        EXPECT_EQ(QFile::exists(url), c.kept);
        EXPECT_EQ(QDir(DictationSpool::folder()).entryList(QDir::Files).size(), c.kept ? 1 : 0);
    }
}

TEST(VoiceRecorder, TwoSpoolsReadBackTheLastAndAddFrames) {
    RecorderFixture f;
    f.start();
    f.capture(tone(1000, 0.1f));
    f.recorder->stopRecording(true);
    f.start();
    const auto second = tone(3000, 0.3f);
    f.capture(second);
    f.recorder->stopRecording(true);
    auto captures = f.recorder->takeFinishedSpools();
    ASSERT_EQ(captures.spoolers.size(), 2u);
    EXPECT_EQ(testsupport::await(captures.writtenFrames()), 4000);
    expectClose(testsupport::await(captures.readBack()), second);
    QStringList urls;
    for (auto& s : captures.spoolers) urls << s->url();
    captures.keepSpools();
    for (auto& s : captures.spoolers) s->waitForIdle();
    // The in-use list is the process's: other tests' spools may still be on it.
    for (const QString& url : urls) EXPECT_FALSE(DictationSpool::inUse().contains(url));
    EXPECT_EQ(QDir(DictationSpool::folder()).entryList(QDir::Files).size(), 2);
}

TEST(VoiceRecorder, PeriodicCopyFollowsTheBufferAndItsEmptying) {
    RecorderFixture f;
    f.start();
    auto spooler = f.recorder->currentSpooler();
    f.capture(tone(1600));
    ASSERT_TRUE(testsupport::spinUntil([&] {
        spooler->waitForIdle();
        const QString url = spooler->url();
        return !url.isEmpty() && platform::audiofile::readAudioFile(url).frames == 1600;
    })) << "the 100 ms copy writes while recording";
    // A failed rebuild empties the buffer: the closing copy appends nothing more.
    f.recorder->sampleBuffer.removeAll();
    spooler->finish();
    EXPECT_EQ(testsupport::await(spooler->framesWritten()), 1600);
}

TEST(VoiceRecorder, StopAppendsOnlyWhatThePeriodicCopyHasNotWritten) {
    RecorderFixture f;
    f.start();
    auto spooler = f.recorder->currentSpooler();
    const auto first = tone(1600);
    f.capture(first);
    ASSERT_TRUE(testsupport::spinUntil([&] {
        spooler->waitForIdle();
        const QString url = spooler->url();
        return !url.isEmpty() && platform::audiofile::readAudioFile(url).frames == 1600;
    }));
    const auto second = tone(800, 0.5f);
    f.capture(second);
    auto recording = f.recorder->stopRecording(true);
    ASSERT_EQ(recording.size(), 2400u);
    // The next recording fills the same buffer at once: the finished spool takes none of it.
    f.start();
    f.capture(tone(320, 0.1f));
    auto captures = f.recorder->takeFinishedSpools();
    ASSERT_EQ(captures.spoolers.size(), 1u);
    EXPECT_EQ(testsupport::await(captures.writtenFrames()), 2400);
    expectClose(testsupport::await(captures.readBack()), recording);
    captures.discardSpools();
    captures.spoolers[0]->waitForIdle();
}

TEST(VoiceRecorder, InterruptionEndsTheRecordingAndLeavesTheSpool) {
    RecorderFixture f;
    int interrupted = 0;
    f.recorder->onRecordingInterrupted = [&] { ++interrupted; };
    f.start();
    auto capture = f.backend->started.back();
    f.capture(tone(800));
    const auto spooler = f.recorder->currentSpooler();
    const QString url = spooler->url();
    capture->running = false;
    f.backend->failures = 2;
    capture->disturb();
    QCoreApplication::processEvents();
    f.clock.advance(250ms);
    EXPECT_TRUE(f.recorder->isRestartingEngine());
    f.clock.advance(300ms);
    EXPECT_EQ(interrupted, 1);
    EXPECT_FALSE(f.recorder->isRecording());
    EXPECT_FALSE(f.recorder->isRestartingEngine());
    EXPECT_EQ(f.recorder->engineRestarts(), 1);
    EXPECT_TRUE(f.recorder->takeFinishedSpools().spoolers.empty());
    spooler->waitForIdle();
    const auto left = QDir(DictationSpool::folder()).entryList(QDir::Files);
    ASSERT_EQ(left.size(), 1);
    EXPECT_FALSE(DictationSpool::inUse().contains(url)) << "kept: free for adoption";
}

TEST(VoiceRecorder, AbandonWhileIdleStillReleasesTheWarmCapture) {
    RecorderFixture f;
    f.start();
    f.recorder->stopRecording(true);
    auto capture = f.backend->started.back();
    f.recorder->abandonRecording();
    EXPECT_EQ(capture->stops, 1);
    EXPECT_FALSE(f.recorder->engineSession().activeCapture());
}

TEST(VoiceRecorder, AbandonLeavesWhatTheBufferHeldInTheSpool) {
    // Emptying the buffer right after the abandon must not race the spool's closing copy.
    for (int round = 0; round < 5; ++round) {
        RecorderFixture f;
        f.start();
        const auto spooler = f.recorder->currentSpooler();
        f.capture(tone(4000));
        f.recorder->abandonRecording();
        EXPECT_EQ(testsupport::await(spooler->framesWritten()), 4000) << "round " << round;
        spooler->waitForIdle();
        const auto left = QDir(DictationSpool::folder()).entryList(QDir::Files);
        ASSERT_EQ(left.size(), 1);
        EXPECT_EQ(platform::audiofile::readAudioFile(DictationSpool::folder() + '/' + left[0]).frames, 4000);
    }
}
