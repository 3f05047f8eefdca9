// Key release to text handed to delivery on the dictation road, for 5 s, 60 s and 5-minute
// dictations, with and without settled stretches and the live preview decoded while the user
// speaks; the resident memory once the models are loaded, and the peak of a 20-minute dictation.
// Every row carries the one-minute load average at its end.
//
// Release to text counts from the key release only: each dictation ends with the user quiet for
// 250 ms before letting go (recorded as silence, not counted), and the microphone keeps delivering
// silence until the recorder stops.
//
// Models: the release folder in CORVELLA_DICTATION_BENCH_MODELS (for example the random-weight
// networks of `scripts/make_models.py --large 600m`, in the form `scripts/install_models.py` would
// install), else the tiny test networks. Audio is fed at CORVELLA_DICTATION_BENCH_SPEED times real time (default 1; stretches only keep
// up at real time with the real-size networks). CORVELLA_DICTATION_BENCH_LENGTHS picks the lengths in
// seconds (default "5,60,300"), CORVELLA_DICTATION_BENCH_REPEATS the runs of the dictations up to a
// minute (default 3; the 5-minute one runs once), CORVELLA_DICTATION_BENCH_MEMORY_SECONDS the length of the
// memory run (default 1200; CORVELLA_DICTATION_BENCH_SKIP_MEMORY leaves it out).
//
// Each length is dictated twice over: as the speech-like tones, and as synthetic speech (espeak-ng
// and sox make it), which the random-weight networks read very differently
// (CORVELLA_DICTATION_BENCH_AUDIO=tones or speech keeps one). CORVELLA_DICTATION_BENCH_STRETCHES=on
// keeps the application's way (stretches decoded while the user speaks), off the whole recording
// decoded at release.
//
// The recogniser runs at the application's own thread count: the one the installer measured fastest
// (its speed.json beside the networks), else an idle machine's; CORVELLA_ML_THREADS overrides it.
// At the real size on four cores, in the form and with the speed record install_models.py made:
//   CORVELLA_DICTATION_BENCH_MODELS=~/.local/share/CorvellaTranscribe/Models/parakeet-ultra-coreml
//   taskset -c 4-7 build/bench/dictation/bench_dictation

#include "Corvella/capture/AudioDucker.h"
#include "bench/SyntheticSpeech.h"
#include "Corvella/dictation/DictationController.h"
#include "Corvella/engines/ParakeetEngine.h"
#include "Corvella/engines/TranscriptionService.h"
#include "Corvella/shell/AppState.h"
#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineTranscription/ASR/TranscriptionEnvironment.h"
#include "TessalineUtils/Preferences.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/audio/FakeAudioSystem.h"
#include "platform/hardware/Hardware.h"
#include "platform/ml/ModelConfiguration.h"
#include "platform/workspace/Workspace.h"
#include "tests/Corvella/capture/FakeCapture.h"
#include "tests/Corvella/engines/InstalledRelease.h"

#include <sched.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstring>
#include <thread>

using namespace corvella;
using namespace std::chrono_literals;

namespace {

void spin(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
}

// Copies a release folder into the private data folder with the digest record the loader checks.
void install(const QString& source, const QString& dataHome) {
    const QString target = dataHome + QStringLiteral("/CorvellaTranscribe/Models/parakeet-ultra-coreml");
    QJsonObject digests;
    for (const QString& model : {QStringLiteral("Preprocessor.mlmodelc"), QStringLiteral("Encoder.mlmodelc"),
                                 QStringLiteral("Decoder.mlmodelc"), QStringLiteral("JointDecisionv3.mlmodelc")}) {
        QDir().mkpath(target + '/' + model);
        const QString file = target + '/' + model + QStringLiteral("/coremldata.bin");
        // A link keeps gigabytes off the disk; the loader reads through it.
        QFile::link(source + '/' + model + QStringLiteral("/coremldata.bin"), file);
        QFile in(file);
        in.open(QIODevice::ReadOnly);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&in);
        digests.insert(model, QString::fromLatin1(hash.result().toHex()));
    }
    const QString vocabulary = QStringLiteral("parakeet_vocab.json");
    QFile::copy(source + '/' + vocabulary, target + '/' + vocabulary);
    // The installer's speed record, by which the application picks its thread count.
    QFile::copy(source + '/' + tessaline::AsrModels::speedRecordName, target + '/' + tessaline::AsrModels::speedRecordName);
    QFile v(target + '/' + vocabulary);
    v.open(QIODevice::ReadOnly);
    digests.insert(vocabulary,
                   QString::fromLatin1(QCryptographicHash::hash(v.readAll(), QCryptographicHash::Sha256).toHex()));
    QFile record(target + QStringLiteral("/download.digests.json"));
    record.open(QIODevice::WriteOnly);
    record.write(QJsonDocument(digests).toJson());
}

// The same recogniser without the stretching and preview roles: the whole recording is decoded after release.
class WholeRecordingEngine final : public TranscriptionEngine {
public:
    explicit WholeRecordingEngine(EnginePtr inner) : inner_(std::move(inner)) {}
    const LocaleLanguages& supportedLanguages() const override { return inner_->supportedLanguages(); }
    bool requiresModelDownload() const override { return true; }
    QCoro::Task<> prepare(LocaleLanguage language) override { return inner_->prepare(std::move(language)); }
    QCoro::Task<> prewarm(LocaleLanguage language) override { return inner_->prewarm(std::move(language)); }
    QCoro::Task<Transcript> transcribe(tessaline::SharedSamples samples, LocaleLanguage language) override {
        return inner_->transcribe(std::move(samples), std::move(language));
    }

private:
    EnginePtr inner_;
};

// Speech-like audio for either kind of network: half-second tones of the tiny models' words, each
// followed by a half-second pause (long enough for a stretch to end there). Samples [from, to) of it,
// made as they are recorded, so that the benchmark holds no recording of its own.
std::vector<float> speech(std::size_t from, std::size_t to) {
    static const double tones[] = {202.4, 355.0, 533.5, 742.1, 986.1, 1271.3, 1604.7};
    std::vector<float> out(to - from);
    for (std::size_t i = from; i < to; ++i) {
        const std::size_t word = i / 16000;
        const bool pause = (i % 16000) >= 8000;
        out[i - from] = pause ? 0.0f : float(0.3 * std::sin(2 * M_PI * tones[word % 7] * double(i) / 16000));
    }
    return out;
}

struct Setup {
    tessaline::Preferences prefs;
    platform::FakeAccessibility accessibility;
    platform::FakeWorkspace workspace;
    platform::hardware::FakeHardware hardware;
    std::shared_ptr<platform::audio::FakeAudioSystem> audio = std::make_shared<platform::audio::FakeAudioSystem>();
    std::shared_ptr<capturetest::FakeBackend> backend = std::make_shared<capturetest::FakeBackend>();
    std::unique_ptr<AppState> state;
    std::unique_ptr<DictationController> controller;
    QElapsedTimer clock;
    qint64 deliveredAt = -1;

    Setup(const QString& home, EnginePtr engine) : prefs(home + QStringLiteral("/prefs.conf")) {
        state = std::make_unique<AppState>(prefs, nullptr, tessaline::Clock::system());
        DictationServices s = DictationServices::live();
        s.prefs = &prefs;
        s.accessibility = &accessibility;
        s.workspace = &workspace;
        s.hardware = &hardware;
        // No display and no focused field: the indicator keeps only its state.
        s.makeIndicator = [] { return std::make_unique<DictationIndicator>(); };
        s.caretBounds = [] { return std::optional<QRectF>(); };
        s.textAroundCaret = [] { return std::optional<tessaline::CaretText>(); };
        s.recorder.audioSystem = audio;
        s.recorder.hardware = &hardware;
        s.recorder.ranking = [] { return std::vector<RankedInputDevice>{}; };
        s.recorder.makeBackend = [this](RoutedCaptureBackend::Resolver) { return backend; };
        auto devices = std::make_shared<LiveAudioDeviceClient>(audio);
        s.deviceClient = devices;
        s.makeDucker = [devices, home] {
            return std::make_unique<AudioDucker>(
                devices, [] { return VoiceAudioDuckMode::off; }, std::make_shared<LiveMediaPlaybackControl>(devices),
                [](double) {}, std::make_shared<VoiceMediaSuppression>(),
                std::make_shared<FileDuckRecordStore>(home + QStringLiteral("/duck.json")));
        };
        s.engines = {std::move(engine)};
        s.deliver = [this](QString) -> QCoro::Task<TextDelivery::Outcome> {
            deliveredAt = clock.nsecsElapsed();
            co_return TextDelivery::Outcome::inserted();
        };
        s.recordHistory = nullptr;
        s.announce = nullptr;
        s.microphoneGranted = [] { return true; };
        controller = std::make_unique<DictationController>(*state, std::move(s));
        clock.start();
    }

    // What the microphone hears: samples [from, to) of the dictation.
    std::function<std::vector<float>(std::size_t from, std::size_t to)> sound = speech;

    // Records `samples` of speech at `speed` times real time, then 250 ms of silence, releases;
    // returns release to text.
    double dictate(std::size_t samples, double speed) {
        deliveredAt = -1;
        controller->begin();
        VoiceRecorder& recorder = controller->recorder();
        spin([&] { return recorder.isRecording(); });
        const std::size_t chunk = 1600;
        QElapsedTimer pace;
        pace.start();
        recorder.audioLevelStore.setLevel(0.4f);
        for (std::size_t at = 0; at < samples; at += chunk) {
            const std::size_t n = std::min(chunk, samples - at);
            recorder.sampleBuffer.append(sound(at, at + n).data(), n);
            const qint64 due = qint64(double(at + n) / 16000.0 / speed * 1e9);
            spin([&] { return pace.nsecsElapsed() >= due; });
        }
        // The microphone delivers 20 ms of silence at a time while the recorder runs.
        const std::vector<float> silence(320, 0.0f);
        qint64 delivered = pace.nsecsElapsed();
        auto keepRecording = [&] {
            if (!recorder.isRecording() || pace.nsecsElapsed() < delivered + 20'000'000) return;
            recorder.sampleBuffer.append(silence.data(), silence.size());
            delivered += 20'000'000;
        };
        recorder.audioLevelStore.setLevel(0.0f);
        const qint64 quietUntil = pace.nsecsElapsed() + 250'000'000;
        spin([&] {
            keepRecording();
            return pace.nsecsElapsed() >= quietUntil;
        });
        const qint64 releasedAt = clock.nsecsElapsed();
        auto finishing = controller->finish(std::nullopt);
        spin([&] {
            keepRecording();
            return deliveredAt >= 0 && controller->indicator().state() == SessionState::idle;
        });
        return double(deliveredAt - releasedAt) / 1e9;
    }
};

// "VmRSS:" (resident now) or "VmHWM:" (peak since the last resetPeak) in MiB.
double residentMiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const auto& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    const QString models = qEnvironmentVariableIsEmpty("CORVELLA_DICTATION_BENCH_MODELS")
                               ? QStringLiteral(CORVELLA_TEST_MODELS "/parakeet-ultra-coreml")
                               : qEnvironmentVariable("CORVELLA_DICTATION_BENCH_MODELS");
    const double speed = qEnvironmentVariableIsEmpty("CORVELLA_DICTATION_BENCH_SPEED")
                             ? 1.0
                             : qEnvironmentVariable("CORVELLA_DICTATION_BENCH_SPEED").toDouble();
    QList<int> lengths{5, 60, 300};
    if (!qEnvironmentVariableIsEmpty("CORVELLA_DICTATION_BENCH_LENGTHS")) {
        lengths.clear();
        for (const auto& part : qEnvironmentVariable("CORVELLA_DICTATION_BENCH_LENGTHS").split(u','))
            lengths << part.toInt();
    }
    install(models, home.path() + "/data");
    tessaline::TranscriptionRuntime::use(
        {QStringLiteral("CorvellaTranscribe"), QStringLiteral("com.corvella.app"), std::nullopt});
    tessaline::Preferences::setStandardForTesting(new tessaline::Preferences(home.path() + "/standard.conf"));

    // The application's own thread policy: the count the installer measured fastest here (its speed
    // record beside the networks), else an idle machine's; CORVELLA_ML_THREADS overrides it.
    const std::optional<int> measured = tessaline::AsrModels::measuredThreads(models);
    if (measured) platform::ml::preferMeasuredThreads(*measured);
    std::printf("%u cores, %d usable by this process; recogniser threads %d (%s); load %.2f\n",
                std::thread::hardware_concurrency(), usableCores(), platform::ml::intraOpThreads(),
                !qEnvironmentVariableIsEmpty("CORVELLA_ML_THREADS")
                    ? "CORVELLA_ML_THREADS"
                    : (measured ? "measured by the installer" : "no speed record: an idle machine's count"),
                loadAverage());

    TranscriptionService::Options options;
    options.checksForUpdates = false;
    TranscriptionService::installShared(
        std::make_unique<TranscriptionService>(std::make_shared<enginetest::InstalledRelease>(), std::move(options)));
    TranscriptionService& service = TranscriptionService::shared();
    // The application's engine: stretches while the user speaks, and the live preview.
    auto stretching = std::make_shared<ParakeetEngine>();
    {
        QElapsedTimer loading;
        loading.start();
        service.refreshInstallState();
        service.loadIfNeeded();
        spin([&] { return service.modelState().is(ModelState::Kind::ready); });
        std::printf("models %s loaded in %.2f s\n", qPrintable(models), double(loading.nsecsElapsed()) / 1e9);
    }
    const double loadedMiB = residentMiB("VmRSS:");
    std::printf("resident memory, models loaded: %.0f MiB (load %.2f)\n", loadedMiB, loadAverage());

    const int repeats = qEnvironmentVariableIsEmpty("CORVELLA_DICTATION_BENCH_REPEATS")
                            ? 3
                            : qEnvironmentVariable("CORVELLA_DICTATION_BENCH_REPEATS").toInt();
    // The sounds dictated: the speech-like tones, and synthetic speech (espeak-ng), which the random
    // networks read very differently (CORVELLA_DICTATION_BENCH_AUDIO=tones or speech picks one).
    const QString audio = qEnvironmentVariable("CORVELLA_DICTATION_BENCH_AUDIO");
    std::vector<std::pair<const char*, std::function<std::vector<float>(std::size_t, std::size_t)>>> sounds;
    if (audio.isEmpty() || audio == QLatin1String("tones")) sounds.emplace_back("tones ", speech);
    if (audio.isEmpty() || audio == QLatin1String("speech")) {
        const int longest = *std::max_element(lengths.begin(), lengths.end());
        auto spoken = std::make_shared<const std::vector<float>>(
            bench::syntheticSpeech(bench::dictatedSentences(), std::size_t(std::max(longest, 1)) * 16000));
        if (spoken->empty())
            std::printf("synthetic speech left out: espeak-ng or sox is missing\n");
        else
            sounds.emplace_back("speech", [spoken](std::size_t from, std::size_t to) {
                return std::vector<float>(spoken->begin() + std::ptrdiff_t(from), spoken->begin() + std::ptrdiff_t(to));
            });
    }
    // CORVELLA_DICTATION_BENCH_STRETCHES=on (the application's way) or off (the whole recording at
    // release, for comparison) keeps one.
    const QString stretchesWanted = qEnvironmentVariable("CORVELLA_DICTATION_BENCH_STRETCHES");
    for (const auto& [soundName, sound] : sounds)
        for (bool stretches : {false, true}) {
            if (!stretchesWanted.isEmpty() && stretchesWanted != QLatin1String(stretches ? "on" : "off")) continue;
            EnginePtr engine =
                stretches ? EnginePtr(stretching) : EnginePtr(std::make_shared<WholeRecordingEngine>(stretching));
            Setup setup(home.path(), engine);
            setup.sound = sound;
            setup.dictate(16000, 8.0);  // warm-up
            for (int seconds : lengths) {
                std::vector<double> times;
                const int runs = seconds <= 60 ? repeats : 1;
                for (int i = 0; i < runs; ++i) times.push_back(setup.dictate(std::size_t(seconds) * 16000, speed));
                std::sort(times.begin(), times.end());
                std::printf(
                    "release to text (from the key release), %s %3d s dictation, stretches %-3s: median %.3f s "
                    "(min %.3f, %d runs, %d stretches decoded early, %d recogniser threads, load %.2f)\n",
                    soundName, seconds, stretches ? "on" : "off", times[times.size() / 2], times.front(), runs,
                    setup.controller->session().lastEarlyStretches, platform::ml::intraOpThreads(), loadAverage());
                std::fflush(stdout);
            }
        }
    if (qEnvironmentVariableIsEmpty("CORVELLA_DICTATION_BENCH_SKIP_MEMORY")) {
        const int seconds = qEnvironmentVariableIsEmpty("CORVELLA_DICTATION_BENCH_MEMORY_SECONDS")
                                ? 1200
                                : qEnvironmentVariable("CORVELLA_DICTATION_BENCH_MEMORY_SECONDS").toInt();
        Setup setup(home.path(), std::make_shared<WholeRecordingEngine>(stretching));
        const double before = residentMiB("VmRSS:");
        resetPeak();
        const double latency = setup.dictate(std::size_t(seconds) * 16000, double(seconds) / 20.0);
        const double peak = residentMiB("VmHWM:");
        std::printf(
            "%d-minute dictation (stretches off): peak resident %.0f MiB, %.0f MiB above the %.0f MiB before it, "
            "%.0f MiB above the models loaded (%.0f MiB); release to text %.2f s (load %.2f)\n",
            seconds / 60, peak, peak - before, before, peak - loadedMiB, loadedMiB, latency, loadAverage());
    }
    (void)argc;
    return 0;
}
