// Recording, recovery and the file queue end to end: a PulseAudio server of the test's own, the tiny
// test networks, the FFmpeg media layer, and the application run again as a child process where a
// test needs one to be killed, to quit or to see a small disk.
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/meetings/AudioFileDecoder.h"
#include "Corvella/meetings/AudioJoin.h"
#include "Corvella/meetings/MeetingCheckpointer.h"
#include "Corvella/meetings/MeetingRecorder.h"
#include "Corvella/meetings/TranscriptionQueue.h"
#include "Corvella/shell/WorkingFileLock.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/Preferences.h"
#include "platform/audio/AudioSystem.h"
#include "platform/media/MediaSystem.h"
#include "tests/Corvella/capture/e2e/PrivatePulse.h"
#include "tests/Corvella/engines/InstalledModels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStorageInfo>

#include <cmath>
#include <csignal>
#include <cstdio>

using namespace corvella;
using namespace std::chrono_literals;
using Phase = corvella::MeetingRecorder::Phase;

namespace {

const QString kModels = QStringLiteral(CORVELLA_ML_TEST_MODELS);

bool isChild(const char* role) {
    return qEnvironmentVariable("CORVELLA_E2E_CHILD") == QLatin1String(role);
}

// Silence with a one-second tone per word (the tones the test networks hear as words).
std::vector<float> tones(double seconds, const std::vector<std::pair<QString, double>>& words, float amplitude) {
    QFile file(kModels + u"/tiny_tones.json"_qs);
    file.open(QIODevice::ReadOnly);
    const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
    std::vector<float> samples(std::size_t(seconds * 16000), 0.0f);
    for (const auto& [word, start] : words) {
        const double f = table.value(word).toDouble();
        const auto from = std::size_t(start * 16000);
        for (std::size_t i = 0; i < 16000 && from + i < samples.size(); ++i)
            samples[from + i] = amplitude * float(std::sin(2 * M_PI * f * double(i) / 16000.0));
    }
    return samples;
}

// `samples` in the format sox picks from the name's extension.
QString withSox(const std::vector<float>& samples, const QString& path) {
    const QString raw = path + u".raw"_qs;
    QFile file(raw);
    file.open(QIODevice::WriteOnly);
    for (float s : samples) {
        const auto value = qint16(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767));
        file.write(reinterpret_cast<const char*>(&value), sizeof value);
    }
    file.close();
    QProcess::execute(u"sox"_qs, {u"-t"_qs, u"raw"_qs, u"-r"_qs, u"16000"_qs, u"-e"_qs, u"signed-integer"_qs, u"-b"_qs,
                                  u"16"_qs, u"-c"_qs, u"1"_qs, raw, path});
    QFile::remove(raw);
    return path;
}

// `samples` as AAC through the FFmpeg libraries (an MPEG-4 audio or movie file by extension).
QString withFFmpeg(const std::vector<float>& samples, const QString& path) {
    auto encoder = platform::media::MediaSystem::live()->createAac(path, 16000, 32000);
    encoder->write(samples.data(), samples.size());
    encoder->finish();
    return path;
}

std::size_t decodedSamples(const QString& path) {
    std::size_t count = 0;
    AudioFileDecoder::ChunkHandler counting = [&count](std::vector<float> samples, double) -> QCoro::Task<bool> {
        count += samples.size();
        co_return true;
    };
    testsupport::await(AudioFileDecoder::decode(*platform::media::MediaSystem::live(), path, counting));
    return count;
}

// What the application holds for meetings, over the folders of this process's home: a fresh one is
// a new launch. The recorder's clock may be a manual one, to move its watches on at once.
struct App {
    explicit App(tessaline::Clock* clock = &tessaline::Clock::system()) : clock(clock) {
        EXPECT_TRUE(models.installed());
        prefs.setValue(meetings::MeetingRecorder::systemAudioConsentKey(), true);
    }
    ~App() { testsupport::await(library.drain()); }
    QString queueFile() const { return QDir::homePath() + u"/file-queue.json"_qs; }

    tessaline::Clock* clock;
    tessaline::Preferences prefs{QDir::homePath() + u"/prefs.ini"_qs};
    AsrGate gate;
    enginetest::InstalledRouter models{kModels + u"/parakeet-ultra-coreml"_qs, prefs, gate};
    MediaAudioJoin join{platform::media::MediaSystem::live()};
    meetings::MeetingCheckpointReader checkpoints;
    NotesLibrary library{NoteStore{QDir::homePath() + u"/library/Notes"_qs, false}, NotesLocation::local,
                         NotesLibrary::Environment{&tessaline::Clock::system(), &prefs,
                                                   LibraryServices{.audioJoin = &join, .checkpointer = &checkpoints}}};
    MeetingEnvironment env{&library, platform::media::MediaSystem::live(), models.router(), clock, &prefs, &gate};
    meetings::MeetingRecorder recorder{meetings::MeetingRecorder::Dependencies{
        env,
        [audio = platform::audio::AudioSystem::live()](MeetingAudioCapture::Options options) {
            return std::make_unique<MeetingAudioCapture>(audio, options);
        },
        nullptr}};
};

QStringList workingFiles() {
    return QDir(NoteStore::recordingsInProgressFolder()).entryList(QDir::Files);
}

// The other side of the call plays into "speakers", whose monitor is the computer's audio; what is
// played into "mic" is the microphone.
const QStringList kDevices{u"module-null-sink sink_name=speakers"_qs, u"module-null-sink sink_name=mic"_qs};

void useDevices(PrivatePulse& pulse) {
    pulse.pactl({u"set-default-sink"_qs, u"speakers"_qs});
    pulse.pactl({u"set-default-source"_qs, u"mic.monitor"_qs});
}

struct Player {
    QProcess process;
    Player(PrivatePulse& pulse, const QString& device, const QString& file) {
        process.setProcessEnvironment(pulse.environment());
        process.start(u"paplay"_qs, {u"-d"_qs, device, file});
        process.waitForStarted();
    }
    ~Player() {
        process.kill();  // our own child, by its handle
        process.waitForFinished(3000);
    }
};

// This test program again, running one child test; it inherits this test's folders and sound server.
struct Child {
    QProcess process;
    explicit Child(const char* role, const QString& test, const QStringList& prefix = {}) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(u"CORVELLA_E2E_CHILD"_qs, QString::fromLatin1(role));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList own{QCoreApplication::applicationFilePath(),
                              u"--gtest_filter=MeetingRecordingE2E."_qs + test};
        if (prefix.isEmpty())
            process.start(own.first(), own.mid(1));
        else
            process.start(prefix.first(), prefix.mid(1) + own);
        process.waitForStarted();
    }
    ~Child() {
        if (process.state() != QProcess::NotRunning) process.kill();  // our own child, by its handle
        process.waitForFinished(5000);
    }
    QByteArray output;
    // Waits for a line the child prints; false when it ended first.
    bool waitFor(const QByteArray& marker, std::chrono::milliseconds timeout = 60s) {
        return testsupport::spinUntil(
                   [&] {
                       output += process.readAll();
                       return output.contains(marker) || process.state() == QProcess::NotRunning;
                   },
                   timeout) &&
               output.contains(marker);
    }
    // waitForFinished answers false for a child that already ended, which `waitFor`'s event loop may have seen.
    bool waitForExit(int milliseconds) {
        return process.state() == QProcess::NotRunning || process.waitForFinished(milliseconds);
    }
};

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace

class MeetingRecordingE2E : public ::testing::Test {
protected:
    // Children keep the folders their parent made.
    std::optional<testsupport::IsolatedHome> home;
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("CORVELLA_E2E_CHILD")) home.emplace();
        // The recogniser's threads wait without spinning, so a busy machine does not slow it tenfold.
        if (qEnvironmentVariableIsEmpty("OMP_WAIT_POLICY")) qputenv("OMP_WAIT_POLICY", "PASSIVE");
    }
    QString path(const QString& name) const { return QDir::homePath() + u'/' + name; }
};

TEST_F(MeetingRecordingE2E, ARecordingBecomesANoteWithItsTranscriptAndAudio) {
    if (!home) GTEST_SKIP();
    PrivatePulse pulse(kDevices);
    ASSERT_TRUE(pulse.ready());
    useDevices(pulse);
    const QString microphone = withSox(tones(10, {{u"bravo"_qs, 4}, {u"charlie"_qs, 6.5}}, 0.6f), path(u"mic.wav"_qs));
    const QString otherSide = path(u"other-side.wav"_qs);
    QProcess::execute(u"espeak-ng"_qs, {u"-v"_qs, u"en"_qs, u"-w"_qs, otherSide, u"Shall we begin?"_qs});

    App app;
    testsupport::await(app.recorder.start({}));
    ASSERT_EQ(app.recorder.phase(), Phase::recording) << app.recorder.lastError().value_or(QString()).toStdString();
    Player speakers(pulse, u"speakers"_qs, otherSide);
    Player mic(pulse, u"mic"_qs, microphone);
    ASSERT_TRUE(testsupport::spinUntil([&] { return app.recorder.elapsed() >= 10; }, 40s));
    const std::optional<Note> stopped = testsupport::await(app.recorder.stop());
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(testsupport::spinUntil([&] { return app.recorder.puttingAway().isEmpty(); }));

    const Note note = *app.library.lookupNote(stopped->id);
    EXPECT_TRUE(note.transcriptText().contains(u"bravo"_qs)) << note.transcriptText().toStdString();
    EXPECT_TRUE(note.transcriptText().contains(u"charlie"_qs)) << note.transcriptText().toStdString();
    ASSERT_EQ(note.audioFileName, u"audio.m4a"_qs);
    const QString audio = *app.library.recordingURL(note);
    const auto source = platform::media::MediaSystem::live()->openAudio(audio);
    EXPECT_EQ(source->sourceSampleRate(), 16000);
    EXPECT_EQ(source->sourceChannels(), 1);
    EXPECT_NEAR(double(decodedSamples(audio)) / 16000, *note.duration, 0.2);
    EXPECT_NEAR(*note.duration, 10, 1.5);
    EXPECT_TRUE(workingFiles().isEmpty());
}

// What the other side of a call plays reaches the recording only once the user has allowed it; until
// then the recorder says it records the microphone only.
TEST_F(MeetingRecordingE2E, TheComputersAudioIsRecordedOnceAllowed) {
    if (!home) GTEST_SKIP();
    PrivatePulse pulse(kDevices);
    ASSERT_TRUE(pulse.ready());
    useDevices(pulse);
    const QString played = withSox(tones(8, {{u"bravo"_qs, 2}, {u"charlie"_qs, 4.5}}, 0.6f), path(u"played.wav"_qs));
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        App app;
        app.prefs.setValue(meetings::MeetingRecorder::systemAudioConsentKey(), allowed);
        testsupport::await(app.recorder.start({}));
        ASSERT_EQ(app.recorder.phase(), Phase::recording) << app.recorder.lastError().value_or(QString()).toStdString();
        EXPECT_EQ(app.recorder.capture()->options().includesSystemAudio, allowed);
        EXPECT_TRUE(app.recorder.capture()->options().includesMicrophone);
        if (allowed)
            EXPECT_EQ(app.recorder.message(), std::nullopt);
        else
            EXPECT_EQ(app.recorder.message(),
                      u"Recording your microphone only. To include your computer's audio, "
                      "allow it in Recording settings."_qs);
        {
            Player speakers(pulse, u"speakers"_qs, played);
            ASSERT_TRUE(testsupport::spinUntil([&] { return app.recorder.elapsed() >= 8; }, 40s));
        }
        const std::optional<Note> stopped = testsupport::await(app.recorder.stop());
        ASSERT_TRUE(stopped);
        ASSERT_TRUE(testsupport::spinUntil([&] { return app.recorder.puttingAway().isEmpty(); }));
        const Note note = *app.library.lookupNote(stopped->id);
        EXPECT_EQ(note.transcriptText().contains(u"bravo"_qs), allowed) << note.transcriptText().toStdString();
        EXPECT_EQ(note.transcriptText().contains(u"charlie"_qs), allowed) << note.transcriptText().toStdString();
        ASSERT_EQ(note.audioFileName, u"audio.m4a"_qs);
        // The kept audio holds the tones (or only the silent microphone).
        float peak = 0;
        AudioFileDecoder::ChunkHandler loudest = [&peak](std::vector<float> samples, double) -> QCoro::Task<bool> {
            for (float v : samples) peak = std::max(peak, std::fabs(v));
            co_return true;
        };
        testsupport::await(
            AudioFileDecoder::decode(*platform::media::MediaSystem::live(), *app.library.recordingURL(note), loudest));
        if (allowed)
            EXPECT_GT(peak, 0.2f);
        else
            EXPECT_LT(peak, 0.02f);
    }
}

// Run by the test below as a child: records until it is killed.
TEST_F(MeetingRecordingE2E, ChildRecordsUntilKilled) {
    if (!isChild("record")) GTEST_SKIP() << "only as the child of AKilledRecordingIsFinishedAtTheNextLaunch";
    App app;
    testsupport::await(app.recorder.start({}));
    ASSERT_EQ(app.recorder.phase(), Phase::recording);
    testsupport::await(app.library.drain());
    say("RECORDING");
    testsupport::spinUntil([] { return false; }, 120s);
}

TEST_F(MeetingRecordingE2E, AKilledRecordingIsFinishedAtTheNextLaunch) {
    if (!home) GTEST_SKIP();
    PrivatePulse pulse(kDevices);
    ASSERT_TRUE(pulse.ready());
    useDevices(pulse);
    const QString microphone =
        withSox(tones(20, {{u"delta"_qs, 3}, {u"echo"_qs, 6}, {u"golf"_qs, 10}}, 0.6f), path(u"mic.wav"_qs));

    Child recording("record", u"ChildRecordsUntilKilled"_qs);
    ASSERT_TRUE(recording.waitFor("RECORDING")) << recording.output.toStdString();
    Player mic(pulse, u"mic"_qs, microphone);
    ASSERT_TRUE(testsupport::spinUntil([] { return workingFiles().size() == 2; }, 10s));  // audio and checkpoint
    const QString working = NoteStore::recordingsInProgressFolder() + u'/' + workingFiles().filter(u".caf"_qs).value(0);
    ASSERT_TRUE(testsupport::spinUntil([&] { return QFileInfo(working).size() > 4096 + 15 * 32000; }, 40s));
    ::kill(pid_t(recording.process.processId()), SIGKILL);
    recording.process.waitForFinished();
    const QUuid id = QUuid::fromString(QFileInfo(working).completeBaseName());
    ASSERT_FALSE(id.isNull());
    ASSERT_TRUE(QFile::exists(meetings::MeetingCheckpointer::checkpointURL(working)));

    {
        // Another process still holds the recording: the launch leaves it alone.
        qputenv("CORVELLA_E2E_FILE", working.toUtf8());
        Child holder("lock", u"ChildHoldsTheLock"_qs);
        qunsetenv("CORVELLA_E2E_FILE");
        ASSERT_TRUE(holder.waitFor("LOCKED")) << holder.output.toStdString();
        App app;
        testsupport::await(app.recorder.finishLeftovers());
        const Note untouched = *app.library.lookupNote(id);
        EXPECT_TRUE(untouched.transcript.isEmpty());
        EXPECT_EQ(untouched.audioFileName, std::nullopt);
        EXPECT_TRUE(QFile::exists(working));
    }

    App app;
    testsupport::await(app.recorder.finishLeftovers());
    const Note note = *app.library.lookupNote(id);
    for (const QString& word : {u"delta"_qs, u"echo"_qs, u"golf"_qs})
        EXPECT_TRUE(note.transcriptText().contains(word)) << note.transcriptText().toStdString();
    ASSERT_EQ(note.audioFileName, u"audio.m4a"_qs);
    EXPECT_GE(double(decodedSamples(*app.library.recordingURL(note))) / 16000, 15);
    EXPECT_GE(note.duration.value_or(0), 15);
    EXPECT_TRUE(workingFiles().isEmpty());
}

// Run by the test above as a child: holds a recording's lock, as a running recorder does, until killed.
TEST_F(MeetingRecordingE2E, ChildHoldsTheLock) {
    if (!isChild("lock")) GTEST_SKIP() << "only as the child of AKilledRecordingIsFinishedAtTheNextLaunch";
    const std::unique_ptr<WorkingFileLock> lock = WorkingFileLock::make(qEnvironmentVariable("CORVELLA_E2E_FILE"));
    ASSERT_TRUE(lock);
    say("LOCKED");
    testsupport::spinUntil([] { return false; }, 120s);
}

TEST_F(MeetingRecordingE2E, DroppedFilesBecomeNotes) {
    if (!home) GTEST_SKIP();
    const std::vector<float> words = tones(6, {{u"bravo"_qs, 1}, {u"kilo"_qs, 3}}, 0.3f);
    QDir().mkpath(path(u"dropped"_qs));
    const QStringList audioFiles{
        withSox(words, path(u"dropped/sox.wav"_qs)),
        withSox(words, path(u"dropped/sox.flac"_qs)),
        withSox(words, path(u"dropped/sox.aiff"_qs)),
        withFFmpeg(words, path(u"dropped/ffmpeg.m4a"_qs)),
    };
    const QString movie = withFFmpeg(words, path(u"dropped/ffmpeg.mp4"_qs));
    const QString spoken = path(u"dropped/espeak.wav"_qs);
    QProcess::execute(u"espeak-ng"_qs, {u"-v"_qs, u"en"_qs, u"-w"_qs, spoken, u"Budget review on Friday."_qs});
    QFile broken(path(u"dropped/broken.wav"_qs));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a sound file at all");
    broken.close();

    App app;
    meetings::TranscriptionQueue queue(app.env, QueueStore(app.queueFile()));
    queue.enqueuePaths(audioFiles + QStringList{movie, spoken, broken.fileName()});
    ASSERT_TRUE(testsupport::spinUntil([&] { return !queue.isRunning(); }, 60s));

    // Finished files leave the list; the unreadable one stays with its reason.
    ASSERT_EQ(queue.jobs().size(), 1);
    const auto* failed = std::get_if<TranscriptionJob::Failed>(&queue.jobs()[0].status);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->reason.startsWith(u"Could not read broken.wav: "_qs)) << failed->reason.toStdString();

    const QList<Note> notes = app.library.notes();
    ASSERT_EQ(notes.size(), 6);
    int heard = 0, kept = 0;
    for (const Note& note : notes) {
        EXPECT_EQ(note.kind, NoteKind::meeting);
        EXPECT_FALSE(note.transcript.isEmpty());
        const bool tonesHeard =
            note.transcriptText().contains(u"bravo"_qs) && note.transcriptText().contains(u"kilo"_qs);
        heard += tonesHeard;
        if (const std::optional<QString> audio = app.library.recordingURL(note)) {
            ++kept;
            if (tonesHeard) {
                EXPECT_NEAR(double(decodedSamples(*audio)) / 16000, 6, 0.1) << audio->toStdString();
            }
        }
    }
    EXPECT_EQ(heard, 5);
    // Sound files are kept with their notes; the movie gives its text only.
    EXPECT_EQ(kept, 5);
}

// Run by the test below as a child: quits while a file is being transcribed.
TEST_F(MeetingRecordingE2E, ChildQuitsMidFile) {
    if (!isChild("queue")) GTEST_SKIP() << "only as the child of AFileCutOffByAQuitSaysSoAfterTheRelaunch";
    App app;
    meetings::TranscriptionQueue queue(app.env, QueueStore(app.queueFile()));
    queue.enqueuePaths({qEnvironmentVariable("CORVELLA_E2E_FILE")});
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return std::holds_alternative<TranscriptionJob::Transcribing>(queue.jobs().value(0).status); }));
    say("TRANSCRIBING");
}

TEST_F(MeetingRecordingE2E, AFileCutOffByAQuitSaysSoAfterTheRelaunch) {
    if (!home) GTEST_SKIP();
    std::vector<float> long_(std::size_t(16000 * 600), 0.0f);
    const std::vector<float> words = tones(6, {{u"bravo"_qs, 1}}, 0.3f);
    for (std::size_t at = 0; at + words.size() <= long_.size(); at += 16000 * 20)
        std::copy(words.begin(), words.end(), long_.begin() + std::ptrdiff_t(at));
    const QString file = withSox(long_, path(u"long-talk.flac"_qs));
    qputenv("CORVELLA_E2E_FILE", file.toUtf8());
    Child quitting("queue", u"ChildQuitsMidFile"_qs);
    ASSERT_TRUE(quitting.waitFor("TRANSCRIBING")) << quitting.output.toStdString();
    ASSERT_TRUE(quitting.waitForExit(30000));
    EXPECT_EQ(quitting.process.exitCode(), 0) << quitting.output.toStdString();
    qunsetenv("CORVELLA_E2E_FILE");

    App app;
    meetings::TranscriptionQueue queue(app.env, QueueStore(app.queueFile()));
    ASSERT_EQ(queue.jobs().size(), 1);
    EXPECT_EQ(queue.jobs()[0].path, file);
    EXPECT_EQ(queue.jobs()[0].status,
              TranscriptionJob::Status(TranscriptionJob::Failed{u"Interrupted when Corvella last quit."_qs}));
    EXPECT_FALSE(queue.isRunning());
}

// Run by the test below as a child, with a small tmpfs as the application's support folder.
TEST_F(MeetingRecordingE2E, ChildRecordsOnASmallDisk) {
    if (!isChild("disk")) GTEST_SKIP() << "only as the child of AFullDiskStopsTheRecordingAndKeepsIt";
    // The recorder's watches run on a manual clock: the disk is full before their first look at it.
    tessaline::ManualClock clock;
    App app(&clock);
    testsupport::await(app.recorder.start({}));
    ASSERT_EQ(app.recorder.phase(), Phase::recording) << app.recorder.lastError().value_or(QString()).toStdString();
    ASSERT_TRUE(testsupport::spinUntil([&] { return app.recorder.isListening(); }, 20s));
    // Leave 40 MB: less than a recording needs to go on.
    const QString support = tessaline::Paths::dataFolder();
    QFile filler(support + u"/filler"_qs);
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(1 << 20, 'x');
    while (QStorageInfo(support).bytesAvailable() > 40'000'000) ASSERT_EQ(filler.write(block), block.size());
    filler.close();
    clock.advance(1s);
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return app.recorder.phase() == Phase::idle && app.recorder.puttingAway().isEmpty(); }, 20s));
    const std::optional<QUuid> id = app.recorder.noteID();
    ASSERT_TRUE(id);
    std::printf("STOPPED %s %s\n", qPrintable(uuidText(*id)), qPrintable(app.recorder.lastError().value_or(QString())));
    std::fflush(stdout);
}

TEST_F(MeetingRecordingE2E, AFullDiskStopsTheRecordingAndKeepsIt) {
    if (!home) GTEST_SKIP();
    PrivatePulse pulse({u"module-null-sink sink_name=speakers"_qs,
                        u"module-sine-source source_name=microphone rate=16000 frequency=440"_qs});
    ASSERT_TRUE(pulse.ready());
    pulse.pactl({u"set-default-sink"_qs, u"speakers"_qs});
    pulse.pactl({u"set-default-source"_qs, u"microphone"_qs});
    const QString support = tessaline::Paths::dataFolder();
    // A mount of our own needs a mount namespace: as root a plain one, otherwise a user namespace.
    const QString namespaces = ::geteuid() == 0 ? u"-m"_qs : u"-Urm"_qs;
    Child onSmallDisk("disk", u"ChildRecordsOnASmallDisk"_qs,
                      {u"unshare"_qs, namespaces, u"sh"_qs, u"-c"_qs,
                       u"mount -t tmpfs -o size=210m,mode=0700 tmpfs \"$0\" || exit 77; exec \"$@\""_qs, support});
    ASSERT_TRUE(onSmallDisk.waitForExit(60000));
    onSmallDisk.output += onSmallDisk.process.readAll();
    if (onSmallDisk.process.exitCode() == 77 || onSmallDisk.output.contains("unshare: "))
        GTEST_SKIP() << "no mount namespace here: " << onSmallDisk.output.toStdString();
    ASSERT_EQ(onSmallDisk.process.exitCode(), 0) << onSmallDisk.output.toStdString();

    const qsizetype at = onSmallDisk.output.indexOf("STOPPED ");
    ASSERT_GE(at, 0) << onSmallDisk.output.toStdString();
    const QString line = QString::fromUtf8(onSmallDisk.output.mid(at + 8)).section(u'\n', 0, 0);
    EXPECT_EQ(line.section(u' ', 1),
              u"Your storage is full, so the recording stopped. Everything up to that point has been kept."_qs);
    // The support folder went with the child's mount; the note and its audio are in the library.
    App app;
    const std::optional<Note> note = app.library.lookupNote(QUuid::fromString(line.section(u' ', 0, 0)));
    ASSERT_TRUE(note) << onSmallDisk.output.toStdString();
    ASSERT_EQ(note->audioFileName, u"audio.m4a"_qs) << onSmallDisk.output.toStdString();
    EXPECT_GT(decodedSamples(*app.library.recordingURL(*note)), 0u);
    EXPECT_FALSE(QFile::exists(support + u"/filler"_qs));
}
