// Meeting recording costs: the AAC put-away of one hour of 16 kHz audio, decoding and resampling
// 44.1 kHz stereo (ten minutes, reported per hour), one checkpoint write early and late in a
// two-hour meeting, the capture callback's work per 100 ms delivery, and the stop-to-transcript
// latency of the recorder against the 2.5 s its stop waits for the last window, after a meeting
// played at real time (CORVELLA_MEETINGS_BENCH_SPEED sets another pace).
//
// Latency networks: the release folder in CORVELLA_MEETINGS_BENCH_MODELS (the random-weight real-size
// ones: `/usr/bin/python3 scripts/make_models.py --large 600m`, then
// ~/.cache/corvella-models/large-600m/parakeet-ultra-coreml), else the tiny test networks.
#include "Corvella/capture/MeetingAudioWriter.h"
#include "Corvella/capture/ThreadSafeAudioStores.h"
#include "Corvella/engines/WindowedTranscriber.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/meetings/MeetingAudioCapture.h"
#include "Corvella/meetings/MeetingCheckpointer.h"
#include "Corvella/meetings/MeetingRecorder.h"
#include "Corvella/meetings/PendingTranscriptionsModel.h"
#include "Corvella/meetings/TranscriptionQueue.h"
#include "Corvella/meetings/RecordingBounds.h"
#include "TessalineDictation/Capture/AudioSpectrumComputation.h"
#include "TessalineUtils/Preferences.h"
#include "bench/ProcessStatus.h"
#include "bench/SpeechLikeSound.h"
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
#include <QTimer>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>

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

// Waits in the event loop. A main thread polling without sleeping takes a core from the
// recogniser's workers, and every parallel step of theirs then waits out its time slice: that made
// a 15 s window take 30 s instead of 2.
void waitUntil(const std::function<bool()>& done) {
    if (done()) return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(5);
    loop.exec();
}

template <typename T>
T awaitTask(QCoro::Task<T> task) {
    std::optional<T> value;
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<> {
        value.emplace(co_await std::move(task));
        loop.quit();
    };
    auto running = run();
    if (!value) loop.exec();
    return std::move(*value);
}

void awaitTask(QCoro::Task<> task) {
    bool done = false;
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    auto running = run();
    if (!done) loop.exec();
}

// Hands `audio` to the capture's handler in 100 ms deliveries as they fall due at `speed` times
// real time.
void play(const SampleHandler& deliver, const std::vector<float>& audio, double speed) {
    constexpr std::size_t delivery = 1600;
    QElapsedTimer clock;
    clock.start();
    std::size_t at = 0;
    waitUntil([&] {
        const auto due = std::min(audio.size(), std::size_t(double(clock.nsecsElapsed()) / 1e9 * speed * 16000));
        while (at < audio.size() && (at + delivery <= due || due == audio.size())) {
            const std::size_t count = std::min(delivery, audio.size() - at);
            deliver(audio.data() + at, count);
            at += count;
        }
        return at >= audio.size();
    });
}

// Counts the recogniser's decodes and the re-encodes of a decode that came back empty, from their
// log lines (some come from the recogniser's thread); every line is still printed.
std::atomic<int> decodes{0};
std::atomic<int> emptyRetries{0};
QtMessageHandler printLine = nullptr;

void countingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(u"decode ")) ++decodes;
    if (message.startsWith(u"empty decode retried")) ++emptyRetries;
    if (printLine)
        printLine(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
}

// A meeting of one full live window and then `tail` seconds. The window's only silent 100 ms frame
// ends its search range early, so the live transcriber cuts it there (its quietest frame, in its
// middle) while the meeting goes on, and exactly `tail` seconds are pending when it stops.
struct Meeting {
    std::vector<float> audio;
    int64_t cut = 0;
};

Meeting meetingWithTail(double tail) {
    const int64_t silentFrame = WindowedTranscriber::windowSamples - 2 * WindowedTranscriber::cutFrameSamples;
    static_assert((WindowedTranscriber::windowSamples - 2 * WindowedTranscriber::cutFrameSamples -
                   WindowedTranscriber::searchFromSample) %
                      WindowedTranscriber::cutFrameSamples ==
                  0);
    Meeting meeting;
    meeting.cut = silentFrame + WindowedTranscriber::cutFrameSamples / 2;
    meeting.audio.assign(std::size_t(meeting.cut + int64_t(tail * 16000)), 0.0f);
    bench::fillSpeechLike(meeting.audio, 0, std::size_t(silentFrame));
    bench::fillSpeechLike(meeting.audio, std::size_t(silentFrame + WindowedTranscriber::cutFrameSamples),
                          meeting.audio.size());
    return meeting;
}

// Stop to transcript after a meeting played at CORVELLA_MEETINGS_BENCH_SPEED times real time (1
// unless set): one live window of about 30 s, cut and decoded while the meeting goes on, then
// `tail` seconds that the stop hands to the recogniser as the last window. The time measured is
// the stop until its note is saved; the note has its transcript when the last window (and a live
// window still decoding at the stop) came in within the 2.5 s the stop waits. When it did not, the
// time until the late transcript landed is printed beside it.
void BM_StopToTranscript(benchmark::State& state) {
    const double tail = double(state.range(0));
    const double speed = qEnvironmentVariableIsEmpty("CORVELLA_MEETINGS_BENCH_SPEED")
                             ? 1.0
                             : qEnvironmentVariable("CORVELLA_MEETINGS_BENCH_SPEED").toDouble();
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
    const auto settled = [&] { return recorder.puttingAway().isEmpty() && recorder.awaitingTranscript().isEmpty(); };

    {
        // The first recording loads the networks; no user waits for that at a stop.
        std::vector<float> first(5 * 16000);
        bench::fillSpeechLike(first, 0, first.size());
        awaitTask(recorder.start({}));
        play(deliver, first, 8);
        awaitTask(recorder.stop());
        waitUntil(settled);
    }
    const Meeting meeting = meetingWithTail(tail);
    std::printf("stop to transcript, %.0f s tail: %.2f s recorded at %.1fx real time, live window cut at %.2f s\n",
                tail, double(meeting.audio.size()) / 16000, speed, double(meeting.cut) / 16000);
    int inTime = 0, runs = 0, busyAtStop = 0;
    double worst = 0, worstTranscript = 0;
    for (auto _ : state) {
        state.PauseTiming();
        awaitTask(recorder.start({}));
        play(deliver, meeting.audio, speed);
        state.ResumeTiming();
        const bool liveWindowBusy = gate.isBusy();
        const int decodesBefore = decodes, retriesBefore = emptyRetries;
        QElapsedTimer timer;
        timer.start();
        const std::optional<Note> note = awaitTask(recorder.stop());
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.PauseTiming();
        const bool withTranscript = note && !recorder.awaitingTranscript().contains(note->id);
        waitUntil([&] { return !note || !recorder.awaitingTranscript().contains(note->id); });
        const double transcriptSeconds = double(timer.nsecsElapsed()) / 1e9;
        waitUntil(settled);
        std::printf(
            "  run %d: note saved after %.2f s %s; transcript after %.2f s; live window %s at the stop; %d decodes "
            "and %d empty-decode re-encodes after the stop\n",
            runs + 1, seconds, withTranscript ? "with its transcript" : "without its transcript", transcriptSeconds,
            liveWindowBusy ? "still decoding" : "already decoded", decodes - decodesBefore,
            emptyRetries - retriesBefore);
        std::fflush(stdout);
        worst = std::max(worst, seconds);
        worstTranscript = std::max(worstTranscript, transcriptSeconds);
        ++runs;
        inTime += withTranscript ? 1 : 0;
        busyAtStop += liveWindowBusy ? 1 : 0;
        state.ResumeTiming();
    }
    state.counters["worst_s"] = worst;
    state.counters["worst_transcript_s"] = worstTranscript;
    state.counters["in_time_of_runs"] = runs > 0 ? double(inTime) / runs : 0;
    state.counters["window_busy_at_stop_of_runs"] = runs > 0 ? double(busyAtStop) / runs : 0;
}
BENCHMARK(BM_StopToTranscript)->Arg(5)->Arg(15)->Arg(29)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Many files dropped at once (`n` links to one 2 s file), with the pending-files list over the queue:
// the time the drop holds the main thread, the longest the main thread is held while the lengths are
// read, the time until every length is known, the memory added, and the same for loading the saved
// queue at the next launch. No recogniser is installed, so the files fail quickly one by one.
void BM_ManyFilesQueued(benchmark::State& state) {
    const int n = int(state.range(0));
    const QString folder = scratch().filePath(u"many-%1"_qs.arg(n));
    QDir().mkpath(folder);
    const QString source = folder + u"/source.wav"_qs;
    writeTone(source, 2, 16000, 1);
    QStringList paths;
    for (int i = 0; i < n; ++i) {
        paths << folder + u"/talk-%1.wav"_qs.arg(i);
        QFile::link(source, paths.last());
    }
    tessaline::Preferences prefs(scratch().filePath(u"queue-prefs.ini"_qs));
    AsrGate gate;
    NotesLibrary library(NoteStore{scratch().filePath(QStringLiteral("queue-library/Notes")), false},
                         NotesLocation::local, NotesLibrary::Environment{&tessaline::Clock::system(), &prefs, {}});
    // A router with no engine: each job fails at once, so the run does not hide the queue's own costs.
    MeetingEnvironment env{&library, platform::media::MediaSystem::live(),
                           std::make_shared<EngineRouter>(std::vector<EnginePtr>{}), &tessaline::Clock::system(),
                           &prefs, &gate};
    const QString queueFile = folder + u"/file-queue.json"_qs;
    for (auto _ : state) {
        QFile::remove(queueFile);
        // The longest the event loop went without turning, sampled by a 5 ms timer.
        QElapsedTimer sinceTick;
        double longestStall = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestStall = std::max(longestStall, double(sinceTick.nsecsElapsed()) / 1e9);
            sinceTick.restart();
        });
        const double before = bench::statusMB("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        double dropSeconds = 0, allKnown = 0;
        {
            meetings::TranscriptionQueue queue(env, QueueStore(queueFile));
            PendingTranscriptionsModel model(&queue);
            queue.enqueuePaths(paths);
            dropSeconds = double(timer.nsecsElapsed()) / 1e9;
            sinceTick.start();
            ticker.start(5);
            waitUntil([&] {
                return std::all_of(queue.jobs().begin(), queue.jobs().end(), [](const auto& j) { return j.duration; }) ||
                       timer.elapsed() > 600000;
            });
            allKnown = double(timer.nsecsElapsed()) / 1e9;
            ticker.stop();
            std::printf("%d files dropped: the drop held the main thread %.2f s; every length known after %.1f s; "
                        "longest main-thread stall meanwhile %.2f s; %.0f MB added\n",
                        n, dropSeconds, allKnown, longestStall, bench::statusMB("VmRSS:") - before);
            std::fflush(stdout);
            state.counters["drop_s"] = dropSeconds;
            state.counters["stall_s"] = longestStall;
            state.counters["added_MB"] = bench::statusMB("VmRSS:") - before;
        }
        // The next launch: the saved queue is read back.
        const double beforeLaunch = bench::statusMB("VmRSS:");
        timer.restart();
        {
            meetings::TranscriptionQueue queue(env, QueueStore(queueFile));
            PendingTranscriptionsModel model(&queue);
            std::printf("  the saved queue of %lld files read back in %.2f s, %.0f MB added\n",
                        (long long)queue.jobs().size(), double(timer.nsecsElapsed()) / 1e9, bench::statusMB("VmRSS:") - beforeLaunch);
            std::fflush(stdout);
        }
    }
}
BENCHMARK(BM_ManyFilesQueued)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    // The networks, notes and settings of the latency runs live in a private folder, never in the home.
    const QByteArray home = scratch().path().toUtf8();
    qputenv("XDG_DATA_HOME", home + "/data");
    qputenv("XDG_CONFIG_HOME", home + "/config");
    QCoreApplication app(argc, argv);
    printLine = qInstallMessageHandler(countingHandler);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
