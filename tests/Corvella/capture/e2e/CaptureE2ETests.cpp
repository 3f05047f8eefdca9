#include "Corvella/capture/AudioDucker.h"
#include "Corvella/capture/VoiceRecorder.h"
#include "TessalineUtils/Preferences.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/CaptureClients.h"
#include "platform/audiofile/AudioFile.h"
#include "platform/hardware/Hardware.h"

#include "PrivatePulse.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SilentSocket.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <future>
#include <set>

using namespace corvella;
using namespace std::chrono_literals;

namespace {

std::vector<float> toFloat(const QByteArray& s16) {
    std::vector<float> out(std::size_t(s16.size() / 2));
    const auto* p = reinterpret_cast<const qint16*>(s16.constData());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = float(p[i]) / 32768.0f;
    return out;
}

std::size_t firstSound(const std::vector<float>& v) {
    for (std::size_t i = 0; i < v.size(); ++i)
        if (std::fabs(v[i]) > 0.003f) return i;
    return v.size();
}

// Writes the speech into the pipe source at about real time, from a thread of its own.
class Feeder {
public:
    Feeder(QString fifo, QByteArray data)
        : thread_([fifo, data] {
              QFile f(fifo);
              if (!f.open(QIODevice::WriteOnly)) return;
              for (qsizetype off = 0; off < data.size(); off += 3200) {  // 100 ms
                  f.write(data.mid(off, 3200));
                  f.flush();
                  QThread::msleep(90);
              }
          }) {}
    ~Feeder() { thread_.join(); }

private:
    std::thread thread_;
};

}  // namespace

TEST(CaptureE2E, RecorderDeliversSpeechAt16kHzAndTheSpoolMatches) {
    testsupport::IsolatedHome home;
    PrivatePulse pulse({"module-null-sink sink_name=speakers",
                        "module-pipe-source source_name=speech format=s16le rate=16000 channels=1 file=" +
                            QDir::tempPath() + "/corvella-e2e-" + QString::number(QCoreApplication::applicationPid())});
    ASSERT_TRUE(pulse.ready());
    const QString fifo = QDir::tempPath() + "/corvella-e2e-" + QString::number(QCoreApplication::applicationPid());
    pulse.pactl({"set-default-source", "speech"});
    const QByteArray speech = makeSpeech(home.path(), "Corvella hears every word");
    ASSERT_GT(speech.size(), 16000);

    auto system = platform::audio::AudioSystem::live();
    for (const auto& s : system->sources()) EXPECT_FALSE(s.name.endsWith(".monitor")) << "monitors are no microphones";

    VoiceRecorder recorder;
    recorder.spoolsToDisk = true;
    bool firstBuffer = false;
    testsupport::await(recorder.startRecording([&] { firstBuffer = true; }));
    ASSERT_TRUE(recorder.isRecording());
    { Feeder feed(fifo, speech); }
    const auto reference = toFloat(speech);
    const std::size_t b = firstSound(reference);
    // Until the whole utterance has arrived, wherever in the recording it starts.
    ASSERT_TRUE(testsupport::spinUntil(
        [&] {
            const auto now = recorder.sampleBuffer.snapshot();
            const std::size_t start = firstSound(now);
            return start < now.size() && now.size() - start >= reference.size() - b;
        },
        15s))
        << "recorded " << recorder.sampleCount() << " speech " << reference.size() - b << " first at "
        << firstSound(recorder.sampleBuffer.snapshot());
    EXPECT_TRUE(testsupport::spinUntil([&] { return firstBuffer; })) << "reported on the main thread";
    const auto samples = recorder.stopRecording(true);
    auto captures = recorder.takeFinishedSpools();
    ASSERT_EQ(captures.spoolers.size(), 1u);
    const auto spooled = testsupport::await(captures.readBack());

    const std::size_t a = firstSound(samples);
    ASSERT_LT(a, samples.size());
    ASSERT_GE(samples.size() - a, reference.size() - b);
    for (std::size_t i = 0; i < reference.size() - b; ++i)
        ASSERT_NEAR(samples[a + i], reference[b + i], 1e-6) << "16 kHz input passes through unchanged, sample " << i;
    ASSERT_EQ(spooled.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_NEAR(spooled[i], samples[i], 1.0 / 32768 + 1e-6) << i;
    EXPECT_EQ(testsupport::await(captures.writtenFrames()), std::int64_t(samples.size()));
    captures.discardSpools();
    recorder.engineSession().stop();
}

TEST(CaptureE2E, UnloadingThePinnedSourceFallsBackToTheNext) {
    testsupport::IsolatedHome home;
    PrivatePulse pulse({"module-null-sink sink_name=speakers", "module-sine-source source_name=first frequency=440",
                        "module-sine-source source_name=second frequency=880"});
    ASSERT_TRUE(pulse.ready());
    RankedInputDevice::save({{"first", "First"}, {"second", "Second"}});
    VoiceRecorder recorder;
    testsupport::await(recorder.startRecording());
    auto& session = recorder.engineSession();
    ASSERT_TRUE(session.activeCapture());
    EXPECT_EQ(session.activeCapture()->deviceUID(), "first");
    ASSERT_TRUE(testsupport::spinUntil([&] { return recorder.sampleCount() > 8000; }, 5s));

    const auto module = pulse.pactl({"list", "short", "modules"}).second.split('\n').filter("source_name=first");
    ASSERT_EQ(module.size(), 1);
    pulse.pactl({"unload-module", module[0].section('\t', 0, 0)});
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return session.activeCapture() && session.activeCapture()->deviceUID() == "second"; }, 10s));
    const auto before = recorder.sampleCount();
    ASSERT_TRUE(testsupport::spinUntil([&] { return recorder.sampleCount() > before + 8000; }, 5s));
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(recorder.engineRestarts(), 1);
    EXPECT_FALSE(recorder.isRestartingEngine());
    recorder.stopRecording(false);
    session.stop();
}

// A null sink as the default output, and duckers over the live audio system.
struct DuckingRig {
    testsupport::IsolatedHome home;
    PrivatePulse pulse{{"module-null-sink sink_name=speakers"}};
    std::shared_ptr<LiveAudioDeviceClient> client;
    std::shared_ptr<LiveMediaPlaybackControl> media;
    VoiceAudioDuckMode mode = VoiceAudioDuckMode::duck;

    DuckingRig() {
        pulse.pactl({"set-default-sink", "speakers"});
        client = std::make_shared<LiveAudioDeviceClient>(platform::audio::AudioSystem::live());
        media = std::make_shared<LiveMediaPlaybackControl>(client);
    }
    std::unique_ptr<AudioDucker> makeDucker() {
        return std::make_unique<AudioDucker>(
            client, [this] { return mode; }, media, nullptr, std::make_shared<VoiceMediaSuppression>(),
            std::make_shared<FileDuckRecordStore>());
    }
};

TEST(CaptureE2E, PlayingSinkIsDuckedAndRestored) {
    DuckingRig rig;
    ASSERT_TRUE(rig.pulse.ready());
    auto& pulse = rig.pulse;
    auto& mode = rig.mode;
    pulse.pactl({"set-sink-volume", "speakers", "60%"});
    auto ducker = rig.makeDucker();

    ducker->duck();
    EXPECT_EQ(pulse.sinkVolumePercent("speakers"), 60) << "nothing plays: nothing to duck";

    // A tone playing into the sink keeps it running.
    ASSERT_EQ(pulse.pactl({"load-module", "module-sine", "sink=speakers", "frequency=440"}).first, 0);
    ASSERT_TRUE(testsupport::spinUntil([&] { return rig.media->isOutputRunning(); }, 10s));
    ducker->duck();
    EXPECT_EQ(pulse.sinkVolumePercent("speakers"), 10);
    ducker->restore();
    EXPECT_EQ(pulse.sinkVolumePercent("speakers"), 60);

    mode = VoiceAudioDuckMode::mute;
    ducker->duck();
    EXPECT_EQ(pulse.sinkVolumePercent("speakers"), 0);
    // The run dies here; the next launch finds the saved volume and puts it back.
    rig.makeDucker()->restoreAfterCrash();
    EXPECT_EQ(pulse.sinkVolumePercent("speakers"), 60);
}

// Percent of every channel of a sink, in channel order.
QList<int> channelPercents(PrivatePulse& pulse, const QString& sink) {
    QList<int> out;
    const auto text = pulse.pactl({"get-sink-volume", sink}).second;
    auto it = QRegularExpression(QStringLiteral("/\\s*(\\d+)%")).globalMatch(text);
    while (it.hasNext()) out << it.next().captured(1).toInt();
    return out;
}

TEST(CaptureE2E, RestoreGivesBackAVolumeAboveFullAndTheChannelBalance) {
    DuckingRig rig;
    ASSERT_TRUE(rig.pulse.ready());
    auto& pulse = rig.pulse;
    auto& mode = rig.mode;
    auto ducker = rig.makeDucker();
    ASSERT_EQ(pulse.pactl({"load-module", "module-sine", "sink=speakers", "frequency=440"}).first, 0);
    ASSERT_TRUE(testsupport::spinUntil([&] { return rig.media->isOutputRunning(); }, 10s));

    // Boosted past full: the user's own level comes back, not full.
    pulse.pactl({"set-sink-volume", "speakers", "120%"});
    ducker->duck();
    EXPECT_EQ(channelPercents(pulse, "speakers"), (QList<int>{10, 10}));
    ducker->restore();
    EXPECT_EQ(channelPercents(pulse, "speakers"), (QList<int>{120, 120}));

    // Left louder than right: muting to silence and back keeps the balance.
    pulse.pactl({"set-sink-volume", "speakers", "80%", "40%"});
    mode = VoiceAudioDuckMode::mute;
    ducker->duck();
    EXPECT_EQ(channelPercents(pulse, "speakers"), (QList<int>{0, 0}));
    ducker->restore();
    EXPECT_EQ(channelPercents(pulse, "speakers"), (QList<int>{80, 40}));
}

// Run by the test below as a child process: dictates into a spool until it is killed.
TEST(CaptureE2E, ChildDictatesUntilKilled) {
    if (qEnvironmentVariableIsEmpty("CORVELLA_E2E_CHILD")) GTEST_SKIP() << "only as the child of KilledDictation";
    VoiceRecorder recorder;
    recorder.spoolsToDisk = true;
    testsupport::await(recorder.startRecording());
    testsupport::spinUntil(
        [&] {
            const auto spooler = recorder.currentSpooler();
            const QString url = spooler ? spooler->url() : QString();
            return !url.isEmpty() && QFileInfo(url).size() > 40000;
        },
        10s);
    std::printf("READY\n");
    std::fflush(stdout);
    testsupport::spinUntil([] { return false; }, 60s);
}

TEST(CaptureE2E, KilledDictationLeavesASpoolTheNextLaunchAdopts) {
    testsupport::IsolatedHome home;
    PrivatePulse pulse({"module-null-sink sink_name=speakers", "module-sine-source source_name=tone frequency=440"});
    ASSERT_TRUE(pulse.ready());
    pulse.pactl({"set-default-source", "tone"});

    QProcess child;
    auto env = pulse.environment();
    env.insert("CORVELLA_E2E_CHILD", "1");
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CaptureE2E.ChildDictatesUntilKilled"});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return child.readAllStandardOutput().contains("READY") || child.state() == QProcess::NotRunning; }, 20s));
    ASSERT_EQ(child.state(), QProcess::Running);
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();

    struct Library final : DictationAdoptionLibrary {
        QString folder;
        std::vector<Note> saved;
        Note createRecordingNote() override { return {QUuid::createUuid(), QDateTime::currentDateTimeUtc()}; }
        QString newWorkingRecordingURL(const QUuid& id) override {
            QDir().mkpath(folder);
            return folder + "/" + id.toString(QUuid::WithoutBraces).toUpper() + ".caf";
        }
        void saveNote(const Note& n) override { saved.push_back(n); }
        void deletePermanently(const QUuid&) override {}
    } library;
    library.folder = home.path() + "/data/Corvella/Recordings in progress";
    const auto notes = DictationSpool::adoptLeftovers(library);
    ASSERT_EQ(notes.size(), 1);
    const auto file = platform::audiofile::readAudioFile(library.folder + "/" +
                                                         notes[0].id.toString(QUuid::WithoutBraces).toUpper() + ".caf");
    EXPECT_EQ(file.sampleRate, 16000);
    EXPECT_GT(file.frames, 16000) << "the audio written before the kill is readable";
}

// A sound server that hangs (stopped after it answered, or a socket that never answers) holds no caller: each
// call gives up at once or soon, with what was last known, and the log says once that the server does not answer.
// Once it answers again, so do the calls.
TEST(CaptureE2E, AHangingSoundServerHoldsNoCaller) {
    using platform::audio::AudioSystem;
    using platform::audio::CaptureClientList;
    struct Call {
        const char* name;
        std::function<void(AudioSystem&, CaptureClientList&, AudioDucker&)> run;
    };
    const std::vector<Call> calls = {
        {"defaultSinkName", [](AudioSystem& a, auto&, auto&) { a.defaultSinkName(); }},
        {"defaultSourceName", [](AudioSystem& a, auto&, auto&) { a.defaultSourceName(); }},
        {"sources", [](AudioSystem& a, auto&, auto&) { a.sources(); }},
        {"sinks", [](AudioSystem& a, auto&, auto&) { a.sinks(); }},
        {"setSinkVolume", [](AudioSystem& a, auto&, auto&) { a.setSinkVolume("speakers", 0, 0.5f); }},
        {"setSinkMute", [](AudioSystem& a, auto&, auto&) { a.setSinkMute("speakers", true); }},
        {"openRecord",
         [](AudioSystem& a, auto&, auto&) {
             QString error;
             EXPECT_FALSE(a.openRecord(std::nullopt, {16000, 1}, {}, &error));
             EXPECT_EQ(error, "The sound system does not answer.");
         }},
        {"openPlayback",
         [](AudioSystem& a, auto&, auto&) {
             QString error;
             EXPECT_FALSE(a.openPlayback(std::nullopt, {48000, 2}, {}, &error));
             EXPECT_EQ(error, "The sound system does not answer.");
         }},
        {"subscribe", [](AudioSystem& a, auto&, auto&) { a.unsubscribe(a.subscribe([](auto) {})); }},
        {"captureClients", [](auto&, CaptureClientList& c, auto&) { c.captureClients(); }},
        {"watchCaptureClients",
         [](auto&, CaptureClientList& c, auto&) {
             if (auto token = c.watchCaptureClients([] {})) c.unwatchCaptureClients(*token);
         }},
        {"duck, as a dictation begins", [](auto&, auto&, AudioDucker& d) { d.duck(); }},
    };
    enum class Hang { stoppedAfterAnswering, silentSocket };
    for (const Hang hang : {Hang::stoppedAfterAnswering, Hang::silentSocket}) {
        const bool stopped = hang == Hang::stoppedAfterAnswering;
        SCOPED_TRACE(stopped ? "the server stopped after it answered" : "a socket that never answers");
        DuckingRig rig;
        ASSERT_TRUE(rig.pulse.ready());
        testsupport::SilentSocket silent(rig.pulse.path("silent").toUtf8());
        ASSERT_TRUE(silent.listening());
        // Calls still waiting when the server goes on (or the socket goes) end then; their threads join last.
        std::vector<std::future<void>> running;
        struct Thaw {
            std::function<void()> run;
            ~Thaw() { run(); }
        } thaw{[&] {
            ::kill(pid_t(rig.pulse.pid()), SIGCONT);
            silent.close();
        }};
        if (stopped) {
            ASSERT_EQ(rig.client->defaultOutputDeviceID().has_value(), true) << "the server answered once";
            ASSERT_EQ(::kill(pid_t(rig.pulse.pid()), SIGSTOP), 0);
        } else {
            qputenv("PULSE_SERVER", ("unix:" + rig.pulse.path("silent")).toUtf8());
            // The connection to the real server goes with its last user.
            rig.media.reset();
            rig.client.reset();
            rig.client = std::make_shared<LiveAudioDeviceClient>(AudioSystem::live());
            rig.media = std::make_shared<LiveMediaPlaybackControl>(rig.client);
        }
        auto audio = AudioSystem::live();
        auto clients = CaptureClientList::live();
        auto ducker = rig.makeDucker();
        testsupport::LogCapture log;
        for (const auto& call : calls) {
            SCOPED_TRACE(call.name);
            running.push_back(std::async(std::launch::async, [&] { call.run(*audio, *clients, *ducker); }));
            // Far above the bound: a call still waiting then waits for the server.
            ASSERT_EQ(running.back().wait_for(5s), std::future_status::ready) << "the call waits for the server";
        }
        EXPECT_FALSE(audio->answers());
        EXPECT_EQ(log.count("The sound system does not answer."), 1);
        if (stopped) {
            EXPECT_EQ(audio->defaultSinkName(), "speakers") << "the known answer stands";
            EXPECT_TRUE(platform::audio::findDevice(audio->sinks(), "speakers")) << "the known answer stands";
            ::kill(pid_t(rig.pulse.pid()), SIGCONT);
            EXPECT_TRUE(testsupport::spinUntil([&] { return audio->answers(); }, 10s)) << "it answers again";
            EXPECT_TRUE(platform::audio::findDevice(audio->sinks(), "speakers"));
        } else {
            EXPECT_TRUE(audio->sources().empty()) << "nothing is known";
        }
    }
}

// A server that hangs before it ever answered gave its callers nothing: once it answers, its inputs and outputs
// are told as changed, so that lists shown meanwhile are read again.
TEST(CaptureE2E, ASoundServerFirstHeardLateToldItsDevices) {
    testsupport::IsolatedHome home;
    PrivatePulse pulse({"module-null-sink sink_name=speakers", "module-sine-source source_name=tone frequency=440"});
    ASSERT_TRUE(pulse.ready());
    ASSERT_EQ(::kill(pid_t(pulse.pid()), SIGSTOP), 0);
    struct Thaw {
        qint64 pid;
        ~Thaw() { ::kill(pid_t(pid), SIGCONT); }
    } thaw{pulse.pid()};
    auto audio = platform::audio::AudioSystem::live();
    std::set<platform::audio::DeviceChange> told;
    const int token = audio->subscribe([&](platform::audio::DeviceChange change) { told.insert(change); });
    EXPECT_TRUE(audio->sources().empty());
    EXPECT_FALSE(audio->answers());
    ::kill(pid_t(pulse.pid()), SIGCONT);
    EXPECT_TRUE(testsupport::spinUntil(
        [&] {
            return told.contains(platform::audio::DeviceChange::sources) &&
                   told.contains(platform::audio::DeviceChange::sinks);
        },
        10s));
    EXPECT_TRUE(platform::audio::findDevice(audio->sources(), "tone"));
    audio->unsubscribe(token);
}
