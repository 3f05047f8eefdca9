// Real-time factor of a 15 s window through the recogniser (preprocessor, encoder, decoder loop) at 1, 2
// and 4 threads, model load time, and the decode loop's cost and heap allocations per joint step.
//
// Models: the release folder in CORVELLA_ASR_BENCH_MODELS (for example the random-weight networks of
// `scripts/make_models.py --large 110m`), else the tiny test networks.
//
// Precision matrix (Window/<size>/<form>/threads:<n>, Agreement/<size>/<form>): every release of
// `make_models.py --large` found under CORVELLA_ASR_BENCH_ROOT (default ~/.cache/corvella-models):
// large-<size> and large-<size>-<form> for int8, bf16 and bf16w8. Each window figure is the median of
// CORVELLA_ASR_BENCH_RUNS (3) transcriptions in a fresh process of its own at that thread count, with
// the resident memory once the release is loaded; float32 at 4 threads is measured a second time with
// OPENBLAS_CORETYPE the other way (unset when set, else Haswell). A summary table with the load
// average of every row follows the benchmarks. On four otherwise idle cores:
//   taskset -c 4-7 build/bench/asr/bench_asr --benchmark_filter='Window/600m|Agreement/600m'

#include "TessalineTranscription/ASR/AsrManager.h"
#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineTranscription/ASR/JointCandidates.h"
#include "TessalineTranscription/ASR/ModelArrays.h"
#include "TessalineTranscription/ASR/TdtDecoderV3.h"
#include "bench/SpeechLikeSound.h"

#include "platform/ml/ModelConfiguration.h"

#include <benchmark/benchmark.h>
#include <sched.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <thread>
#include <vector>

namespace {
std::atomic<long> allocations{0};
thread_local bool insideRuntime = false;
std::atomic<long> runtimeAllocations{0};
}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (insideRuntime) runtimeAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace tessaline;
namespace ml = platform::ml;

namespace {

// Never writes into the repository: the test networks are copied to a private folder first.
QString sourceFolder() {
    const QString fromEnvironment = qEnvironmentVariable("CORVELLA_ASR_BENCH_MODELS");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    static QTemporaryDir copy;
    static const QString folder = [] {
        const QString source = QStringLiteral(CORVELLA_ML_TEST_MODELS "/parakeet-ultra-coreml");
        const QString target = copy.filePath(QStringLiteral("parakeet-ultra-coreml"));
        for (const QString& model : {ModelNames::ASR::preprocessorFile, ModelNames::ASR::encoderFile,
                                     ModelNames::ASR::decoderFile, ModelNames::ASR::jointFile}) {
            QDir().mkpath(target + '/' + model);
            QFile::copy(source + '/' + model + QStringLiteral("/coremldata.bin"),
                        target + '/' + model + QStringLiteral("/coremldata.bin"));
        }
        QFile::copy(source + '/' + ModelNames::ASR::vocabularyFile, target + '/' + ModelNames::ASR::vocabularyFile);
        return target;
    }();
    return folder;
}

// Writes the digest record the loader insists on (the benchmark's models come from a local script).
void vouchFor(const QString& folder) {
    QJsonObject digests;
    for (const QString& model : {ModelNames::ASR::preprocessorFile, ModelNames::ASR::encoderFile,
                                 ModelNames::ASR::decoderFile, ModelNames::ASR::jointFile}) {
        QFile file(folder + '/' + model + QStringLiteral("/coremldata.bin"));
        file.open(QIODevice::ReadOnly);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        digests.insert(model, QString::fromLatin1(hash.result().toHex()));
    }
    QFile vocabulary(folder + '/' + ModelNames::ASR::vocabularyFile);
    vocabulary.open(QIODevice::ReadOnly);
    digests.insert(
        ModelNames::ASR::vocabularyFile,
        QString::fromLatin1(QCryptographicHash::hash(vocabulary.readAll(), QCryptographicHash::Sha256).toHex()));
    QFile record(folder + '/' + AsrModels::verifiedDigestsFileName);
    record.open(QIODevice::WriteOnly | QIODevice::Truncate);
    record.write(QJsonDocument(digests).toJson());
}

// Times every prediction of the network it wraps, so that a transcription splits into its networks
// and the rest (our own code between them).
class TimedModel final : public ml::Model {
public:
    explicit TimedModel(ml::ModelPtr inner) : inner_(std::move(inner)) {}
    const ml::ModelDescription& modelDescription() const override { return inner_->modelDescription(); }
    const ml::ModelConfiguration& configuration() const override { return inner_->configuration(); }
    using ml::Model::prediction;
    ml::DictionaryFeatureProvider prediction(const ml::FeatureProvider& inputs,
                                             const ml::PredictionOptions& options) override {
        const auto start = std::chrono::steady_clock::now();
        auto out = inner_->prediction(inputs, options);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++calls;
        return out;
    }
    double seconds = 0;
    long calls = 0;

private:
    ml::ModelPtr inner_;
};

struct TimedSet {
    std::shared_ptr<TimedModel> preprocessor, encoder, decoder, joint;
    void reset() {
        for (auto* m : {preprocessor.get(), encoder.get(), decoder.get(), joint.get()}) m->seconds = 0, m->calls = 0;
    }
};

TimedSet& timed() {
    static TimedSet set;
    return set;
}

AsrModels loadVouched(const QString& folder) {
    if (!QFileInfo::exists(folder + '/' + AsrModels::verifiedDigestsFileName)) vouchFor(folder);
    return AsrModels::load(folder, ml::ComputeUnits::cpuOnly);
}

// Puts each network of `m` behind a TimedModel of `t`.
void timeEach(AsrModels& m, TimedSet& t) {
    m.preprocessor = t.preprocessor = std::make_shared<TimedModel>(m.preprocessor);
    m.encoder = t.encoder = std::make_shared<TimedModel>(m.encoder);
    m.decoder = t.decoder = std::make_shared<TimedModel>(m.decoder);
    m.joint = t.joint = std::make_shared<TimedModel>(m.joint);
}

AsrModels& loadedModels() {
    static AsrModels models = [] {
        AsrModels m = loadVouched(sourceFolder());
        timeEach(m, timed());
        return m;
    }();
    return models;
}

int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 0;
}

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

long residentKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

long peakRssKiB() {
    return residentKiB("VmHWM:");
}

// 15 s of speech-like sound: the window the large joint is calibrated on.
std::vector<float> fifteenSeconds() {
    std::vector<float> samples(240000);
    bench::fillSpeechLike(samples, 0, samples.size());
    return samples;
}

void BM_ModelLoad(benchmark::State& state) {
    const QString folder = sourceFolder();
    if (!QFileInfo::exists(folder + '/' + AsrModels::verifiedDigestsFileName)) vouchFor(folder);
    for (auto _ : state) benchmark::DoNotOptimize(AsrModels::load(folder, ml::ComputeUnits::cpuOnly));
    state.counters["peak_rss_MiB"] = static_cast<double>(peakRssKiB()) / 1024.0;
}
BENCHMARK(BM_ModelLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TranscribeWindow(benchmark::State& state) {
    ml::setIntraOpThreads(static_cast<int>(state.range(0)));
    AsrManager manager;
    manager.initialize(loadedModels());
    const auto samples = fifteenSeconds();
    // The first calls at a new thread count pay one-time set-up.
    for (int i = 0; i < 2; ++i) manager.transcribe(samples, {}, {});
    timed().reset();
    double seconds = 0;
    size_t tokens = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ASRResult result = manager.transcribe(samples, {}, {});
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        tokens = result.tokenTimings ? result.tokenTimings->size() : 0;
    }
    state.counters["real_time_factor"] = seconds / static_cast<double>(state.iterations()) / 15.0;
    state.counters["tokens"] = static_cast<double>(tokens);
    // Per transcription: each network's milliseconds, the decoder and joint calls, and the rest.
    const auto& t = timed();
    const double n = static_cast<double>(state.iterations());
    const double networks = t.preprocessor->seconds + t.encoder->seconds + t.decoder->seconds + t.joint->seconds;
    state.counters["encoder_ms"] = 1e3 * t.encoder->seconds / n;
    state.counters["preprocessor_ms"] = 1e3 * t.preprocessor->seconds / n;
    state.counters["decoder_ms"] = 1e3 * t.decoder->seconds / n;
    state.counters["joint_ms"] = 1e3 * t.joint->seconds / n;
    state.counters["decoder_calls"] = static_cast<double>(t.decoder->calls) / n;
    state.counters["joint_calls"] = static_cast<double>(t.joint->calls) / n;
    state.counters["rest_ms"] = 1e3 * (seconds - networks) / n;
    state.counters["over_encoder_pct"] = 100.0 * (seconds - t.encoder->seconds) / t.encoder->seconds;
    state.counters["peak_rss_MiB"] = static_cast<double>(peakRssKiB()) / 1024.0;
}
BENCHMARK(BM_TranscribeWindow)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// What the first dictations after a model load cost, once the engine's warm-up has run.
void BM_FirstTranscriptionsAfterWarmup(benchmark::State& state) {
    ml::setIntraOpThreads(4);
    const auto samples = fifteenSeconds();
    for (auto _ : state) {
        state.PauseTiming();
        AsrManager manager;
        manager.initialize(AsrModels::load(sourceFolder(), ml::ComputeUnits::cpuOnly));
        manager.warmup({});
        state.ResumeTiming();
        std::array<double, 3> ms{};
        for (double& m : ms) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(manager.transcribe(samples, {}, {}));
            m = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        state.counters["first_ms"] = ms[0];
        state.counters["second_ms"] = ms[1];
        state.counters["third_ms"] = ms[2];
    }
}
BENCHMARK(BM_FirstTranscriptionsAfterWarmup)->Unit(benchmark::kMillisecond)->Iterations(1);

// Runtime stand-ins that answer without allocating storage of their own, so that what is left per step
// is the decode loop's own work (and the runtime interface's output list).
class StepModel final : public ml::Model {
public:
    enum class Kind { decoder, joint };
    StepModel(Kind kind, ml::ModelDescription description) : kind_(kind), description_(std::move(description)) {}
    const ml::ModelDescription& modelDescription() const override { return description_; }
    const ml::ModelConfiguration& configuration() const override { return configuration_; }
    using ml::Model::prediction;
    ml::DictionaryFeatureProvider prediction(const ml::FeatureProvider&,
                                             const ml::PredictionOptions& options) override {
        insideRuntime = true;
        ml::DictionaryFeatureProvider out;
        if (kind_ == Kind::decoder) {
            out.set("decoder", projection_);
            out.set("h_out", options.outputBackings.find("h_out")->second);
            out.set("c_out", options.outputBackings.find("c_out")->second);
        } else {
            options.outputBackings.find("token_id")->second.data<int32_t>()[0] = (++step_ % 7 == 0) ? 5 : 8192;
            options.outputBackings.find("token_prob")->second.data<float>()[0] = 0.9f;
            options.outputBackings.find("duration")->second.data<int32_t>()[0] = 1;
            out.set("token_id", options.outputBackings.find("token_id")->second);
            out.set("token_prob", options.outputBackings.find("token_prob")->second);
            out.set("duration", options.outputBackings.find("duration")->second);
        }
        insideRuntime = false;
        return out;
    }
    long steps() const { return step_; }

private:
    Kind kind_;
    ml::ModelDescription description_;
    ml::ModelConfiguration configuration_;
    ml::MultiArray projection_{std::vector<int64_t>{1, 640, 1}, ml::DataType::Float32};
    long step_ = 0;
};

void BM_DecodeLoopPerStep(benchmark::State& state) {
    StepModel decoder(StepModel::Kind::decoder, {});
    StepModel joint(StepModel::Kind::joint, {});
    AsrManager manager;
    const JointBuffers& buffers = manager.jointBuffers();
    JointBuffers plain = buffers;
    plain.topKIdsBacking = {};
    plain.topKLogitsBacking = {};
    plain.topKScratch.reset();
    TdtDecoderState decoderState = TdtDecoderState::make();
    TdtDecoderV3::ChunkInput input;
    input.encoderOutput = ml::MultiArray({1, 1024, 188}, ml::DataType::Float32);
    input.encoderSequenceLength = 188;
    input.actualFrames = 188;
    input.isLastChunk = false;
    const TdtDecoderV3 tdt(ASRConfig::defaultConfig());
    long steps = 0, allocated = 0, inRuntime = 0;
    for (auto _ : state) {
        decoderState.reset();
        const long before = joint.steps();
        const long a0 = allocations.load(), r0 = runtimeAllocations.load();
        auto hyp = tdt.decodeChunk(input, decoder, joint, decoderState, plain);
        allocated += allocations.load() - a0;
        inRuntime += runtimeAllocations.load() - r0;
        steps += joint.steps() - before;
        benchmark::DoNotOptimize(hyp);
    }
    state.counters["ns_per_step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Marginal allocations per joint step: a long and a short chunk differ only in their steps, so the
    // per-chunk set-up cancels out. Counted apart: the loop's own, and those inside the runtime call.
    auto measure = [&](int64_t frames) {
        input.actualFrames = frames;
        decoderState.reset();
        const long s0 = joint.steps(), a0 = allocations.load(), r0 = runtimeAllocations.load();
        benchmark::DoNotOptimize(tdt.decodeChunk(input, decoder, joint, decoderState, plain));
        return std::array<long, 3>{joint.steps() - s0, allocations.load() - a0 - (runtimeAllocations.load() - r0),
                                   runtimeAllocations.load() - r0};
    };
    const auto longChunk = measure(188);
    const auto shortChunk = measure(94);
    const double stepDifference = static_cast<double>(longChunk[0] - shortChunk[0]);
    state.counters["loop_allocs_per_step"] = static_cast<double>(longChunk[1] - shortChunk[1]) / stepDifference;
    state.counters["runtime_allocs_per_step"] = static_cast<double>(longChunk[2] - shortChunk[2]) / stepDifference;
    (void)allocated;
    (void)inRuntime;
}
BENCHMARK(BM_DecodeLoopPerStep);

// The precision matrix.

const std::array<const char*, 2> kSizes{"110m", "600m"};
const std::array<const char*, 4> kForms{"float32", "int8", "bf16", "bf16w8"};
// install_models.py's limit on a form's resident memory once loaded.
constexpr double kMemoryLimitMiB = 1300e6 / (1024.0 * 1024.0);

QString releaseFolder(const char* size, const char* form) {
    QString root = qEnvironmentVariable("CORVELLA_ASR_BENCH_ROOT");
    if (root.isEmpty()) root = QDir::homePath() + QStringLiteral("/.cache/corvella-models");
    QString folder = root + QStringLiteral("/large-") + QLatin1String(size);
    if (std::string_view(form) != "float32") folder += '-' + QLatin1String(form);
    return folder + QStringLiteral("/parakeet-ultra-coreml");
}

struct WindowFigures {
    double seconds = 0;  // median whole transcription
    double encoderShare = 0;
    double overEncoderPct = 0;
    double load = 0;
    double loadedMiB = 0;  // resident once the release is loaded and warm
    double peakMiB = 0;
};
struct AgreementFigures {
    double top1 = 0;
    double largestLogitDifference = 0;
    long frames = 0;
};
std::map<std::string, WindowFigures> windowSummary;        // "<size> <form> <threads>[ <variant>]"
std::map<std::string, AgreementFigures> agreementSummary;  // "<size> <form>"

// The window measurement proper, in a process of its own (see windowBenchmark). Prints one line:
// "window <median s> <median encoder s> <resident KiB loaded> <peak KiB>".
int runWindowChild(const QString& request) {
    const QStringList parts = request.split(u' ');
    if (parts.size() != 3) return 2;
    const QByteArray size = parts[0].toLatin1(), form = parts[1].toLatin1();
    const int runs = std::max(1, parts[2].toInt());
    AsrModels models = loadVouched(releaseFolder(size.constData(), form.constData()));
    TimedSet t;
    timeEach(models, t);
    AsrManager manager;
    manager.initialize(models);
    const auto samples = fifteenSeconds();
    manager.transcribe(samples, {}, {});  // the first call pays one-time set-up
    const long loaded = residentKiB("VmRSS:");
    std::vector<double> times, encoderTimes;
    for (int i = 0; i < runs; ++i) {
        const double encoderBefore = t.encoder->seconds;
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(manager.transcribe(samples, {}, {}));
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        encoderTimes.push_back(t.encoder->seconds - encoderBefore);
    }
    // Medians: the machine is shared, and one disturbed run would move a mean.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("window %.6f %.6f %ld %ld\n", median(times), median(encoderTimes), loaded, residentKiB("VmHWM:"));
    return 0;
}

// Each figure in a fresh process: a process that ran the networks at one thread count and then at
// another stays slower at the second than a process that only ever ran at it, and the application
// keeps one count for the life of its models.
void windowBenchmark(benchmark::State& state, const char* size, const char* form, int threads, const char* variant) {
    const int runs = qEnvironmentVariableIsSet("CORVELLA_ASR_BENCH_RUNS")
                         ? std::max(1, qEnvironmentVariableIntValue("CORVELLA_ASR_BENCH_RUNS"))
                         : 3;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVELLA_ASR_BENCH_WINDOW"),
                       QStringLiteral("%1 %2 %3").arg(QLatin1String(size), QLatin1String(form)).arg(runs));
    environment.insert(QStringLiteral("CORVELLA_ML_THREADS"), QString::number(threads));
    // OpenBLAS reads its core type once: the other setting of the one this machine has.
    if (std::string_view(variant) == "coretype") {
        if (environment.contains(QStringLiteral("OPENBLAS_CORETYPE")))
            environment.remove(QStringLiteral("OPENBLAS_CORETYPE"));
        else
            environment.insert(QStringLiteral("OPENBLAS_CORETYPE"), QStringLiteral("Haswell"));
    }
    WindowFigures figures;
    for (auto _ : state) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        child.waitForFinished(-1);
        const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        if (child.exitCode() != 0 || words.size() != 5 || words[0] != "window") {
            state.SkipWithError("the measuring process failed");
            return;
        }
        figures.seconds = words[1].toDouble();
        figures.encoderShare = words[2].toDouble();
        figures.loadedMiB = words[3].toDouble() / 1024.0;
        figures.peakMiB = words[4].toDouble() / 1024.0;
    }
    figures.overEncoderPct = 100.0 * (figures.seconds - figures.encoderShare) / figures.encoderShare;
    figures.load = loadAverage();
    std::string key = std::string(size) + ' ' + form + ' ' + std::to_string(threads);
    if (*variant) key += std::string(" ") + variant;
    windowSummary[key] = figures;
    state.counters["times_real_time"] = 15.0 / figures.seconds;
    state.counters["median_ms"] = 1e3 * figures.seconds;
    state.counters["encoder_ms"] = 1e3 * figures.encoderShare;
    state.counters["over_encoder_pct"] = figures.overEncoderPct;
    state.counters["loaded_MiB"] = figures.loadedMiB;
    state.counters["peak_MiB"] = figures.peakMiB;
    state.counters["load_avg"] = figures.load;
}

void agreementBenchmark(benchmark::State& state, const char* size, const char* form) {
    ml::setIntraOpThreads(4);
    const auto samples = fifteenSeconds();
    JointCandidates reference, lower;
    for (auto _ : state) {
        reference = jointCandidates(loadVouched(releaseFolder(size, "float32")), samples);
        lower = jointCandidates(loadVouched(releaseFolder(size, form)), samples);
    }
    AgreementFigures figures;
    const size_t frames = std::min(reference.ids.size(), lower.ids.size());
    long equal = 0;
    for (size_t f = 0; f < frames; ++f) {
        if (!reference.ids[f].empty() && !lower.ids[f].empty() && reference.ids[f][0] == lower.ids[f][0]) ++equal;
        // The same token's logit in both, wherever it stands among the top candidates.
        for (size_t i = 0; i < reference.ids[f].size(); ++i)
            for (size_t j = 0; j < lower.ids[f].size(); ++j)
                if (reference.ids[f][i] == lower.ids[f][j])
                    figures.largestLogitDifference =
                        std::max(figures.largestLogitDifference,
                                 static_cast<double>(std::abs(reference.logits[f][i] - lower.logits[f][j])));
    }
    figures.frames = static_cast<long>(frames);
    figures.top1 = frames ? static_cast<double>(equal) / static_cast<double>(frames) : 0;
    agreementSummary[std::string(size) + ' ' + form] = figures;
    state.counters["top1_agreement"] = figures.top1;
    state.counters["largest_logit_difference"] = figures.largestLogitDifference;
    state.counters["frames"] = static_cast<double>(frames);
}

void registerPrecisionMatrix() {
    for (const char* size : kSizes) {
        for (const char* form : kForms) {
            if (!QFileInfo::exists(releaseFolder(size, form))) continue;
            for (int threads : {1, 2, 4}) {
                const std::string name =
                    std::string("Window/") + size + '/' + form + "/threads:" + std::to_string(threads);
                benchmark::RegisterBenchmark(name.c_str(), windowBenchmark, size, form, threads, "")
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(1);
            }
            // OPENBLAS_CORETYPE changes libtorch's float32 path; measured both ways side by side.
            if (std::string_view(form) == "float32") {
                const std::string name = std::string("Window/") + size + "/float32/threads:4/other_coretype";
                benchmark::RegisterBenchmark(name.c_str(), windowBenchmark, size, form, 4, "coretype")
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(1);
            }
        }
        for (const char* form : kForms) {
            if (std::string_view(form) == "float32" || !QFileInfo::exists(releaseFolder(size, form)) ||
                !QFileInfo::exists(releaseFolder(size, "float32")))
                continue;
            const std::string name = std::string("Agreement/") + size + '/' + form;
            benchmark::RegisterBenchmark(name.c_str(), agreementBenchmark, size, form)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
}

// The whole transcription per size, form and thread count. The default form is chosen as
// install_models.py does, at 4 threads: of the forms that agree with float32 on at least 99 % of the
// frames, those within the memory limit once loaded (all, if none is), the fastest, or the smallest
// of those within a tenth of the fastest.
void printSummary() {
    if (windowSummary.empty()) return;
    const char* coretype = std::getenv("OPENBLAS_CORETYPE");
    std::printf(
        "\n15 s window, whole transcription (median, each in a fresh process), %u cores, %d usable, "
        "OPENBLAS_CORETYPE %s\n",
        std::thread::hardware_concurrency(), usableCores(), coretype ? coretype : "unset");
    std::printf("%-5s %-8s %7s %10s %9s %14s %11s %9s %6s\n", "size", "form", "threads", "seconds", "x real",
                "over encoder", "loaded MiB", "peak MiB", "load");
    for (const char* size : kSizes)
        for (const char* form : kForms)
            for (const char* variant : {"", " coretype"})
                for (int threads : {1, 2, 4}) {
                    const auto found =
                        windowSummary.find(std::string(size) + ' ' + form + ' ' + std::to_string(threads) + variant);
                    if (found == windowSummary.end()) continue;
                    const auto& w = found->second;
                    std::printf(
                        "%-5s %-8s %7d %10.3f %9.1f %13.1f%% %11.0f %9.0f %6.1f%s\n", size, form, threads, w.seconds,
                        15.0 / w.seconds, w.overEncoderPct, w.loadedMiB, w.peakMiB, w.load,
                        *variant ? (coretype ? "  (OPENBLAS_CORETYPE unset)" : "  (OPENBLAS_CORETYPE=Haswell)") : "");
                }
    for (const auto& [key, a] : agreementSummary)
        std::printf("agreement with float32, %s: top-1 equal on %.1f%% of %ld frames, largest logit difference %.3f\n",
                    key.c_str(), 100.0 * a.top1, a.frames, a.largestLogitDifference);
    for (const char* size : kSizes) {
        std::vector<std::pair<const char*, const WindowFigures*>> kept;
        for (const char* form : kForms) {
            const auto w = windowSummary.find(std::string(size) + ' ' + form + " 4");
            if (w == windowSummary.end()) continue;
            if (std::string_view(form) != "float32") {
                const auto a = agreementSummary.find(std::string(size) + ' ' + form);
                if (a == agreementSummary.end() || a->second.top1 < 0.99) continue;
            }
            kept.emplace_back(form, &w->second);
        }
        const bool anyFits =
            std::any_of(kept.begin(), kept.end(), [](const auto& k) { return k.second->loadedMiB <= kMemoryLimitMiB; });
        if (anyFits) std::erase_if(kept, [](const auto& k) { return k.second->loadedMiB > kMemoryLimitMiB; });
        if (kept.empty()) continue;
        const double fastest = std::min_element(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
                                   return a.second->seconds < b.second->seconds;
                               })->second->seconds;
        std::erase_if(kept, [&](const auto& k) { return k.second->seconds > 1.1 * fastest; });
        const auto best = *std::min_element(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
            return a.second->loadedMiB < b.second->loadedMiB;
        });
        std::printf("default form at %s: %s (%.1f times real time at 4 threads, %.0f MiB loaded; limit %.0f MiB%s)\n",
                    size, best.first, 15.0 / best.second->seconds, best.second->loadedMiB, kMemoryLimitMiB,
                    anyFits ? "" : ", which no form meets");
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("CORVELLA_ASR_BENCH_WINDOW"))
        return runWindowChild(qEnvironmentVariable("CORVELLA_ASR_BENCH_WINDOW"));
    benchmark::Initialize(&argc, argv);
    registerPrecisionMatrix();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
