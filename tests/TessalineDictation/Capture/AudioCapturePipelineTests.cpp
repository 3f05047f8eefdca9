#include "TessalineDictation/Capture/AudioCapturePipeline.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <numeric>
#include <thread>

using namespace tessaline;
using namespace std::chrono_literals;

namespace {

struct SampleSink : AudioSampleBuffering {
    std::vector<float> samples;
    void append(const float* s, std::size_t n) override { samples.insert(samples.end(), s, s + n); }
    void append(const std::vector<float>& s, std::size_t n) override { append(s.data(), std::min(n, s.size())); }
};
struct LevelSink : AudioLevelStoring {
    std::vector<float> levels;
    void setLevel(float l) override { levels.push_back(l); }
};
struct BandsSink : AudioBandsStoring {
    std::vector<std::vector<float>> published;
    void setBands(const float* v, std::size_t n) override { published.emplace_back(v, v + n); }
};

// Deinterleaved test buffer that owns its channels.
struct TestBuffer {
    std::vector<std::vector<float>> channels;
    std::vector<const float*> pointers;
    double rate;
    TestBuffer(double rate, std::vector<std::vector<float>> chans) : channels(std::move(chans)), rate(rate) {
        for (auto& c : channels) pointers.push_back(c.data());
    }
    AudioPCMBuffer view() const {
        return {rate, std::uint32_t(channels.size()), std::uint32_t(channels.empty() ? 0 : channels[0].size()),
                pointers.data()};
    }
};

std::vector<float> ramp(int n, float start = 0, float step = 1) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) v[i] = start + step * float(i);
    return v;
}

struct Fixture {
    SampleSink samples;
    LevelSink levels;
    BandsSink bands;
    ManualClock clock;
    std::unique_ptr<AudioCapturePipeline> pipeline;
    explicit Fixture(double inputRate, bool withBands = true) {
        pipeline = std::make_unique<AudioCapturePipeline>(
            inputRate, 16000, samples, levels, withBands ? &bands : nullptr,
            AudioLevelComputation::Config::defaultConfig, dictationSpectrumConfig(), clock);
    }
};

}  // namespace

TEST(AudioCapturePipeline, StereoOppositeChannelsMixToSilence) {
    Fixture f(16000);
    f.pipeline->setRecording(true);
    TestBuffer buffer(16000, {std::vector<float>(1024, 0.5f), std::vector<float>(1024, -0.5f)});
    f.pipeline->handle(buffer.view());
    ASSERT_EQ(f.samples.samples.size(), 1024u);
    for (float s : f.samples.samples) ASSERT_EQ(s, 0.0f);
    ASSERT_EQ(f.levels.levels.size(), 1u);
    EXPECT_EQ(f.levels.levels[0], 0.0f);
}

TEST(AudioCapturePipeline, ResampledLengthsPerBuffer) {
    struct Case {
        double created, actual;
        std::size_t perBuffer;
    };
    for (const Case c :
         {Case{48000, 48000, 341}, Case{44100, 44100, 371}, Case{48000, 44100, 371}, Case{16000, 16000, 1024}}) {
        SCOPED_TRACE(c.actual);
        Fixture f(c.created);
        f.pipeline->setRecording(true);
        const auto input = ramp(1024, 0.0f, 0.001f);
        TestBuffer buffer(c.actual, {input});
        f.pipeline->handle(buffer.view());
        f.pipeline->handle(buffer.view());
        ASSERT_EQ(f.samples.samples.size(), 2 * c.perBuffer);
        EXPECT_DOUBLE_EQ(f.pipeline->resampleRatio(), 16000.0 / c.actual);
        EXPECT_FLOAT_EQ(f.samples.samples[0], input[0]);
        EXPECT_NEAR(f.samples.samples[c.perBuffer - 1], input[1023], 0.001f * 0.00001f + 1e-6f);
        if (c.actual == 16000) {
            EXPECT_EQ(std::vector<float>(f.samples.samples.begin(), f.samples.samples.begin() + 1024), input);
        }
    }
}

TEST(AudioCapturePipeline, ResamplerEdgeCounts) {
    Fixture f(48000);
    const auto input = ramp(10);
    f.pipeline->resample(input.data(), 10, 1);
    EXPECT_EQ(f.pipeline->resampleBuffer()[0], 0.0f);
    // A single input frame writes nothing.
    const float before = f.pipeline->resampleBuffer()[0];
    const float one = 7;
    f.pipeline->resample(&one, 1, 1);
    EXPECT_EQ(f.pipeline->resampleBuffer()[0], before);
    // Growing past the initial size keeps the ends pinned.
    const auto big = ramp(20000);
    f.pipeline->resample(big.data(), 20000, 9000);
    EXPECT_EQ(f.pipeline->resampleBuffer()[0], 0.0f);
    EXPECT_NEAR(f.pipeline->resampleBuffer()[8999], 19999.0f, 0.01f);
}

TEST(AudioCapturePipeline, ResamplingNeverReadsPastTheLastInputFrame) {
    struct Case {
        int frames, outCount;
    } cases[] = {{1024, 341}, {441, 160}, {4800, 1600}, {20000, 9000}, {2, 2}, {3, 7}};
    for (const auto& c : cases) {
        Fixture f(48000);
        // Whatever lies after the buffer must not reach the output.
        auto input = ramp(c.frames);
        input.push_back(std::numeric_limits<float>::quiet_NaN());
        f.pipeline->resample(input.data(), c.frames, c.outCount);
        const float* out = f.pipeline->resampleBuffer().data();
        for (int i = 0; i < c.outCount; ++i)
            ASSERT_FALSE(std::isnan(out[i])) << c.frames << "->" << c.outCount << " at " << i;
        EXPECT_FLOAT_EQ(out[0], 0.0f) << c.frames;
        EXPECT_FLOAT_EQ(out[c.outCount - 1], float(c.frames - 1)) << c.frames << "->" << c.outCount;
    }
}

TEST(AudioCapturePipeline, PreRollHoldsTheLastQuarterSecond) {
    struct Case {
        int buffersOf800;  // 800 frames at 16 kHz = 50 ms
        std::size_t expected;
    };
    for (const Case c : {Case{10, 4000}, Case{2, 1600}, Case{0, 0}}) {
        SCOPED_TRACE(c.buffersOf800);
        Fixture f(16000);
        float next = 0;
        for (int b = 0; b < c.buffersOf800; ++b) {
            TestBuffer buffer(16000, {ramp(800, next)});
            next += 800;
            f.pipeline->handle(buffer.view());
        }
        EXPECT_TRUE(f.samples.samples.empty());
        EXPECT_TRUE(f.levels.levels.empty()) << "nothing is metered while recording is off";
        f.pipeline->setRecording(true);
        ASSERT_EQ(f.samples.samples.size(), c.expected);
        if (c.expected) {
            EXPECT_EQ(f.samples.samples.front(), next - float(c.expected));  // oldest first
            EXPECT_EQ(f.samples.samples.back(), next - 1);
        }
        EXPECT_EQ(f.pipeline->preRollValidCount(), 0);
        // A switch-on while on adds nothing.
        f.pipeline->setRecording(true);
        EXPECT_EQ(f.samples.samples.size(), c.expected);
    }
    Fixture f(48000);
    EXPECT_EQ(f.pipeline->preRollCapacity(), 4000);
}

TEST(AudioCapturePipeline, FirstBufferCallbackOncePerSwitchOnWithArrivalInstant) {
    Fixture f(16000);
    TestBuffer buffer(16000, {std::vector<float>(160, 0.1f)});
    std::vector<Duration> calls;
    bool onMainThread = true;
    auto callback = [&](Duration d) {
        calls.push_back(d);
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    f.pipeline->setRecording(true, callback);
    f.clock.advance(3s);
    std::thread capture([&] {
        f.pipeline->handle(buffer.view());
        f.pipeline->handle(buffer.view());
    });
    capture.join();
    EXPECT_TRUE(calls.empty()) << "the callback hops to the main thread";
    QCoreApplication::processEvents();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], f.clock.continuous());
    EXPECT_TRUE(onMainThread);

    // Switched off before any buffer: no call.
    f.pipeline->setRecording(false);
    f.pipeline->setRecording(true, callback);
    f.pipeline->setRecording(false);
    f.pipeline->handle(buffer.view());
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.size(), 1u);
}

TEST(AudioCapturePipeline, LevelEnvelopeSettlesTowardTargetAndIgnoresNaN) {
    AudioLevelComputation::State state;
    const auto& config = AudioLevelComputation::Config::defaultConfig;
    float level = 0;
    for (int i = 0; i < 5000; ++i) level = AudioLevelComputation::normalize(0.3f, state, config);
    EXPECT_NEAR(level, 0.7f, 0.01f);
    // A loud passage leaves the envelope high: a quiet voice reads low and rises only slowly.
    for (int i = 0; i < 5000; ++i) AudioLevelComputation::normalize(0.9f, state, config);
    const float quiet1 = AudioLevelComputation::normalize(0.1f, state, config);
    const float quiet2 = AudioLevelComputation::normalize(0.1f, state, config);
    EXPECT_LT(quiet1, 0.1f);
    EXPECT_GT(quiet2, quiet1);
    EXPECT_NEAR(quiet2 / quiet1, 1 / 0.999f, 1e-4);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), -1.0f, std::numeric_limits<float>::infinity()}) {
        AudioLevelComputation::State s{0.5f};
        EXPECT_EQ(AudioLevelComputation::normalize(bad, s, config), 0.0f);
        EXPECT_FLOAT_EQ(s.peakEnvelope, 0.5f * 0.999f);
    }
    // The divisor never falls below the floor.
    AudioLevelComputation::State fresh;
    EXPECT_FLOAT_EQ(AudioLevelComputation::normalize(0.02f, fresh, config), 0.7f * 0.02f / 0.04f);
}

TEST(AudioCapturePipeline, SwitchOnRestartsMetersOnTheCaptureThread) {
    Fixture f(16000);
    f.pipeline->setRecording(true);
    TestBuffer loud(16000, {std::vector<float>(1024, 0.9f)});
    for (int i = 0; i < 3; ++i) f.pipeline->handle(loud.view());
    TestBuffer partial(16000, {std::vector<float>(300, 0.9f)});
    f.pipeline->handle(partial.view());
    ASSERT_EQ(f.pipeline->spectrum()->samplesSinceLastFFT(), 300);
    f.pipeline->setRecording(true);
    // The switch-on itself leaves the meters to the capture thread.
    EXPECT_EQ(f.pipeline->spectrum()->samplesSinceLastFFT(), 300);
    f.levels.levels.clear();
    TestBuffer quiet(16000, {std::vector<float>(100, 0.02f)});
    f.pipeline->handle(quiet.view());
    EXPECT_EQ(f.pipeline->spectrum()->samplesSinceLastFFT(), 100);
    ASSERT_EQ(f.levels.levels.size(), 1u);
    AudioLevelComputation::State fresh;
    EXPECT_FLOAT_EQ(f.levels.levels[0],
                    AudioLevelComputation::normalize(0.02f, fresh, AudioLevelComputation::Config::defaultConfig));
}

TEST(AudioCapturePipeline, SwitchingRacesMeteringWithoutTearing) {
    // Run under a thread sanitizer build to see the guarantee; here it must at least stay sane.
    Fixture f(48000);
    TestBuffer buffer(48000, {ramp(1024, -0.5f, 1.0f / 1024), ramp(1024, 0.5f, -1.0f / 1024)});
    std::atomic<bool> stop{false};
    std::thread capture([&] {
        while (!stop) f.pipeline->handle(buffer.view());
    });
    for (int i = 0; i < 2000; ++i) f.pipeline->setRecording(i % 3 != 0);
    stop = true;
    capture.join();
    for (float l : f.levels.levels) ASSERT_TRUE(l >= 0 && l <= 1);
    for (const auto& b : f.bands.published)
        for (float v : b) ASSERT_TRUE(v >= 0 && v <= 1);
    QCoreApplication::processEvents();
}

namespace {
// Emptied by the recorder's thread while the capture thread appends, as the real buffer is.
struct LockedSink : AudioSampleBuffering {
    std::mutex mutex;
    std::vector<float> samples;
    void append(const float* s, std::size_t n) override {
        std::lock_guard guard(mutex);
        samples.insert(samples.end(), s, s + n);
    }
    void append(const std::vector<float>& s, std::size_t n) override { append(s.data(), std::min(n, s.size())); }
    std::vector<float> take() {
        std::lock_guard guard(mutex);
        return std::exchange(samples, {});
    }
};
}  // namespace

TEST(AudioCapturePipeline, EveryRecordingIsItsPreRollThenTheLiveSamplesWithoutGapOrReorder) {
    // The capture thread numbers its samples; switching on and off races it. Every recording must read
    // as consecutive numbers: the pre-roll first, then each buffer once, in order.
    LockedSink sink;
    LevelSink levels;
    ManualClock clock;
    AudioCapturePipeline pipeline(16000, 16000, sink, levels, nullptr, AudioLevelComputation::Config::defaultConfig,
                                  dictationSpectrumConfig(), clock);
    constexpr int wrap = 1 << 22;  // floats hold every integer below it exactly
    std::atomic<bool> stop{false};
    std::thread capture([&] {
        std::vector<float> chunk(160);
        const float* channels[] = {chunk.data()};
        int next = 0;
        while (!stop) {
            for (float& sample : chunk) sample = float(next++ % wrap);
            pipeline.handle({16000, 1, std::uint32_t(chunk.size()), channels});
            std::this_thread::yield();
        }
    });
    int recordings = 0;
    for (int i = 0; i < 300; ++i) {
        pipeline.setRecording(true);
        std::this_thread::sleep_for(std::chrono::microseconds(50 + 37 * (i % 7)));
        pipeline.setRecording(false);
        const std::vector<float> recording = sink.take();
        recordings += recording.empty() ? 0 : 1;
        for (std::size_t k = 1; k < recording.size(); ++k)
            ASSERT_EQ(int(recording[k]), (int(recording[k - 1]) + 1) % wrap)
                << "recording " << i << ", sample " << k << " of " << recording.size();
        std::this_thread::sleep_for(std::chrono::microseconds(30 + 23 * (i % 5)));
    }
    stop = true;
    capture.join();
    EXPECT_GT(recordings, 0);
}

TEST(AudioCapturePipeline, NoBandsStoreMeansNoSpectrumAndEmptyBuffersStoreNothing) {
    Fixture f(16000, false);
    EXPECT_EQ(f.pipeline->spectrum(), nullptr);
    f.pipeline->setRecording(true);
    AudioPCMBuffer noData{44100, 2, 1024, nullptr};
    f.pipeline->handle(noData);
    EXPECT_TRUE(f.samples.samples.empty());
    EXPECT_TRUE(f.levels.levels.empty());
    // That buffer was still inspected for its rate.
    EXPECT_DOUBLE_EQ(f.pipeline->inputSampleRate(), 44100);
}
