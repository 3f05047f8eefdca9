// Meeting recording costs: the AAC put-away of one hour of 16 kHz audio, decoding and resampling
// 44.1 kHz stereo (ten minutes, reported per hour), one checkpoint write early and late in a
// two-hour meeting, the capture callback's work per 100 ms delivery, and the stop-to-transcript
// latency of the recorder against the 2.5 s its stop waits for the last window.
//
// Latency networks: the release folder in CORVELLA_MEETINGS_BENCH_MODELS (the random-weight real-size
// ones: `/usr/bin/python3 scripts/make_models.py --large 600m`, then
// ~/.cache/corvella-models/large-600m/parakeet-ultra-coreml), else the tiny test networks.
#include "Corvella/capture/MeetingAudioWriter.h"
#include "Corvella/capture/ThreadSafeAudioStores.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/meetings/MeetingAudioCapture.h"
#include "Corvella/meetings/MeetingCheckpointer.h"
#include "Corvella/meetings/MeetingRecorder.h"
#include "Corvella/meetings/RecordingBounds.h"
#include "TessalineDictation/Capture/AudioSpectrumComputation.h"
#include "TessalineUtils/Preferences.h"
#include "platform/audiofile/AudioFile.h"
#include "platform/media/MediaSystem.h"
#include "tests/Corvella/engines/InstalledModels.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>

using namespace corvella;

namespace {

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

void writeTone(const QString& path, double seconds, int rate, int channels) {
    platform::audiofile::PcmFileWriter writer(path, rate, channels);
    std::vector<float> block(std::size_t(rate) * std::size_t(channels));
    std::int64_t frame = 0;
    for (int s = 0; s < int(seconds); ++s) {
        for (int i = 0; i < rate; ++i, ++frame)
            for (int c = 0; c < channels; ++c)
                block[std::size_t(i * channels + c)] =
                    0.3f * float(std::sin(double(frame) * 0.0627)) + 0.05f * float(std::sin(double(frame) * 0.31 + c));
        writer.write(block.data(), rate);
    }
    writer.close();
}

void BM_PutAwayOneHourAsAac(benchmark::State& state) {
    const QString working = scratch().filePath(QStringLiteral("hour.caf"));
    writeTone(working, 3600, 16000, 1);
    const QString destination = scratch().filePath(QStringLiteral("audio.m4a"));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        MeetingAudioWriter::encodeAAC(*platform::media::MediaSystem::live(), working, destination);
        state.counters["seconds_per_hour"] = double(timer.nsecsElapsed()) / 1e9;
    }
    state.counters["aac_bytes"] = double(QFile(destination).size());
    QFile::remove(working);
}
BENCHMARK(BM_PutAwayOneHourAsAac)->Iterations(1)->Unit(benchmark::kSecond);

void BM_DecodeStereo44k(benchmark::State& state) {
    const double minutes = 10;
    const QString file = scratch().filePath(QStringLiteral("talk.wav"));
    writeTone(file, minutes * 60, 44100, 2);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto reader = platform::media::MediaSystem::live()->openAudio(file);
        std::size_t samples = 0;
        while (auto piece = reader->next()) samples += piece->samples.size();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.counters["seconds_per_hour"] = seconds * 60 / minutes;
        state.counters["output_samples"] = double(samples);
    }
    QFile::remove(file);
}
BENCHMARK(BM_DecodeStereo44k)->Iterations(1)->Unit(benchmark::kSecond);

// Windows of about 30 s with eight sentences each: 20 windows is ten minutes, 240 is two hours.
void BM_CheckpointWrite(benchmark::State& state) {
    const auto windows = int(state.range(0));
    const QString working = scratch().filePath(QStringLiteral("meeting-%1.caf").arg(windows));
    QFile(working).open(QIODevice::WriteOnly);
    meetings::MeetingCheckpointer checkpointer(
        working, meetings::MeetingCheckpoint{
                     {}, 0, QStringLiteral("en"), NoteKind::meeting, QString(), QDateTime::currentDateTimeUtc()});
    std::vector<TranscriptSegment> segments;
    const QString sentence =
        QStringLiteral("and then we agreed that the next release goes out on Thursday after the review");
    const auto addWindow = [&](int w) {
        for (int s = 0; s < 8; ++s) segments.push_back({sentence, w * 30.0 + s * 3.7, w * 30.0 + s * 3.7 + 3.5});
    };
    for (int w = 0; w < windows - 1; ++w) {
        addWindow(w);
        checkpointer.record(segments, (w + 1) * 30.0);
    }
    addWindow(windows - 1);
    // The newest window settles again and again: the meeting stays at its length while measured.
    for (auto _ : state) {
        state.PauseTiming();
        segments.resize(segments.size() - 8);
        addWindow(windows - 1);
        segments.back().text += QStringLiteral(" again");
        state.ResumeTiming();
        checkpointer.record(segments, windows * 30.0);
    }
    state.counters["checkpoint_bytes"] = double(QFile(meetings::MeetingCheckpointer::checkpointURL(working)).size());
}
BENCHMARK(BM_CheckpointWrite)->Arg(20)->Arg(240)->Unit(benchmark::kMicrosecond);

// What the sample handler does per delivery on the capture thread: queue, writer, spectrum, level;
// and the blend of the microphone into the computer's audio.
void BM_CaptureCallback(benchmark::State& state) {
    const QString working = scratch().filePath(QStringLiteral("capture.caf"));
    MeetingAudioWriter writer(working);
    SampleQueue queue;
    ThreadSafeAudioBands bands(32);
    tessaline::AudioSpectrumComputation spectrum(16000.0, {32, 80, 6000, 0.005f, 0.999f, 0.018f, 0.54f, 0.012f, 1.2f});
    std::atomic<float> level{0};
    SampleHandler handler = [&](const float* samples, std::size_t count) {
        queue.append(samples, count);
        writer.append(samples, count);
        if (spectrum.process(samples, std::ptrdiff_t(count))) {
            const std::vector<float> current = spectrum.currentBands();
            bands.setBands(current.data(), current.size());
        }
        double sum = 0;
        for (std::size_t i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
        level.store(float(std::sqrt(sum / double(count))));
    };
    Blend blend(handler);
    std::vector<float> delivery(1600);
    for (std::size_t i = 0; i < delivery.size(); ++i) delivery[i] = 0.2f * float(std::sin(double(i) * 0.1));
    int n = 0;
    for (auto _ : state) {
        blend.ring().write(delivery.data(), delivery.size());
        blend.mix(delivery.data(), delivery.size());
        if (++n % 3000 == 0) queue.drain();  // the pump empties it
    }
    state.counters["deliveries_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CaptureCallback)->Unit(benchmark::kMicrosecond);

// A capture whose deliveries the benchmark pushes itself.
class PushedCapture final : public MeetingAudioCapture {
public:
    explicit PushedCapture(SampleHandler* slot) : slot_(slot) {}
    void start(SampleHandler handler) override { *slot_ = std::move(handler); }
    void stop() override { *slot_ = nullptr; }

private:
    SampleHandler* slot_;
};

template <typename T>
T awaitTask(QCoro::Task<T> task) {
    std::optional<T> value;
    auto run = [&]() -> QCoro::Task<> { value.emplace(co_await std::move(task)); };
    auto running = run();
    while (!value) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return std::move(*value);
}

void awaitTask(QCoro::Task<> task) {
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
    };
    auto running = run();
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void spinFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A recording whose last `tail` seconds are still waiting for the recogniser when it is stopped (a
// longer meeting's earlier windows were decoded while it ran); the time from stop until its note is
// saved, with the transcript when the last window came in within 2.5 s.
void BM_StopToTranscript(benchmark::State& state) {
    const double tail = double(state.range(0));
    const QString release = qEnvironmentVariableIsEmpty("CORVELLA_MEETINGS_BENCH_MODELS")
                                ? QStringLiteral(CORVELLA_TEST_MODELS "/parakeet-ultra-coreml")
                                : qEnvironmentVariable("CORVELLA_MEETINGS_BENCH_MODELS");
    tessaline::Preferences prefs(scratch().filePath(QStringLiteral("prefs.ini")));
    prefs.setValue(meetings::MeetingRecorder::systemAudioConsentKey(), true);
    AsrGate gate;
    enginetest::InstalledRouter models(release, prefs, gate);
    if (!models.installed()) {
        state.SkipWithError("the networks could not be installed");
        return;
    }
    NotesLibrary library(NoteStore{scratch().filePath(QStringLiteral("library/Notes")), false}, NotesLocation::local,
                         NotesLibrary::Environment{&tessaline::Clock::system(), &prefs, {}});
    MeetingEnvironment env{
        &library, platform::media::MediaSystem::live(), models.router(), &tessaline::Clock::system(), &prefs, &gate};
    SampleHandler deliver;
    meetings::MeetingRecorder recorder(meetings::MeetingRecorder::Dependencies{
        env, [&deliver](MeetingAudioCapture::Options) { return std::make_unique<PushedCapture>(&deliver); }, nullptr});
    // Speech-like sound: a tone that moves between the bands every 300 ms.
    std::vector<float> audio(std::size_t(tail * 16000));
    for (std::size_t i = 0; i < audio.size(); ++i)
        audio[i] = 0.3f * float(std::sin(double(i) * (0.08 + 0.05 * double((i / 4800) % 7))));

    bool warm = false;
    int inTime = 0, runs = 0;
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        awaitTask(recorder.start({}));
        for (std::size_t at = 0; at < audio.size(); at += 1600)
            deliver(audio.data() + at, std::min<std::size_t>(1600, audio.size() - at));
        spinFor(700);  // the pump hands the samples on
        if (!warm) {
            // The first stop loads the networks; it is not what a user waits for.
            awaitTask(recorder.stop());
            while (!recorder.puttingAway().isEmpty() || !recorder.awaitingTranscript().isEmpty())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            warm = true;
            awaitTask(recorder.start({}));
            for (std::size_t at = 0; at < audio.size(); at += 1600)
                deliver(audio.data() + at, std::min<std::size_t>(1600, audio.size() - at));
            spinFor(700);
        }
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const std::optional<Note> note = awaitTask(recorder.stop());
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.PauseTiming();
        worst = std::max(worst, seconds);
        ++runs;
        if (note && !recorder.awaitingTranscript().contains(note->id)) ++inTime;
        while (!recorder.puttingAway().isEmpty() || !recorder.awaitingTranscript().isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.ResumeTiming();
    }
    state.counters["worst_s"] = worst;
    state.counters["in_time_of_runs"] = runs > 0 ? double(inTime) / runs : 0;
}
BENCHMARK(BM_StopToTranscript)->Arg(5)->Arg(15)->Arg(29)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The networks, notes and settings of the latency runs live in a private folder, never in the home.
    const QByteArray home = scratch().path().toUtf8();
    qputenv("XDG_DATA_HOME", home + "/data");
    qputenv("XDG_CONFIG_HOME", home + "/config");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
