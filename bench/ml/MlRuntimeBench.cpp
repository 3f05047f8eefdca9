#include "platform/ml/ModelError.h"
#include "platform/ml/Runtime.h"
#include "platform/ml/fake/ScriptedModel.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>

using namespace platform::ml;

namespace {

constexpr int64_t kWindowSamples = 240000;  // 15 s at 16 kHz
constexpr double kWindowSeconds = 15.0;

QString modelsRoot() {
    const QString fromEnvironment = qEnvironmentVariable("CORVELLA_BENCH_MODELS");
    return fromEnvironment.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache/corvella-models") : fromEnvironment;
}

QString releaseFolder(const std::string& size) {
    return modelsRoot() + QStringLiteral("/large-%1/parakeet-ultra-coreml").arg(QString::fromStdString(size));
}

// Peak resident memory since the last reset, in MiB.
double peakRssMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const auto& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void resetPeakRss() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

struct ModelSet {
    std::string size;
    ModelPtr preprocessor, encoder, decoder, joint;
    double loadSeconds = 0;
    DictionaryFeatureProvider mel;  // preprocessor output of one 15 s window
};

std::unique_ptr<ModelSet> current;

MultiArray speechLikeWindow() {
    MultiArray audio({1, kWindowSamples}, DataType::Float32);
    uint32_t noise = 12345;
    for (int64_t i = 0; i < kWindowSamples; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double t = static_cast<double>(i) / 16000.0;
        audio.data<float>()[i] = static_cast<float>(0.2 * std::sin(2 * M_PI * 220 * t) * std::sin(2 * M_PI * 3 * t) +
                                                    0.01 * (static_cast<double>(noise >> 8) / (1 << 24) - 0.5));
    }
    return audio;
}

DictionaryFeatureProvider preprocessorInput(const MultiArray& audio) {
    return {{"audio_signal", audio}, {"audio_length", makeIntArray({1}, {static_cast<int32_t>(audio.count())})}};
}

// Loads (once per size, dropping the previous size first so peaks do not add up).
ModelSet& models(const std::string& size) {
    if (current && current->size == size) return *current;
    current.reset();
    resetPeakRss();
    auto set = std::make_unique<ModelSet>();
    set->size = size;
    const QString folder = releaseFolder(size);
    QElapsedTimer timer;
    timer.start();
    ModelConfiguration cpu;
    cpu.computeUnits = ComputeUnits::cpuOnly;
    set->preprocessor = Runtime::standard().loadModel(folder + QStringLiteral("/Preprocessor.mlmodelc"), cpu);
    set->encoder = Runtime::standard().loadModel(folder + QStringLiteral("/Encoder.mlmodelc"), {});
    set->decoder = Runtime::standard().loadModel(folder + QStringLiteral("/Decoder.mlmodelc"), {});
    set->joint = Runtime::standard().loadModel(folder + QStringLiteral("/JointDecisionv3.mlmodelc"), {});
    set->loadSeconds = timer.nsecsElapsed() / 1e9;
    set->mel = set->preprocessor->prediction(preprocessorInput(speechLikeWindow()));
    current = std::move(set);
    return *current;
}

void BM_ModelLoad(benchmark::State& state, std::string size) {
    for (auto _ : state) {
        current.reset();
        auto& set = models(size);
        state.SetIterationTime(set.loadSeconds);
    }
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

void BM_Preprocessor15s(benchmark::State& state, std::string size) {
    auto& set = models(size);
    setIntraOpThreads(static_cast<int>(state.range(0)));
    const auto input = preprocessorInput(speechLikeWindow());
    set.preprocessor->prediction(input);
    for (auto _ : state) benchmark::DoNotOptimize(set.preprocessor->prediction(input));
}

void BM_Encoder15s(benchmark::State& state, std::string size) {
    auto& set = models(size);
    setIntraOpThreads(static_cast<int>(state.range(0)));
    set.encoder->prediction(set.mel);  // first call sets up the interpreter's plan
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto out = set.encoder->prediction(set.mel);
        benchmark::DoNotOptimize(out);
        const double elapsed = timer.nsecsElapsed() / 1e9;
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    state.counters["RTF"] = seconds / static_cast<double>(state.iterations()) / kWindowSeconds;
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

void BM_DecoderStep(benchmark::State& state, std::string size) {
    auto& set = models(size);
    setIntraOpThreads(static_cast<int>(state.range(0)));
    MultiArray h({2, 1, 640}, DataType::Float32), c({2, 1, 640}, DataType::Float32);
    const DictionaryFeatureProvider input{
        {"targets", makeIntArray({1, 1}, {17})}, {"target_length", makeIntArray({1}, {1})}, {"h_in", h}, {"c_in", c}};
    PredictionOptions options;
    options.outputBackings = {{"h_out", h}, {"c_out", c}};
    for (auto _ : state) benchmark::DoNotOptimize(set.decoder->prediction(input, options));
}

void BM_JointStep(benchmark::State& state, std::string size) {
    auto& set = models(size);
    setIntraOpThreads(static_cast<int>(state.range(0)));
    const DictionaryFeatureProvider input{{"encoder_step", MultiArray({1, 1024, 1}, DataType::Float32)},
                                          {"decoder_step", MultiArray({1, 640, 1}, DataType::Float32)}};
    PredictionOptions options;
    options.outputBackings = {{"token_id", makeIntArray({1, 1, 1})},
                              {"token_prob", makeFloatArray({1, 1, 1})},
                              {"duration", makeIntArray({1, 1, 1})}};
    for (auto _ : state) benchmark::DoNotOptimize(set.joint->prediction(input, options));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);

    // The first model load also loads the backend library and everything it links.
    QElapsedTimer timer;
    timer.start();
    Runtime::standard().loadModel(QStringLiteral(CORVELLA_ML_TEST_MODELS "/parakeet-ultra-coreml/Decoder.mlmodelc"),
                                  {});
    std::printf("backend load (first, tiny model): %.0f ms\n", timer.nsecsElapsed() / 1e6);
    std::printf("cores: %u, default intra-op threads: %d\n", std::thread::hardware_concurrency(), intraOpThreads());

    int registered = 0;
    for (const std::string size : {"110m", "600m"}) {
        if (!QFile::exists(releaseFolder(size) + QStringLiteral("/Encoder.mlmodelc/coremldata.bin"))) {
            std::printf("no %s networks under %s (make them with scripts/make_models.py --large %s)\n", size.c_str(),
                        qPrintable(modelsRoot()), size.c_str());
            continue;
        }
        ++registered;
        benchmark::RegisterBenchmark(("ModelLoad/" + size).c_str(), BM_ModelLoad, size)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Preprocessor15s/" + size).c_str(), BM_Preprocessor15s, size)
            ->Arg(4)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Encoder15s/" + size).c_str(), BM_Encoder15s, size)
            ->ArgName("threads")
            ->Arg(1)
            ->Arg(2)
            ->Arg(4)
            ->Iterations(2)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("DecoderStep/" + size).c_str(), BM_DecoderStep, size)
            ->ArgName("threads")
            ->Arg(1)
            ->Arg(4)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("JointStep/" + size).c_str(), BM_JointStep, size)
            ->ArgName("threads")
            ->Arg(1)
            ->Arg(4)
            ->Unit(benchmark::kMicrosecond);
    }
    if (registered == 0) return 0;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    current.reset();
    return 0;
}
