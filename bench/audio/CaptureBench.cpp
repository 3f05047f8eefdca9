// Cost of the capture pipeline per 1,024-frame 48 kHz stereo buffer, allocations per buffer in
// the steady state, and the time from a start to the first delivered buffer (cold and warm) on
// the sound server in PULSE_SERVER (or the session's own).
#include "Corvella/capture/AudioEngineSession.h"
#include "Corvella/capture/ThreadSafeAudioStores.h"
#include "TessalineDictation/Capture/AudioCapturePipeline.h"
#include "platform/audio/AudioSystem.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

static std::atomic<long> allocations{0};
void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

struct Buffers {
    std::vector<float> left = std::vector<float>(1024), right = std::vector<float>(1024);
    const float* channels[2];
    Buffers() {
        for (int i = 0; i < 1024; ++i) {
            left[i] = 0.3f * std::sin(float(i) * 0.05f);
            right[i] = 0.2f * std::cos(float(i) * 0.031f);
        }
        channels[0] = left.data();
        channels[1] = right.data();
    }
    tessaline::AudioPCMBuffer view() const { return {48000, 2, 1024, channels}; }
};

void BM_PipelinePer1024FrameStereoBuffer(benchmark::State& state) {
    // A large buffer so that appends do not reallocate during the run; emptied between batches.
    corvella::ThreadSafeAudioBuffer samples(50'000'000);
    corvella::ThreadSafeAudioLevel level;
    corvella::ThreadSafeAudioBands bands(10);
    tessaline::AudioCapturePipeline pipeline(48000, 16000, samples, level, &bands,
                                             tessaline::AudioLevelComputation::Config::defaultConfig,
                                             tessaline::dictationSpectrumConfig());
    pipeline.setRecording(true);
    Buffers input;
    for (int i = 0; i < 64; ++i) pipeline.handle(input.view());  // warm: buffers sized, first transform done
    const long before = allocations.load();
    long handled = 0;
    for (auto _ : state) {
        pipeline.handle(input.view());
        ++handled;
        if (samples.count() > 40'000'000) {
            state.PauseTiming();
            samples.removeAll();
            state.ResumeTiming();
        }
    }
    const long perBuffer = (allocations.load() - before);
    state.counters["allocations_in_steady_state"] = double(perBuffer);
    state.counters["buffers"] = double(handled);
    std::printf("pipeline: %ld allocations over %ld buffers in the steady state\n", perBuffer, handled);
}
BENCHMARK(BM_PipelinePer1024FrameStereoBuffer)->Unit(benchmark::kMicrosecond);

}  // namespace

// Start to first buffer needs a sound server; measured once each, cold (new capture) and warm
// (kept capture switched on again), after the benchmark above.
static void measureStartToFirstBuffer() {
    auto system = platform::audio::AudioSystem::live();
    if (system->sources().empty()) {
        std::printf("start to first buffer: no sound server or no input; skipped\n");
        return;
    }
    corvella::ThreadSafeAudioBuffer samples;
    corvella::ThreadSafeAudioLevel level;
    corvella::ThreadSafeAudioBands bands(10);
    auto backend = std::make_shared<corvella::AudioEngineCaptureBackend>(system);
    corvella::AudioEngineSession session(backend, corvella::AudioEngineSession::dictationTiming(), 16000, samples,
                                         level, bands, {[] { return true; }, nullptr, nullptr});
    auto waitFirst = [](std::atomic<bool>& flag) {
        QElapsedTimer guard;
        guard.start();
        while (!flag && guard.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        return flag.load();
    };
    for (int round = 0; round < 3; ++round) {
        std::atomic<bool> first{false};
        QElapsedTimer cold;
        cold.start();
        bool done = false;
        auto starter = [&]() -> QCoro::Task<> {
            co_await session.start([&] { first = true; });
            done = true;
        };
        auto task = starter();
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!waitFirst(first)) {
            std::printf("start to first buffer: no buffer arrived\n");
            return;
        }
        const double coldMs = double(cold.nsecsElapsed()) / 1e6;
        session.suspendDelivery();
        std::atomic<bool> again{false};
        QElapsedTimer warm;
        warm.start();
        session.resumeKeptCapture([&] { again = true; });
        waitFirst(again);
        const double warmMs = double(warm.nsecsElapsed()) / 1e6;
        std::printf("start to first buffer: cold %.1f ms, warm %.1f ms\n", coldMs, warmMs);
        if (auto c = session.detachCapture()) c->stop();
    }
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    measureStartToFirstBuffer();
    return 0;
}
