#include "Corvella/capture/AudioEngineSession.h"
#include "TessalineErrors/Signposts.h"

#include "FakeCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QThreadPool>

#include <future>
#include <thread>

using namespace corvella;
using namespace capturetest;
using namespace std::chrono_literals;

namespace {

struct SessionFixture {
    tessaline::ManualClock clock;
    ThreadSafeAudioBuffer buffer;
    ThreadSafeAudioLevel level{clock};
    ThreadSafeAudioBands bands{10};
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    bool recording = false;
    std::vector<bool> restarting;
    int interrupted = 0;
    std::vector<std::shared_ptr<ActiveAudioCapture>> released;
    std::unique_ptr<AudioEngineSession> session;

    explicit SessionFixture(bool releasesInBackground = false) {
        AudioEngineSession::Callbacks callbacks;
        callbacks.isCaptureActive = [this] { return recording; };
        callbacks.onRestartingChanged = [this](bool f) { restarting.push_back(f); };
        callbacks.onCaptureInterrupted = [this] { ++interrupted; };
        session = std::make_unique<AudioEngineSession>(backend, AudioEngineSession::dictationTiming(), 16000, buffer,
                                                       level, bands, std::move(callbacks), clock);
        if (releasesInBackground) return;
        session->releaseInBackground = [this](std::shared_ptr<ActiveAudioCapture> c) {
            c->stop();
            released.push_back(std::move(c));
        };
    }
    std::shared_ptr<FakeCapture> startRecording() {
        testsupport::await(session->start(nullptr));
        recording = true;
        return backend->started.back();
    }
    void endRecording(bool keepAlive) {
        session->suspendDelivery();
        recording = false;
        session->recordingEnded(keepAlive);
    }
    // Reports arrive through the main thread.
    void report(const std::shared_ptr<FakeCapture>& c) {
        c->disturb();
        QCoreApplication::processEvents();
    }
};

struct SignpostLog {
    std::vector<QString> events;
    int token;
    SignpostLog() {
        token = tessaline::dictationSignposter().addObserver([this](const tessaline::Signposter::Mark& m) {
            if (m.kind == tessaline::Signposter::Kind::event) events.push_back(m.name);
        });
    }
    ~SignpostLog() { tessaline::dictationSignposter().removeObserver(token); }
};

}  // namespace

// A capture being stopped in the background still delivers into the sample buffer, which its owner
// frees right after the session: the session may not go away before that stop has returned.
TEST(AudioEngineSession, GoingAwayWaitsForACaptureStillStoppingInTheBackground) {
    SessionFixture f(/*releasesInBackground=*/true);
    auto capture = f.startRecording();
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<bool> stopped{false};
    capture->onStop = [&] {
        opened.wait();
        stopped = true;
    };
    f.session->stop();
    std::thread opener([&] {
        std::this_thread::sleep_for(50ms);
        gate.set_value();
    });
    f.session.reset();
    EXPECT_TRUE(stopped);
    opener.join();
}

// Opens its captures on the worker thread the session starts it on, once the test lets it.
class GatedBackend final : public AudioCaptureBackend {
public:
    std::promise<void> entered;
    std::shared_future<void> opened;
    std::atomic<int> starts{0};
    std::shared_ptr<FakeCapture> capture = std::make_shared<FakeCapture>();

    explicit GatedBackend(std::shared_future<void> gate) : opened(std::move(gate)) {}
    std::shared_ptr<ActiveAudioCapture> start(ThreadSafeAudioBuffer&, ThreadSafeAudioLevel&, ThreadSafeAudioBands&,
                                              double, FirstBufferAction) override {
        ++starts;
        entered.set_value();
        opened.wait();
        return capture;
    }
    std::optional<QString> resolvedDeviceUID() const override { return std::nullopt; }
};

// The start runs on a worker thread and hands its capture to the main thread, which never takes it
// when the application quits meanwhile: the capture then delivered into the freed sample buffer, and a
// start not yet begun asked the gone recorder for its microphone. Going away with a start under way
// waits for it and stops its capture; with a start still queued, nothing is opened at all.
TEST(AudioEngineSession, GoingAwayDuringAStartStopsWhatItOpensOrOpensNothing) {
    for (const bool begun : {true, false}) {
        SCOPED_TRACE(begun ? "start under way" : "start queued");
        std::promise<void> gate;
        auto backend = std::make_shared<GatedBackend>(gate.get_future().share());
        tessaline::ManualClock clock;
        ThreadSafeAudioBuffer buffer;
        ThreadSafeAudioLevel level{clock};
        ThreadSafeAudioBands bands{10};
        auto session = std::make_unique<AudioEngineSession>(backend, AudioEngineSession::dictationTiming(), 16000,
                                                            buffer, level, bands, AudioEngineSession::Callbacks{},
                                                            clock);
        // The worker threads busy with other work keep a start queued.
        QThreadPool& pool = *QThreadPool::globalInstance();
        const int threads = pool.maxThreadCount();
        std::promise<void> freed;
        if (!begun) {
            pool.setMaxThreadCount(1);
            pool.start([busy = freed.get_future().share()] { busy.wait(); });
        }
        auto starting = session->start(nullptr);
        if (begun) backend->entered.get_future().wait();
        std::thread opener([&] {
            std::this_thread::sleep_for(50ms);
            gate.set_value();
        });
        session.reset();
        if (begun) {
            EXPECT_EQ(backend->capture->stops, 1) << "the capture the start opened is stopped";
        } else {
            freed.set_value();
        }
        opener.join();
        pool.waitForDone();
        pool.setMaxThreadCount(threads);
        QCoreApplication::processEvents();
        EXPECT_EQ(backend->starts, begun ? 1 : 0);
        EXPECT_EQ(backend->capture->stops, begun ? 1 : 0);
    }
}

TEST(AudioEngineSession, KeptCaptureIsReusedWithinKeepAliveAndTornDownAfter) {
    SessionFixture f;
    SignpostLog signposts;
    auto capture = f.startRecording();
    f.endRecording(true);
    EXPECT_EQ(capture->recordingSwitches, (std::vector<bool>{false}));
    f.clock.advance(5s);
    f.buffer.append(std::vector<float>(10, 1.0f), 10);
    ASSERT_TRUE(f.session->resumeKeptCapture(nullptr));
    f.recording = true;
    EXPECT_EQ(f.backend->started.size(), 1u) << "no new capture";
    EXPECT_EQ(f.buffer.count(), 0u) << "old samples dropped before recording is switched on";
    EXPECT_EQ(capture->recordingSwitches.back(), true);
    EXPECT_NE(std::find(signposts.events.begin(), signposts.events.end(), "capture resumed"), signposts.events.end());
    f.clock.advance(30s);
    EXPECT_TRUE(f.released.empty()) << "the pending teardown was cancelled";

    f.endRecording(true);
    f.clock.advance(19900ms);
    EXPECT_TRUE(f.released.empty());
    f.clock.advance(100ms);
    ASSERT_EQ(f.released.size(), 1u);
    EXPECT_EQ(capture->stops, 1);
    EXPECT_FALSE(f.session->activeCapture());
    EXPECT_FALSE(f.session->resumeKeptCapture(nullptr));
}

TEST(AudioEngineSession, TeardownWhileRecordingAndMicrophoneChangeAndHeldCapture) {
    SessionFixture f;
    auto capture = f.startRecording();
    f.endRecording(true);
    // A new recording that did not resume (started afresh) keeps running past the old teardown.
    f.recording = true;
    f.clock.advance(20s);
    EXPECT_TRUE(f.released.empty());
    EXPECT_EQ(capture->stops, 0);

    f.recording = false;
    f.backend->resolver = [] { return std::optional<QString>("usb"); };
    EXPECT_FALSE(f.session->resumeKeptCapture(nullptr)) << "another microphone is preferred now";
    auto second = f.startRecording();
    EXPECT_EQ(capture->stops, 1) << "start stops the old capture at once";
    EXPECT_EQ(second->uid, "usb");

    f.endRecording(false);  // held: no teardown pending
    EXPECT_FALSE(f.session->hasPendingTeardown());
    f.clock.advance(60s);
    EXPECT_EQ(second->stops, 0);
    f.session->stop();
    EXPECT_EQ(second->stops, 1);
}

TEST(AudioEngineSession, BurstOfReportsLeadsToOneDebouncedRebuild) {
    SessionFixture f;
    auto capture = f.startRecording();
    f.buffer.append(std::vector<float>(5, 0.5f), 5);
    capture->nominal = {44100, 2};
    for (int i = 0; i < 3; ++i) {
        f.report(capture);
        f.clock.advance(100ms);
    }
    EXPECT_EQ(f.backend->started.size(), 1u);
    f.clock.advance(140ms);  // 240 ms after the last report
    EXPECT_EQ(f.backend->started.size(), 1u);
    f.clock.advance(10ms);
    ASSERT_EQ(f.backend->started.size(), 2u);
    EXPECT_EQ(capture->stops, 1);
    EXPECT_EQ(f.restarting, (std::vector<bool>{true, false}));
    EXPECT_EQ(f.buffer.count(), 5u) << "samples before the rebuild stay in the recording";
    ASSERT_TRUE(f.backend->started[1]->handler) << "the new capture is watched too";

    // Same format and running: nothing happens.
    f.report(f.backend->started[1]);
    f.clock.advance(1s);
    EXPECT_EQ(f.backend->started.size(), 2u);

    // Not recording: the check releases the capture instead.
    f.recording = false;
    f.backend->started[1]->running = false;
    f.report(f.backend->started[1]);
    f.clock.advance(250ms);
    EXPECT_EQ(f.backend->started.size(), 2u);
    EXPECT_EQ(f.released.size(), 1u);
}

TEST(AudioEngineSession, RebuildRetriesOnceThenInterrupts) {
    SessionFixture f;
    auto capture = f.startRecording();
    f.buffer.append(std::vector<float>(5, 0.5f), 5);
    capture->running = false;
    f.backend->failures = 2;
    f.report(capture);
    f.clock.advance(250ms);
    EXPECT_EQ(f.restarting, (std::vector<bool>{true}));
    EXPECT_EQ(f.interrupted, 0);
    f.clock.advance(299ms);
    EXPECT_EQ(f.interrupted, 0);
    f.clock.advance(1ms);
    EXPECT_EQ(f.interrupted, 1);
    EXPECT_EQ(f.buffer.count(), 0u);
    EXPECT_EQ(f.restarting, (std::vector<bool>{true, false}));
    f.clock.advance(10s);
    EXPECT_EQ(f.interrupted, 1);

    // One failure, then success on the retry.
    SessionFixture g;
    auto c = g.startRecording();
    c->running = false;
    g.backend->failures = 1;
    g.report(c);
    g.clock.advance(550ms);
    EXPECT_EQ(g.interrupted, 0);
    EXPECT_EQ(g.backend->started.size(), 2u);
    EXPECT_EQ(g.restarting, (std::vector<bool>{true, false}));
}

TEST(AudioEngineSession, StopDuringRetryWaitCancelsItAndEndsTheRebuild) {
    SessionFixture f;
    auto capture = f.startRecording();
    capture->running = false;
    f.backend->failures = 5;
    f.report(capture);
    f.clock.advance(250ms);
    ASSERT_EQ(f.restarting, (std::vector<bool>{true}));
    f.session->suspendDelivery();
    EXPECT_EQ(f.restarting, (std::vector<bool>{true, false}));
    f.clock.advance(1s);
    EXPECT_EQ(f.interrupted, 0);
    EXPECT_EQ(f.restarting.size(), 2u);
}

TEST(AudioEngineSession, FailedStartThrowsAndLeavesNoCapture) {
    SessionFixture f;
    f.backend->failures = 1;
    EXPECT_THROW(testsupport::await(f.session->start(nullptr)), VoiceRecorderError);
    EXPECT_FALSE(f.session->activeCapture());
}
