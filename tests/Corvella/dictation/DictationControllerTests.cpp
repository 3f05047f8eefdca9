#include "Corvella/capture/AudioDucker.h"
#include "Corvella/capture/DictationSpool.h"
#include "Corvella/capture/DictationSpooler.h"
#include "Corvella/dictation/DictationController.h"
#include "Corvella/dictation/DictationNeighbours.h"
#include "Corvella/dictation/LearnedTriggerRemoval.h"
#include "Corvella/engines/AsrGate.h"
#include "Corvella/engines/WarmUpHold.h"
#include "Corvella/postprocess/LearnedDictionaryStore.h"
#include "Corvella/shell/AppState.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/audio/FakeAudioSystem.h"
#include "platform/hardware/Hardware.h"
#include "platform/keys/KeyTap.h"
#include "platform/workspace/Workspace.h"

#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "tests/Corvella/capture/FakeCapture.h"

#include <gtest/gtest.h>
#include <QDir>
#include <condition_variable>
#include <mutex>

using namespace corvella;
using namespace std::chrono_literals;
using platform::TapKeyEvent;

namespace {

// Starts captures like the capture tests' backend; a start may be held until the test lets it go.
class GatedBackend final : public AudioCaptureBackend {
public:
    capturetest::FakeBackend inner;
    std::mutex mutex;
    std::condition_variable cv;
    int held = 0;     // how many of the next starts wait
    int waiting = 0;  // starts waiting now
    int released = 0;

    std::shared_ptr<ActiveAudioCapture> start(ThreadSafeAudioBuffer& buffer, ThreadSafeAudioLevel& level,
                                              ThreadSafeAudioBands& bands, double rate,
                                              FirstBufferAction first) override {
        {
            std::unique_lock lock(mutex);
            if (held > 0) {
                --held;
                ++waiting;
                const int ticket = released + waiting;
                cv.wait(lock, [&] { return released >= ticket; });
                --waiting;
            }
        }
        return inner.start(buffer, level, bands, rate, std::move(first));
    }
    std::optional<QString> resolvedDeviceUID() const override { return inner.resolver(); }
    void releaseOne() {
        std::lock_guard lock(mutex);
        ++released;
        cv.notify_all();
    }
    int waitingNow() {
        std::lock_guard lock(mutex);
        return waiting;
    }
};

// An engine that serves English and German, decodes stretches and previews, and can be made to
// fail or to take its time (on the test's clock).
class FakeEngine final : public StretchingEngine, public PreviewingEngine {
public:
    explicit FakeEngine(tessaline::Clock& clock) : clock_(clock) {}
    LocaleLanguages languages{LocaleLanguage(QStringLiteral("en")), LocaleLanguage(QStringLiteral("de"))};
    int failures = 0;
    bool alwaysFails = false;
    std::optional<QString> missingModel;  // the reason a model is not there
    tessaline::Duration decodeTime{};
    QString text = QStringLiteral("hello world");
    std::vector<std::size_t> decodedSizes;
    QStringList decodedLanguages;
    std::vector<tessaline::SharedSamples> handed;  // kept, so that no later copy can reuse their memory

    const LocaleLanguages& supportedLanguages() const override { return languages; }
    bool requiresModelDownload() const override { return false; }
    QCoro::Task<> prepare(LocaleLanguage) override { co_return; }
    QCoro::Task<> prewarm(LocaleLanguage) override { co_return; }
    QCoro::Task<Transcript> transcribe(tessaline::SharedSamples samples, LocaleLanguage language) override {
        decodedSizes.push_back(samples.size());
        decodedLanguages << language.identifier();
        handed.push_back(samples);
        if (decodeTime > tessaline::Duration::zero()) {
            auto waiting = clock_.sleep(decodeTime);
            co_await std::move(waiting);
        }
        if (missingModel) throw TranscriptionEngineError::modelUnavailable(*missingModel);
        if (alwaysFails || failures > 0) {
            if (failures > 0) --failures;
            throw TranscriptionEngineError::recognitionFailed(QStringLiteral("no words"));
        }
        co_return Transcript{{{text, 0, double(samples.size()) / 16000}}, language};
    }
    QCoro::Task<QString> transcribeStretch(std::vector<float>, LocaleLanguage) override {
        co_return QStringLiteral("early");
    }
    QCoro::Task<QString> preview(std::vector<float>, LocaleLanguage) override { co_return QString(); }

private:
    tessaline::Clock& clock_;
};

using testsupport::LogCapture;

std::vector<float> tone(std::size_t n, float amplitude = 0.3f) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = amplitude * float(int(i % 32) - 16) / 16.0f;
    return v;
}

constexpr std::uint16_t kRightOption = 61;

struct ControllerTest : ::testing::Test {
    testsupport::IsolatedHome home;
    tessaline::Preferences prefs{home.path() + QStringLiteral("/prefs.conf")};
    tessaline::ManualClock clock;
    platform::FakeAccessibility accessibility;
    platform::FakeWorkspace workspace;
    platform::hardware::FakeHardware hardware;
    std::shared_ptr<platform::audio::FakeAudioSystem> audio = std::make_shared<platform::audio::FakeAudioSystem>();
    std::shared_ptr<GatedBackend> backend = std::make_shared<GatedBackend>();
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>(clock);
    AsrGate gate{clock};
    std::unique_ptr<AppState> state;
    std::unique_ptr<DictationController> controller;
    platform::FakeKeyTap* tap = nullptr;
    bool refuseTap = false;
    bool granted = true;
    TextDelivery::Outcome deliveryOutcome = TextDelivery::Outcome::inserted();
    QStringList delivered;
    QStringList copied;
    bool clipboardRefuses = false;
    QStringList history;
    QStringList announcements;
    std::optional<tessaline::CaretText> textAroundCaret;
    std::optional<CorrectionLearning::Environment> learning;
    std::function<void()> fileKept;

    void SetUp() override {
        workspace.front = platform::RunningApplication{42, QStringLiteral("Editor"), QStringLiteral("editor")};
        state = std::make_unique<AppState>(prefs, nullptr, clock);
        controller = std::make_unique<DictationController>(*state, services());
    }
    void TearDown() override {
        controller.reset();
        // A kept dictation is filed by a call the spool thread hands back once its work is done: waited for,
        // so that it reaches this fixture, not the next test's (made where this one was, on a busy machine).
        const auto drained = std::make_shared<bool>(false);
        DictationSpooler::afterQueuedWork([drained] { *drained = true; });
        EXPECT_TRUE(testsupport::spinUntil([&] { return *drained; }));
        settleFor(0ms);
    }

    DictationServices services() {
        DictationServices s;
        s.clock = &clock;
        s.prefs = &prefs;
        s.accessibility = &accessibility;
        s.workspace = &workspace;
        s.hardware = &hardware;
        s.recorder.audioSystem = audio;
        s.recorder.hardware = &hardware;
        s.recorder.clock = &clock;
        s.recorder.ranking = [] { return std::vector<RankedInputDevice>{}; };
        s.recorder.makeBackend = [this](RoutedCaptureBackend::Resolver resolver) {
            backend->inner.resolver = resolver;
            return std::shared_ptr<AudioCaptureBackend>(backend);
        };
        auto devices = std::make_shared<LiveAudioDeviceClient>(audio);
        s.deviceClient = devices;
        const QString duckFile = home.path() + QStringLiteral("/duck.json");
        s.makeDucker = [devices, duckFile] {
            return std::make_unique<AudioDucker>(
                devices, [] { return VoiceAudioDuckMode::off; }, std::make_shared<LiveMediaPlaybackControl>(devices),
                [](double) {}, std::make_shared<VoiceMediaSuppression>(),
                std::make_shared<FileDuckRecordStore>(duckFile));
        };
        s.engines = {engine};
        s.gate = &gate;
        s.makeIndicator = [] { return std::make_unique<DictationIndicator>(); };
        s.tapFactory = [this] {
            auto t = std::make_unique<platform::FakeKeyTap>();
            t->refuse = refuseTap;
            tap = t.get();
            return t;
        };
        s.textAroundCaret = [this] { return textAroundCaret; };
        s.fitToSentence = [](const QString& text, const std::optional<tessaline::CaretText>& around) {
            return around ? QStringLiteral("%1|%2|%3").arg(around->before, text, around->after) : text;
        };
        s.postProcess = [](const QString& text) { return text + QStringLiteral("."); };
        s.translate = [](QString, QString target) -> QCoro::Task<std::optional<QString>> {
            if (target == u"fr") co_return QStringLiteral("bonjour");
            co_return std::nullopt;
        };
        s.enhance = [](QString text, std::optional<QString>, std::optional<QUuid>) -> QCoro::Task<EnhancementOutcome> {
            co_return EnhancementOutcome::enhanced(text.toUpper());
        };
        s.deliver = [this](QString text) -> QCoro::Task<TextDelivery::Outcome> {
            delivered << text;
            co_return deliveryOutcome;
        };
        s.copyToClipboard = [this](const QString& text) {
            if (clipboardRefuses) return false;
            copied << text;
            return true;
        };
        s.recordHistory = [this](const QString& text, const std::optional<QString>&, const std::optional<QString>&,
                                 bool concealed) { history << (concealed ? QStringLiteral("(concealed)") : text); };
        s.announce = [this](const QString& message, bool urgent, bool) {
            announcements << QStringLiteral("%1:%2").arg(urgent ? 90 : 50).arg(message);
        };
        s.microphoneGranted = [this] { return granted; };
        s.dictationLanguageCodes = [] { return QStringList{QStringLiteral("en")}; };
        s.learning = learning;
        s.fileKeptDictations = [this] {
            if (fileKept) fileKept();
        };
        return s;
    }

    // Lets threads, queued calls and the test clock move on for `span` of test time.
    void settleFor(tessaline::Duration span) {
        const auto end = clock.monotonic() + span;
        QCoreApplication::processEvents();
        while (clock.monotonic() < end) {
            clock.advance(std::min<tessaline::Duration>(20ms, end - clock.monotonic()));
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }
    bool settleUntil(const std::function<bool()>& done, tessaline::Duration limit = 5s) {
        const auto end = clock.monotonic() + limit;
        return testsupport::spinUntil([&] {
            if (done()) return true;
            if (clock.monotonic() < end) clock.advance(20ms);
            return false;
        });
    }
    DictationIndicator& indicator() { return controller->indicator(); }
    VoiceRecorder& recorder() { return controller->recorder(); }

    void beginAndRecord(std::size_t samples, float level = 0.4f) {
        controller->begin();
        ASSERT_TRUE(settleUntil([&] { return recorder().isRecording(); }));
        recorder().audioLevelStore.setLevel(level);
        const auto sound = tone(samples);
        recorder().sampleBuffer.append(sound, sound.size());
    }
    QCoro::Task<> finishing;
    void release(std::optional<LetterBinding> armed = std::nullopt) { finishing = controller->finish(armed); }
    bool idle() { return indicator().state() == SessionState::idle; }
    // A second of speech, then the microphone is unplugged: the capture stops and cannot be rebuilt.
    void loseTheMicrophoneMidDictation() {
        beginAndRecord(16000);
        ASSERT_TRUE(testsupport::spinUntil([&] { return !spoolFiles().isEmpty(); }));
        auto capture = backend->inner.started.back();
        capture->running = false;
        backend->inner.failures = 2;
        capture->disturb();
        ASSERT_TRUE(settleUntil([&] { return idle(); }, 3s));
    }
    QStringList spoolFiles() {
        return QDir(DictationSpool::folder()).entryList({QStringLiteral("*.caf")}, QDir::Files);
    }
};

TEST_F(ControllerTest, OneDictationIsDeliveredRecordedAndItsSpoolDeleted) {
    textAroundCaret = tessaline::CaretText{QStringLiteral("Dear Sam, "), QStringLiteral("Best")};
    beginAndRecord(16000);
    EXPECT_EQ(state->sessionState(), SessionState::recording);
    ASSERT_TRUE(testsupport::spinUntil([&] { return spoolFiles().size() == 1; }));
    release();
    ASSERT_TRUE(settleUntil([&] { return idle(); }));
    // One second of audio is decoded with 0.3 s of silence after it.
    ASSERT_EQ(engine->decodedSizes, (std::vector<std::size_t>{16000 + 4800}));
    EXPECT_EQ(delivered, QStringList{QStringLiteral("Dear Sam, |hello world.|Best")});
    EXPECT_EQ(history, delivered);
    EXPECT_EQ(state->sessionState(), SessionState::idle);
    EXPECT_FALSE(indicator().isVisible());
    EXPECT_TRUE(testsupport::spinUntil([&] { return spoolFiles().isEmpty(); }));
}

// The next press 0.2 s after a release cuts the first dictation's tail: the first still gets
// its whole recording, the second records on.
TEST_F(ControllerTest, SecondPressDuringTheTailKeepsTheFirstRecording) {
    LogCapture log;
    beginAndRecord(16000);
    release();
    settleFor(200ms);
    ASSERT_EQ(controller->sessionNumber(), 1u);
    controller->begin();
    EXPECT_EQ(controller->sessionNumber(), 2u);
    ASSERT_TRUE(settleUntil([&] { return !delivered.isEmpty(); }));
    EXPECT_EQ(engine->decodedSizes.at(0), 16000u + 4800u);
    ASSERT_TRUE(settleUntil([&] { return recorder().isRecording(); }));
    // The first dictation's end leaves the second one's state and indicator alone.
    EXPECT_EQ(indicator().state(), SessionState::recording);
    EXPECT_EQ(state->sessionState(), SessionState::recording);
    EXPECT_TRUE(indicator().isVisible());

    const auto more = tone(8000);
    recorder().sampleBuffer.append(more, more.size());
    release();
    ASSERT_TRUE(settleUntil([&] { return delivered.size() == 2 && idle(); }));
    EXPECT_EQ(engine->decodedSizes.at(1), 8000u + 4800u);
    EXPECT_TRUE(log.contains(QStringLiteral("tail cut short by the next dictation")));
    EXPECT_FALSE(log.contains(QStringLiteral("discarding audio")));
}

TEST_F(ControllerTest, CancelDuringRecorderStartDeletesOnlyTheCancelledAudio) {
    backend->held = 1;
    controller->begin();
    ASSERT_TRUE(testsupport::spinUntil([&] { return backend->waitingNow() == 1; }));
    controller->cancel();
    EXPECT_TRUE(idle());
    backend->releaseOne();
    // Once started, the cancelled dictation's recorder is stopped again and its spool deleted.
    ASSERT_TRUE(settleUntil([&] { return backend->inner.started.size() == 1 && !recorder().isRecording(); }));
    EXPECT_TRUE(testsupport::spinUntil([&] { return spoolFiles().isEmpty(); }));
}

TEST_F(ControllerTest, CancelDuringRecorderStartKeepsTheSpoolOfADictationBegunMeanwhile) {
    backend->held = 1;
    controller->begin();
    ASSERT_TRUE(testsupport::spinUntil([&] { return backend->waitingNow() == 1; }));
    controller->cancel();
    controller->begin();
    ASSERT_TRUE(settleUntil([&] { return recorder().isRecording(); }));
    backend->releaseOne();
    ASSERT_TRUE(settleUntil([&] { return backend->inner.started.size() == 2; }));
    settleFor(100ms);
    EXPECT_EQ(indicator().state(), SessionState::recording);
    // The spool is written on the capture thread.
    EXPECT_TRUE(testsupport::spinUntil([&] { return !spoolFiles().isEmpty(); }));
    const auto sound = tone(8000);
    recorder().sampleBuffer.append(sound, sound.size());
    release();
    ASSERT_TRUE(settleUntil([&] { return idle(); }));
    EXPECT_EQ(delivered.size(), 1);
}

TEST_F(ControllerTest, SleepWhileRecordingKeepsTheAudioAndTypesNothing) {
    beginAndRecord(16000);
    // The spool is opened on the capture thread; a sleep comes long after it in real use.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !spoolFiles().isEmpty(); }));
    controller->handleSleep();
    EXPECT_TRUE(idle());
    EXPECT_FALSE(recorder().isRecording());
    settleFor(1s);
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_EQ(spoolFiles().size(), 1);
    // Sleeping while idle does nothing at all.
    LogCapture log;
    controller->handleSleep();
    EXPECT_FALSE(log.contains(QStringLiteral("sleep during a dictation")));
}

TEST_F(ControllerTest, AMicrophoneThatDropsMidDictationEndsItWithANoticeAndKeepsTheAudio) {
    loseTheMicrophoneMidDictation();
    EXPECT_FALSE(recorder().isRecording());
    ASSERT_TRUE(indicator().notice());
    EXPECT_EQ(indicator().notice()->message,
              QStringLiteral("The microphone stopped, so nothing more was heard. Try again."));
    EXPECT_EQ(state->lastError(), indicator().notice()->message);
    settleFor(1s);
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_TRUE(idle());
    ASSERT_EQ(spoolFiles().size(), 1);
    // The spool thread lets go of the file a moment later.
    EXPECT_TRUE(testsupport::spinUntil([] { return DictationSpool::inUse().isEmpty(); }))
        << "kept for the adoption of leftovers";
}

// What was said before the microphone went becomes its memo at once, not at the next launch; the
// menu's line about the microphone goes when one is connected again, not at the next dictation.
TEST_F(ControllerTest, ALostMicrophoneIsFiledAtOnceAndForgottenWhenOneIsBack) {
    QStringList filed;  // the kept files found when filing
    bool inUseWhenFiled = true;
    fileKept = [&] {
        filed << spoolFiles();
        inUseWhenFiled = !DictationSpool::inUse().isEmpty();
    };
    std::vector<platform::audio::DeviceInfo> microphone(1);
    microphone[0].index = 1;
    microphone[0].name = QStringLiteral("mic-a");
    microphone[0].format = {16000, 1};
    microphone[0].bus = QStringLiteral("usb");
    microphone[0].deviceClass = QStringLiteral("sound");
    auto plugIn = [&] {
        audio->setSources(microphone);
        audio->emitChange(platform::audio::DeviceChange::sources);
    };
    auto unplug = [&] {
        audio->setSources({});
        audio->emitChange(platform::audio::DeviceChange::sources);
    };

    loseTheMicrophoneMidDictation();
    EXPECT_TRUE(settleUntil([&] { return !filed.isEmpty(); }));
    EXPECT_EQ(filed.size(), 1) << "filed once, with the kept file there";
    EXPECT_FALSE(inUseWhenFiled) << "filed only once the spool thread let go of the file";
    const QString lost = QStringLiteral("The microphone stopped, so nothing more was heard. Try again.");
    EXPECT_EQ(state->lastError(), lost);
    unplug();  // another change with no microphone leaves the line
    settleFor(100ms);
    EXPECT_EQ(state->lastError(), lost);
    plugIn();
    EXPECT_TRUE(settleUntil([&] { return !state->lastError(); }));

    // No microphone at the next dictation: said until one is connected.
    unplug();
    backend->inner.failures = 2;
    controller->begin();
    ASSERT_TRUE(settleUntil([&] { return idle(); }));
    ASSERT_TRUE(state->lastError());
    settleFor(100ms);
    plugIn();
    EXPECT_TRUE(settleUntil([&] { return !state->lastError(); }));
    EXPECT_EQ(filed.size(), 1);
}

TEST_F(ControllerTest, SleepWhileTranscribingLetsTheRunEndButInsertsNothing) {
    engine->decodeTime = 2s;
    beginAndRecord(16000);
    release();
    ASSERT_TRUE(settleUntil([&] { return indicator().state() == SessionState::transcribing; }));
    controller->handleSleep();
    EXPECT_EQ(indicator().state(), SessionState::transcribing);
    ASSERT_TRUE(settleUntil([&] { return idle(); }));
    EXPECT_EQ(engine->decodedSizes.size(), 1u);
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_TRUE(history.isEmpty());
    settleFor(100ms);
    EXPECT_EQ(spoolFiles().size(), 1);
}

TEST_F(ControllerTest, OneFailureIsRetriedFromMemory) {
    LogCapture log;
    engine->failures = 1;
    beginAndRecord(16000);
    release();
    ASSERT_TRUE(settleUntil([&] { return idle(); }));
    EXPECT_EQ(engine->decodedSizes.size(), 2u);
    EXPECT_EQ(delivered.size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("dictation retry delivered a transcript")));
    EXPECT_FALSE(controller->pendingRetry());
    EXPECT_FALSE(indicator().notice());
}

// The recording is held once: the first decode and the retry from memory are handed the same
// storage, its trailing silence included, while both are still held.
TEST_F(ControllerTest, TheFirstDecodeAndTheRetryShareOneRecording) {
    engine->failures = 1;
    beginAndRecord(16000);
    release();
    ASSERT_TRUE(settleUntil([&] { return idle(); }));
    ASSERT_EQ(engine->handed.size(), 2u);
    const tessaline::SharedSamples& first = engine->handed[0];
    const tessaline::SharedSamples& retry = engine->handed[1];
    EXPECT_EQ(first.data(), retry.data());
    ASSERT_EQ(retry.size(), 16000u + 4800u);
    const auto sound = tone(16000);
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), retry.begin()));
    EXPECT_TRUE(std::all_of(retry.begin() + 16000, retry.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(delivered.size(), 1);
}

// A language whose model is not there says so on the plate, not only "That didn't come through.",
// and still offers to try again once it is.
TEST_F(ControllerTest, AMissingModelIsNamedOnThePlate) {
    engine->missingModel = QStringLiteral("Japanese is still downloading.");
    beginAndRecord(16000);
    release();
    ASSERT_TRUE(settleUntil([&] { return idle(); }));
    ASSERT_TRUE(indicator().notice());
    EXPECT_EQ(indicator().notice()->message, QStringLiteral("Japanese is still downloading."));
    EXPECT_EQ(indicator().notice()->action, IndicatorNotice::failed().action);
    EXPECT_TRUE(state->lastError() && state->lastError()->endsWith(QStringLiteral("Japanese is still downloading.")));
    EXPECT_TRUE(announcements.contains(QStringLiteral("90:Japanese is still downloading."))) << "said urgently";
    ASSERT_TRUE(controller->pendingRetry());
}

TEST_F(ControllerTest, AlwaysFailingKeepsTheSpoolForTryAgain) {
    engine->alwaysFails = true;
    beginAndRecord(16000);
    release(LetterBinding::translation(QStringLiteral("fr")));
    ASSERT_TRUE(settleUntil([&] { return idle(); }));
    EXPECT_EQ(engine->decodedSizes.size(), 2u);
    EXPECT_TRUE(delivered.isEmpty());
    ASSERT_TRUE(controller->pendingRetry());
    EXPECT_EQ(controller->pendingRetry()->request.target, QStringLiteral("fr"));
    EXPECT_EQ(controller->pendingRetry()->request.bundleIdentifier, QStringLiteral("editor"));
    EXPECT_EQ(indicator().notice(), IndicatorNotice::failed());
    EXPECT_TRUE(announcements.contains(QStringLiteral("90:") + IndicatorNotice::failed().message));
    EXPECT_TRUE(state->lastError().has_value());
    settleFor(100ms);
    EXPECT_EQ(spoolFiles().size(), 1);

    // A failed try again offers the same audio again.
    auto first = controller->tryAgain();
    ASSERT_TRUE(settleUntil([&] { return controller->pendingRetry().has_value(); }));
    EXPECT_EQ(engine->decodedSizes.size(), 3u);
    EXPECT_EQ(engine->decodedSizes.back(), 16000u + 4800u);

    // Then it works: the text goes in, in French, and the audio is deleted.
    engine->alwaysFails = false;
    indicator().noticeAction();
    ASSERT_TRUE(settleUntil([&] { return !delivered.isEmpty(); }));
    EXPECT_EQ(delivered, QStringList{QStringLiteral("bonjour")});
    EXPECT_FALSE(controller->pendingRetry());
    EXPECT_TRUE(testsupport::spinUntil([&] { return spoolFiles().isEmpty(); }));
}

TEST_F(ControllerTest, TryAgainAfterSwitchingApplicationsCopiesTheText) {
    engine->alwaysFails = true;
    beginAndRecord(16000);
    release();
    ASSERT_TRUE(settleUntil([&] { return controller->pendingRetry().has_value(); }));
    engine->alwaysFails = false;
    workspace.front = platform::RunningApplication{7, QStringLiteral("Mail"), QStringLiteral("mail")};
    auto trying = controller->tryAgain();
    // A second press finds nothing left to run.
    auto again = controller->tryAgain();
    ASSERT_TRUE(settleUntil([&] { return !copied.isEmpty(); }));
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_EQ(engine->decodedSizes.size(), 3u);
    ASSERT_TRUE(indicator().notice());
    EXPECT_EQ(indicator().notice()->message, QStringLiteral("Your text is on the clipboard."));
    EXPECT_TRUE(testsupport::spinUntil([&] { return spoolFiles().isEmpty(); }));
}

TEST_F(ControllerTest, FailedNoticeGoesAfterFifteenSecondsAndLeavesTheAudio) {
    engine->alwaysFails = true;
    beginAndRecord(16000);
    release();
    ASSERT_TRUE(settleUntil([&] { return controller->pendingRetry().has_value(); }));
    settleFor(14900ms);
    EXPECT_TRUE(indicator().notice());
    settleFor(200ms);
    EXPECT_FALSE(indicator().notice());
    EXPECT_FALSE(controller->pendingRetry());
    EXPECT_FALSE(indicator().isVisible());
    settleFor(100ms);
    EXPECT_EQ(spoolFiles().size(), 1);
}

TEST_F(ControllerTest, TwentyMinuteCapFinishesWithTheArmedBindingAndSaysSo) {
    controller->applyDictationSettings();
    ASSERT_TRUE(controller->monitor());
    // Right Alt (the default key) held down, then an armed German letter is simulated by the
    // monitor's state: the cap finishes with what the monitor holds.
    tap->feed(TapKeyEvent{TapKeyEvent::Kind::flagsChanged, kRightOption, EventFlags::option, {}});
    ASSERT_TRUE(settleUntil([&] { return recorder().isRecording(); }));
    recorder().audioLevelStore.setLevel(0.4f);
    const auto sound = tone(32000);
    recorder().sampleBuffer.append(sound, sound.size());
    settleFor(DictationController::capDuration - 1s);
    EXPECT_EQ(indicator().state(), SessionState::recording);
    ASSERT_TRUE(settleUntil([&] { return idle(); }, 3s));
    EXPECT_EQ(delivered.size(), 1);
    ASSERT_TRUE(indicator().notice());
    EXPECT_EQ(indicator().notice()->symbol, QStringLiteral("timer"));
    EXPECT_EQ(indicator().notice()->message, QStringLiteral("Stopped at the 20 minute limit."));
    // The key's later release starts nothing.
    tap->feed(TapKeyEvent{TapKeyEvent::Kind::flagsChanged, kRightOption, 0, {}});
    settleFor(1s);
    EXPECT_EQ(delivered.size(), 1);
    EXPECT_TRUE(idle());
}

TEST_F(ControllerTest, CopiedTextShowsTheClipboardNoticeForSixSeconds) {
    deliveryOutcome = TextDelivery::Outcome::copied(TextDelivery::Reason::noAccessibility);
    beginAndRecord(8000);
    release();
    // Times count from the notice's appearance: a loaded machine may take a few test-clock steps
    // more to reach idle, and those must not eat into the six seconds.
    ASSERT_TRUE(settleUntil([&] { return indicator().notice().has_value(); }));
    const auto shownAt = clock.monotonic();
    ASSERT_TRUE(settleUntil([&] { return idle(); }));
    ASSERT_TRUE(indicator().notice());
    EXPECT_EQ(indicator().notice()->symbol, QStringLiteral("doc.on.clipboard"));
    EXPECT_EQ(indicator().notice()->message, QStringLiteral("Your text is on the clipboard."));
    EXPECT_TRUE(announcements.contains(QStringLiteral("50:Your text is on the clipboard.")));
    EXPECT_TRUE(indicator().isVisible());
    settleFor(shownAt + 5900ms - clock.monotonic());
    EXPECT_TRUE(indicator().notice());
    settleFor(200ms);
    EXPECT_FALSE(indicator().notice());
    EXPECT_FALSE(indicator().isVisible());
}

// Neither typed nor copied (the display went with the clipboard): no word of the clipboard, the recording
// kept, and Try again offered; a try again that fares no better keeps it again.
TEST_F(ControllerTest, UndeliveredTextKeepsTheSpoolAndOffersTryAgain) {
    deliveryOutcome = TextDelivery::Outcome::undelivered(TextDelivery::Reason::insertionFailed);
    beginAndRecord(16000);
    release();
    ASSERT_TRUE(settleUntil([&] { return idle(); }));
    EXPECT_EQ(indicator().notice(), IndicatorNotice::failed());
    EXPECT_FALSE(announcements.contains(QStringLiteral("50:Your text is on the clipboard.")));
    ASSERT_TRUE(controller->pendingRetry());
    settleFor(100ms);
    EXPECT_EQ(spoolFiles().size(), 1);

    auto trying = controller->tryAgain();
    ASSERT_TRUE(settleUntil([&] { return controller->pendingRetry().has_value(); }));
    EXPECT_EQ(indicator().notice(), IndicatorNotice::failed());
    settleFor(100ms);
    EXPECT_EQ(spoolFiles().size(), 1);

    // Tried again in another application, whose text goes to the clipboard only: refused there too.
    workspace.front = platform::RunningApplication{7, QStringLiteral("Mail"), QStringLiteral("mail")};
    clipboardRefuses = true;
    auto elsewhere = controller->tryAgain();
    ASSERT_TRUE(settleUntil([&] { return controller->pendingRetry().has_value(); }));
    EXPECT_EQ(indicator().notice(), IndicatorNotice::failed());
    EXPECT_FALSE(announcements.contains(QStringLiteral("50:Your text is on the clipboard.")));
    settleFor(100ms);
    EXPECT_EQ(spoolFiles().size(), 1);
}

TEST_F(ControllerTest, IntentCodes) {
    accessibility.trusted = false;
    EXPECT_EQ(controller->toggleFromIntent(), 3);
    EXPECT_TRUE(idle());
    accessibility.trusted = true;

    prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::rewriteMode), QStringLiteral("everyTime"));
    DictationNeighbours::shared().rewriteModeIsEveryTime = [this] {
        return prefs.string(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::rewriteMode)) == u"everyTime";
    };
    EXPECT_EQ(controller->toggleFromIntent(), 0);
    EXPECT_EQ(indicator().state(), SessionState::recording);
    EXPECT_TRUE(state->enhancementRequested());
    ASSERT_TRUE(settleUntil([&] { return recorder().isRecording(); }));
    recorder().audioLevelStore.setLevel(0.4f);
    const auto sound = tone(8000);
    recorder().sampleBuffer.append(sound, sound.size());

    engine->decodeTime = 2s;
    EXPECT_EQ(controller->toggleFromIntent(), 1);
    EXPECT_EQ(indicator().state(), SessionState::recording);  // the finish runs after the answer
    ASSERT_TRUE(settleUntil([&] { return indicator().state() == SessionState::transcribing; }));
    EXPECT_EQ(controller->toggleFromIntent(), 4);
    accessibility.trusted = false;
    EXPECT_EQ(controller->toggleFromIntent(), 3);
    accessibility.trusted = true;
    ASSERT_TRUE(settleUntil([&] { return idle(); }));
    // Rewriting every time upper-cases (the fake rewrite) after the post-processing.
    EXPECT_EQ(delivered, QStringList{QStringLiteral("HELLO WORLD.")});
    DictationNeighbours::shared() = DictationNeighbours{};
}

// The launch holds model warm-ups until the window it opens has drawn; a dictation asked for meanwhile,
// by the key or by an action, lets them go as it starts, so the models load while the user speaks.
TEST_F(ControllerTest, ADictationAskedForLetsTheLaunchsHeldWarmUpsGo) {
    WarmUpHold& hold = WarmUpHold::shared();
    struct Release {
        WarmUpHold& hold;
        ~Release() { hold.release(); }
    } releaseAtEnd{hold};
    const std::vector<std::pair<const char*, std::function<void()>>> asks{
        {"the key", [&] { controller->begin(); }},
        {"an action", [&] { EXPECT_EQ(controller->toggleFromIntent(), 0); }},
    };
    for (const auto& [how, ask] : asks) {
        SCOPED_TRACE(how);
        hold.hold();
        ask();
        EXPECT_FALSE(hold.isHeld());
        ASSERT_TRUE(settleUntil([&] { return recorder().isRecording(); }));
        recorder().audioLevelStore.setLevel(0.4f);
        const auto sound = tone(8000);
        recorder().sampleBuffer.append(sound, sound.size());
        release();
        ASSERT_TRUE(settleUntil([&] { return idle(); }));
    }
    EXPECT_EQ(delivered.size(), 2);
}

TEST_F(ControllerTest, SettingsChangedDuringADictationApplyAfterIt) {
    controller->applyDictationSettings();
    ModifierKeyMonitor* first = controller->monitor();
    ASSERT_TRUE(first);
    beginAndRecord(8000);
    prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::dictationKey),
                   QStringLiteral("controlRight"));
    controller->applyDictationSettings();
    controller->applyDictationSettings();
    EXPECT_EQ(controller->monitor(), first);
    EXPECT_TRUE(controller->startWhenIdle());
    release();
    ASSERT_TRUE(settleUntil([&] { return idle(); }));
    EXPECT_FALSE(controller->startWhenIdle());
    ASSERT_TRUE(controller->monitor());
    EXPECT_NE(controller->monitor(), first);
    EXPECT_EQ(controller->monitor()->machine().withLock([](HotkeyState& s) { return s.modifierKey; }),
              VoiceModifierKey::controlRight);
}

TEST_F(ControllerTest, CancelAppliesSettingsThatWaitedForIdle) {
    controller->applyDictationSettings();
    ModifierKeyMonitor* first = controller->monitor();
    beginAndRecord(8000);
    controller->applyDictationSettings();
    controller->cancel();
    EXPECT_TRUE(idle());
    EXPECT_NE(controller->monitor(), first);
    settleFor(1s);
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_TRUE(testsupport::spinUntil([&] { return spoolFiles().isEmpty(); }));
}

TEST_F(ControllerTest, ATapThatWillNotStartIsReportedNotKept) {
    refuseTap = true;
    controller->applyDictationSettings();
    EXPECT_EQ(controller->monitor(), nullptr);
    EXPECT_EQ(state->permissionState(), PermissionState::accessibilityMissing);
    ASSERT_TRUE(indicator().notice());
    EXPECT_TRUE(indicator().notice()->message.contains(QStringLiteral("dictation key")));
    // A later re-arm that works clears it.
    refuseTap = false;
    controller->applyDictationSettings();
    EXPECT_NE(controller->monitor(), nullptr);
    EXPECT_EQ(state->permissionState(), PermissionState::ready);
}

TEST_F(ControllerTest, NoTrustMeansNoMonitor) {
    accessibility.trusted = false;
    controller->applyDictationSettings();
    EXPECT_EQ(controller->monitor(), nullptr);
    EXPECT_EQ(state->permissionState(), PermissionState::accessibilityMissing);
}

// A silent microphone whose replacement will not start ends the dictation with an error notice,
// instead of recording nothing until the key is released.
TEST_F(ControllerTest, FailedMicrophoneSwitchEndsWithANotice) {
    std::vector<platform::audio::DeviceInfo> sources(2);
    sources[0].index = 1;
    sources[0].name = QStringLiteral("mic-a");
    sources[1].index = 2;
    sources[1].name = QStringLiteral("mic-b");
    for (auto& source : sources) {
        source.format = {16000, 1};
        source.bus = QStringLiteral("usb");
        source.deviceClass = QStringLiteral("sound");
    }
    audio->setSources(sources);
    audio->setDefaultSource(QStringLiteral("mic-a"));
    controller->begin();
    ASSERT_TRUE(settleUntil([&] { return recorder().isRecording(); }));
    const std::vector<float> silence(16000, 0.0f);
    recorder().sampleBuffer.append(silence, silence.size());
    backend->inner.failures = 1;
    ASSERT_TRUE(settleUntil([&] { return idle(); }, 12s));
    EXPECT_EQ(controller->fallbacksThisSession(), 1);
    EXPECT_TRUE(delivered.isEmpty());
    ASSERT_TRUE(indicator().notice());
    EXPECT_EQ(indicator().notice()->symbol, QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_TRUE(state->lastError().has_value());
}

TEST_F(ControllerTest, RecorderThatFailsTwiceCancelsByPermission) {
    for (bool microphone : {false, true}) {
        granted = microphone;
        state->setPermissionState(PermissionState::ready);
        state->setLastError(std::nullopt);
        backend->inner.failures = 2;
        controller->begin();
        ASSERT_TRUE(settleUntil([&] { return idle(); }));
        EXPECT_EQ(state->permissionState(), microphone ? PermissionState::ready : PermissionState::microphoneMissing);
        EXPECT_EQ(state->lastError().has_value(), microphone);
        if (microphone) {
            // The plate says why, urgently, as the menu does.
            ASSERT_TRUE(indicator().notice());
            EXPECT_EQ(indicator().notice()->message, state->lastError());
            EXPECT_FALSE(indicator().notice()->action);
            EXPECT_TRUE(indicator().isVisible());
            EXPECT_TRUE(announcements.contains(QStringLiteral("90:") + *state->lastError()));
        } else {
            EXPECT_FALSE(indicator().isVisible());
        }
    }
    // The failure is shown until a recording starts again.
    backend->inner.failures = 0;
    controller->begin();
    ASSERT_TRUE(settleUntil([&] { return recorder().isRecording(); }));
    EXPECT_FALSE(state->lastError());
    controller->cancel();
    ASSERT_TRUE(settleUntil([&] { return idle(); }));
}

TEST_F(ControllerTest, ArmedBindingsShapeTheRequest) {
    struct Case {
        std::optional<LetterBinding> binding;
        QString expected;
        QString language;
    };
    const std::vector<Case> cases = {
        {LetterBinding::translation(QStringLiteral("fr")), QStringLiteral("bonjour"), QStringLiteral("en")},
        {LetterBinding::translation(QStringLiteral("xx")), QStringLiteral("hello world."), QStringLiteral("en")},
        {LetterBinding::language(QStringLiteral("de")), QStringLiteral("hello world."), QStringLiteral("de")},
    };
    for (const auto& c : cases) {
        delivered.clear();
        engine->decodedLanguages.clear();
        beginAndRecord(8000);
        if (c.binding->kind == LetterBinding::Kind::language) controller->armBinding(*c.binding);
        release(c.binding);
        ASSERT_TRUE(settleUntil([&] { return idle(); }));
        EXPECT_EQ(delivered, QStringList{c.expected});
        EXPECT_EQ(engine->decodedLanguages, QStringList{c.language});
        EXPECT_FALSE(controller->sessionLanguage());
    }
    EXPECT_EQ(state->lastError(), QStringLiteral("Could not translate. Corvella inserted what you said instead."));
    EXPECT_EQ(DictationController::badgeLabel(QStringLiteral("pt-BR")), QStringLiteral("PT"));
    EXPECT_EQ(DictationController::badgeLabel(QStringLiteral("ja")), QStringLiteral("JA"));
}

TEST_F(ControllerTest, LearnedCardWaitsForTheDictationAndHoldsUnderThePointer) {
    beginAndRecord(8000);
    controller->showLearned(QStringLiteral("teh"), QStringLiteral("the"));
    EXPECT_FALSE(indicator().learned());
    release();
    ASSERT_TRUE(settleUntil([&] { return idle(); }));
    ASSERT_TRUE(indicator().learned());
    EXPECT_TRUE(indicator().isVisible());
    settleFor(6s);
    indicator().onPointerChange(true);
    settleFor(5s);
    EXPECT_TRUE(indicator().learned());
    indicator().onPointerChange(false);
    settleFor(1400ms);
    EXPECT_TRUE(indicator().learned());
    settleFor(200ms);
    EXPECT_FALSE(indicator().learned());
    EXPECT_FALSE(indicator().isVisible());
}

TEST_F(ControllerTest, UndoOfALearnedCorrection) {
    QStringList undone;
    auto s = services();
    s.undoLearnedTrigger = [&undone](const QString& trigger) { undone << trigger; };
    controller = std::make_unique<DictationController>(*state, s);
    controller->undoLearnedCorrection();
    EXPECT_TRUE(undone.isEmpty());
    state->setLastLearnedCorrection(
        CorrectionCandidate{QStringLiteral("Corvela Notes"), QStringLiteral("Corvella"), std::nullopt, std::nullopt});
    controller->showLearned(QStringLiteral("Corvela Notes"), QStringLiteral("Corvella"));
    controller->undoLearnedCorrection();
    EXPECT_EQ(undone, QStringList{QStringLiteral("corvela notes")});
    EXPECT_FALSE(state->lastLearnedCorrection());
    EXPECT_FALSE(indicator().learned());
    ASSERT_TRUE(indicator().notice());
    EXPECT_EQ(indicator().notice()->message, QStringLiteral("Undone. \u201cCorvela Not\u2026\u201d stays as is."));
    settleFor(3100ms);
    EXPECT_FALSE(indicator().notice());
}

// Learning from a field the accessibility bus cannot read: the user's keys come through the
// controller's key monitor, also after the monitor was replaced by a settings change.
struct LearningControllerTest : ControllerTest {
    std::uint32_t keystrokes = 100;
    bool password = false;
    std::optional<FocusedFieldSnapshot> field;  // none: the bus cannot read it

    void SetUp() override {
        ControllerTest::SetUp();
        prefs.setValue(QStringLiteral("voice_learn_corrections"), true);
        CorrectionLearning::Environment env;
        env.store = &prefs;
        env.clock = &clock;
        env.readField = [this] { return field; };
        env.focusIdentity = []() -> std::optional<QString> { return QStringLiteral("7|field"); };
        env.activeWindow = []() -> std::optional<QString> { return QStringLiteral("7"); };
        env.focusIsPasswordField = [this] { return password; };
        env.frontmostPid = []() -> std::optional<qint32> { return 42; };
        env.blocklist = [] { return QSet<QString>{}; };
        env.isTrusted = [] { return true; };
        env.keystrokeCount = [this] { return keystrokes; };
        env.isRealWord = [](const QString& w) { return w == u"i" || w == u"use" || w == u"daily"; };
        env.customTriggers = [] { return QSet<QString>{}; };
        learning = env;
        CorrectionLearning::installKeyDecoder();
        engine->text = QStringLiteral("I use kubernetis daily.");
        auto s = services();
        s.postProcess = [](const QString& text) { return text; };
        // Typing into the field: the key counter sees the application's own keys as well.
        s.deliver = [this](QString text) -> QCoro::Task<TextDelivery::Outcome> {
            delivered << text;
            if (field) field->value += text;
            keystrokes += std::uint32_t(text.size());
            co_return deliveryOutcome;
        };
        controller = std::make_unique<DictationController>(*state, s);
        controller->applyDictationSettings();
    }
    void TearDown() override {
        ControllerTest::TearDown();
        DictationNeighbours::shared() = DictationNeighbours{};
    }
    bool listens() {
        return controller->monitor()->machine().withLock([](HotkeyState& s) { return s.listensForTypedKeys; });
    }
    void key(std::uint16_t code, const QString& text) {
        ++keystrokes;
        tap->feed(TapKeyEvent{TapKeyEvent::Kind::keyDown, code, 0, text});
        settleFor(20ms);
    }
    void dictate() {
        beginAndRecord(8000);
        release();
        ASSERT_TRUE(settleUntil([&] { return idle(); }));
    }
};

TEST_F(LearningControllerTest, KeysTypedAfterDeliveryAreLearnedAndShownOnTheCard) {
    dictate();
    ASSERT_EQ(delivered, QStringList{QStringLiteral("I use kubernetis daily.")});
    EXPECT_TRUE(listens());
    // A settings change replaces the monitor; the listening goes over to the new one.
    controller->applyDictationSettings();
    EXPECT_TRUE(listens());
    settleFor(1100ms);  // the baseline

    for (int i = 0; i < 17; ++i) key(51, {});
    for (QChar c : QStringLiteral("kubernetes daily.")) key(0, QString(c));
    ASSERT_TRUE(settleUntil([&] { return state->lastLearnedCorrection().has_value(); }, 10s));
    EXPECT_EQ(state->lastLearnedCorrection()->original, QStringLiteral("kubernetis"));
    EXPECT_EQ(state->lastLearnedCorrection()->corrected, QStringLiteral("kubernetes"));
    ASSERT_TRUE(indicator().learned());
    EXPECT_EQ(indicator().learned()->original, QStringLiteral("kubernetis"));
    QStringList triggers;
    for (const auto& entry : LearnedDictionaryStore(prefs).entries()) triggers += entry.triggers;
    EXPECT_EQ(triggers, QStringList{QStringLiteral("kubernetis")});
}

TEST_F(LearningControllerTest, NoListeningAfterACopyOrIntoAPasswordField) {
    deliveryOutcome = TextDelivery::Outcome::copied(TextDelivery::Reason::insertionFailed);
    dictate();
    EXPECT_FALSE(listens());
    EXPECT_FALSE(controller->learning()->observer().isCapturingBaseline());

    deliveryOutcome = TextDelivery::Outcome::inserted();
    password = true;
    dictate();
    EXPECT_EQ(delivered.size(), 2);
    EXPECT_FALSE(listens());
    EXPECT_FALSE(controller->learning()->observer().isCapturingBaseline());

    // Typed into a password field: neither watched nor kept in the history, whatever the field says.
    deliveryOutcome = TextDelivery::Outcome::typedSecret();
    password = false;
    dictate();
    EXPECT_EQ(delivered.size(), 3);
    EXPECT_FALSE(listens());
    EXPECT_FALSE(controller->learning()->observer().isCapturingBaseline());
    ASSERT_FALSE(history.isEmpty());
    EXPECT_EQ(history.last(), QStringLiteral("(concealed)"));
}

// The next dictation, typed straight after the last word, is not a correction of that word.
TEST_F(LearningControllerTest, TheNextDictationsOwnTypingIsNoCorrection) {
    field = FocusedFieldSnapshot{42, QString()};
    engine->text = QStringLiteral("I use kubernetis");
    dictate();
    settleFor(1100ms);
    ASSERT_TRUE(controller->learning()->observer().hasOpenWindow());
    engine->text = QStringLiteral("es");
    dictate();
    ASSERT_EQ(field->value, QStringLiteral("I use kubernetises"));
    settleFor(35s);
    EXPECT_FALSE(state->lastLearnedCorrection());
    EXPECT_TRUE(LearnedDictionaryStore(prefs).entries().isEmpty());
}

// Undo forgets what was seen of the pair: the next sighting starts afresh instead of relearning it.
TEST(LearnedTriggerRemoval, UndoForgetsTheEvidence) {
    testsupport::IsolatedHome home;
    tessaline::Preferences prefs{home.path() + QStringLiteral("/prefs.conf")};
    const LearnedDictionaryStore store(prefs, &LearnedDictionaryStore::evidenceRules());
    const auto realWords = [](const QString&) { return true; };
    const CorrectionCandidate seen{QStringLiteral("their"), QStringLiteral("there"), QStringLiteral("over"),
                                   QStringLiteral("now")};
    EXPECT_FALSE(store.record(seen, realWords));
    removeLearnedTrigger(prefs, QStringLiteral("their"));
    EXPECT_FALSE(store.record(seen, realWords));
    EXPECT_TRUE(store.record(seen, realWords));
}

TEST_F(ControllerTest, TranscriptSinkTakesTheTextPlainAndQuiet) {
    QStringList sunk;
    controller->transcriptSink = [&sunk](const QString& text) { sunk << text; };
    textAroundCaret = tessaline::CaretText{QStringLiteral("ignored "), QString()};
    state->setEnhancementRequested(true);
    deliveryOutcome = TextDelivery::Outcome::copied(TextDelivery::Reason::noAccessibility);
    beginAndRecord(8000);
    EXPECT_FALSE(indicator().hasPanel());
    release();
    ASSERT_TRUE(settleUntil([&] { return idle(); }));
    EXPECT_EQ(sunk, QStringList{QStringLiteral("hello world.")});
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_TRUE(history.isEmpty());
    EXPECT_FALSE(indicator().notice());
}

TEST_F(ControllerTest, EmptyRecordingDeliversNothing) {
    controller->begin();
    ASSERT_TRUE(settleUntil([&] { return recorder().isRecording(); }));
    release();
    ASSERT_TRUE(settleUntil([&] { return idle(); }));
    EXPECT_TRUE(engine->decodedSizes.empty());
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_TRUE(history.isEmpty());
    EXPECT_TRUE(testsupport::spinUntil([&] { return spoolFiles().isEmpty(); }));
}

TEST_F(ControllerTest, CaptureSummaryLine) {
    struct Case {
        std::vector<float> samples;
        QString peak;
        QString heard;
    };
    std::vector<float> one(10, 0.0f);
    one[3] = -1.0f;
    const std::vector<Case> cases = {
        {{}, QStringLiteral("-120.0"), QStringLiteral("NO")},
        {std::vector<float>(5, 0.0f), QStringLiteral("-120.0"), QStringLiteral("NO")},
        {one, QStringLiteral("0.0"), QStringLiteral("YES")},
        {{0.00177f}, QStringLiteral("-55.0"), QStringLiteral("NO")},
        {{0.00178f}, QStringLiteral("-55.0"), QStringLiteral("YES")},
    };
    for (const auto& c : cases) {
        const QString line = DictationController::captureSummaryLine(c.samples, 7, 1, 2, QStringLiteral("usb"), 2s);
        EXPECT_TRUE(line.contains(QStringLiteral("peak %1 dBFS, heard %2").arg(c.peak, c.heard))) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("captured %1 frames, spooled 7 frames").arg(c.samples.size())));
    }
    EXPECT_EQ(DictationController::transportName(int(fourCC("blea"))), QStringLiteral("bluetooth"));
    EXPECT_EQ(DictationController::transportName(int(TransportType::usb)), QStringLiteral("usb"));
    EXPECT_EQ(DictationController::transportName(12345), QStringLiteral("other"));
}

}  // namespace
