#include "TessalineTranscription/ASR/AsrEngine.h"
#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineTranscription/ASR/TranscriptionError.h"

#include "TessalineUtils/ProcessEnd.h"
#include "TessalineUtils/SerialExecutor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <future>
#include <mutex>
#include <thread>

using namespace tessaline;
using namespace std::chrono_literals;

namespace {

class FakeManager final : public AsrManaging {
public:
    explicit FakeManager(QString name) : name(std::move(name)) {}
    WarmupResult warmup(const CancellationToken&) override {
        ++warmups;
        while (holdWarmup) std::this_thread::sleep_for(1ms);
        return warmupResult;
    }
    ASRResult transcribe(std::span<const float> samples, const DecodeBias&, const CancellationToken&) override {
        if (failDecodes > 0) {
            --failDecodes;
            throw Error(QStringLiteral("Fake"), 1, QStringLiteral("decode failed"));
        }
        ASRResult r;
        r.text = QStringLiteral("  %1 %2 \n").arg(name).arg(samples.size());
        r.tokenTimings = std::vector<TokenTiming>{{QStringLiteral(" x"), 1, 0, 0.08, 0.9f}};
        return r;
    }
    QString name;
    std::atomic<int> failDecodes{0};
    std::atomic<int> warmups{0};
    std::atomic<bool> holdWarmup{false};  // keeps the warm-up running, cancelled or not, until cleared
    WarmupResult warmupResult;
};

// Loads succeed unless a failure is scripted for the compute units or the folder.
class FakeBackend final : public AsrEngineBackend {
public:
    QString modelsRoot() const override { return root; }
    QString repositoryDirectory() const override { return root + QStringLiteral("/parakeet-ultra-coreml"); }
    bool isInstalled(const QString&) const override { return installed; }
    std::shared_ptr<AsrManaging> load(const QString& folder, ComputeUnits units) override {
        ++loadsBegun;
        while (holdLoads) std::this_thread::sleep_for(1ms);
        std::lock_guard lock(mutex);
        loads.emplace_back(QFileInfo(folder).fileName(), units);
        if (vocabularyCorruptLoads > 0) {
            --vocabularyCorruptLoads;
            throw AsrModelsError::vocabularyCorrupt(QStringLiteral("parakeet_vocab.json"),
                                                    VocabularyError::unparseable());
        }
        if (failingUnits.contains(static_cast<int>(units)))
            throw Error(QStringLiteral("Fake"), 2, QStringLiteral("load failed"));
        auto manager = std::make_shared<FakeManager>(QFileInfo(folder).fileName());
        manager->failDecodes = failDecodesOnNextManager.exchange(0);
        manager->holdWarmup = holdNextWarmup.exchange(false);
        lastManager = manager;
        return manager;
    }
    QString root = QStringLiteral("/models");
    bool installed = true;
    std::mutex mutex;
    std::vector<std::pair<QString, ComputeUnits>> loads;
    std::set<int> failingUnits;
    std::atomic<int> vocabularyCorruptLoads{0};
    std::atomic<int> failDecodesOnNextManager{0};
    std::atomic<bool> holdNextWarmup{false};
    std::atomic<int> loadsBegun{0};
    std::atomic<bool> holdLoads{false};  // keeps every load running (a runtime starting up) until cleared
    std::shared_ptr<FakeManager> lastManager;
};

class FakePressure final : public MemoryPressureSource {
public:
    void setHandler(std::function<void(MemoryPressureLevel)> h) override {
        handler = std::move(h);
        ++installs;
    }
    std::function<void(MemoryPressureLevel)> handler;
    int installs = 0;
};

struct EngineFixture {
    ManualClock clock;
    FakeBackend* backend = new FakeBackend;
    FakePressure pressure;
    std::vector<AsrEngineEvent::Kind> events;
    std::unique_ptr<AsrEngine> engine;
    EngineFixture() {
        AsrEngineConfiguration configuration;
        configuration.onEvent = [this](const AsrEngineEvent& e) { events.push_back(e.kind); };
        engine =
            std::make_unique<AsrEngine>(configuration, std::unique_ptr<AsrEngineBackend>(backend), clock, &pressure);
    }
    QString decode(std::vector<float> samples = std::vector<float>(8000, 0.1f), bool dictation = true) {
        return testsupport::await(dictation ? engine->transcribe(std::move(samples))
                                            : engine->transcribeStretch(std::move(samples)));
    }
};

template <typename E>
std::optional<typename E::Code> errorKind(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.kind();
    }
    return std::nullopt;
}

}  // namespace

TEST(AsrEngineTests, ComputeUnitCandidates) {
    using C = ComputeUnits;
    EXPECT_EQ(AsrEngine::computeUnitCandidates(std::nullopt),
              (std::vector<C>{C::cpuAndNeuralEngine, C::cpuAndGPU, C::cpuOnly}));
    EXPECT_EQ(AsrEngine::computeUnitCandidates(C::cpuOnly),
              (std::vector<C>{C::cpuOnly, C::cpuAndNeuralEngine, C::cpuAndGPU}));
    EXPECT_EQ(AsrEngine::computeUnitCandidates(C::all),
              (std::vector<C>{C::all, C::cpuAndNeuralEngine, C::cpuAndGPU, C::cpuOnly}));
    EXPECT_EQ(AsrModels::describeComputeUnits(7), "unknown(7)");
}

TEST(AsrEngineTests, DecodesWaitTheirTurnInOrder) {
    EngineFixture f;
    // The cold load's warm-up is held, so no decode can finish before all five are counted.
    f.backend->holdNextWarmup = true;
    std::vector<int> finished;
    QObject context;
    for (int i = 0; i < 5; ++i)
        QCoro::connect(f.engine->transcribe(std::vector<float>(8000, 0.1f)), &context,
                       [&finished, i](const QString&) { finished.push_back(i); });
    EXPECT_EQ(f.engine->transcribingCount(), 5);
    ASSERT_TRUE(testsupport::spinUntil([&] {
        const std::lock_guard lock(f.backend->mutex);  // the load sets it on the engine's worker
        return f.backend->lastManager && f.backend->lastManager->warmups == 1;
    }));
    EXPECT_TRUE(finished.empty());
    f.backend->lastManager->holdWarmup = false;
    ASSERT_TRUE(testsupport::spinUntil([&] { return finished.size() == 5; }));
    EXPECT_EQ(finished, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(f.backend->loads.size(), 1u);  // the first decode's cold load served all
    EXPECT_EQ(f.engine->transcribingCount(), 0);
}

TEST(AsrEngineTests, ColdDecodeLoadsOrReportsModelNotReady) {
    EngineFixture f;
    f.backend->installed = false;
    EXPECT_EQ(errorKind<TranscriptionError>([&] { f.decode({}); }), TranscriptionErrorCode::modelNotReady);
    EXPECT_TRUE(f.backend->loads.empty());
    f.backend->installed = true;
    EXPECT_EQ(f.decode(std::vector<float>(8000, 0.1f)), "parakeet-ultra-coreml 8000");
    EXPECT_EQ(errorKind<TranscriptionError>([&] { f.decode({}); }), TranscriptionErrorCode::emptyAudio);
    ASSERT_TRUE(f.engine->lastTokenTimings().has_value());
    EXPECT_EQ(f.events.front(), AsrEngineEvent::Kind::loadingStarted);
}

// A load cannot be stopped, and on a busy machine it outlasted the quit's grace; a warm-up stops only
// between the network's passes, and nothing needs what it makes: the quit leaves either running instead
// of waiting for it (the quit's last wait for our workers too), and asks the process to end without the
// exit handlers it may be using.
TEST(AsrEngineTests, QuittingDuringALoadOrAWarmUpLeavesItRunningAndEndsTheProcessWithoutExitHandlers) {
    for (const bool warmUp : {false, true}) {
        SCOPED_TRACE(warmUp ? "during a warm-up" : "during a load");
        ProcessEnd::resetForTests();
        EngineFixture f;
        std::atomic<bool>* held = &f.backend->holdLoads;
        if (warmUp) f.backend->holdNextWarmup = true;
        else f.backend->holdLoads = true;
        auto loading = f.engine->load();
        ASSERT_TRUE(testsupport::spinUntil([&] {
            if (!warmUp) return f.backend->loadsBegun == 1;
            const std::lock_guard lock(f.backend->mutex);  // the load sets it on the engine's worker
            return f.backend->lastManager && f.backend->lastManager->warmups == 1;
        }));
        if (warmUp) held = &f.backend->lastManager->holdWarmup;
        // A quit that waits for the work still ends, later.
        std::promise<void> quitReturned;
        std::thread releaser([held, returned = quitReturned.get_future()] {
            returned.wait_for(10s);
            *held = false;
        });
        EXPECT_FALSE(ProcessEnd::isWorkLeftRunning());
        f.engine->shutdown();
        EXPECT_TRUE(*held) << "the quit waited for the work";
        EXPECT_FALSE(SerialExecutor::awaitedByTheQuit().contains(QStringLiteral("asr-engine")))
            << "the quit's last wait for our workers waits for the work";
        quitReturned.set_value();
        releaser.join();
        EXPECT_TRUE(ProcessEnd::isWorkLeftRunning());
        EXPECT_TRUE(f.engine->isShutDown());
        // The app's process ends here; this one goes on, and the work's continuation (which finds the quit
        // and stops) must run while the engine exists, not in the next test on a freed one.
        ASSERT_TRUE(
            testsupport::spinUntil([] { return !SerialExecutor::busy().contains(QStringLiteral("asr-engine")); }));
        bool continued = false;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&continued] { continued = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(testsupport::spinUntil([&] { return continued; }));
    }
    ProcessEnd::resetForTests();
}

TEST(AsrEngineTests, TwoLoadsShareOneTaskAndOneMemorySource) {
    EngineFixture f;
    // Held, or a fast worker ends the first load before the second is asked for.
    f.backend->holdLoads = true;
    auto a = f.engine->load();
    ASSERT_TRUE(testsupport::spinUntil([&] { return f.backend->loadsBegun == 1; }));
    auto b = f.engine->load();
    f.backend->holdLoads = false;
    ASSERT_TRUE(testsupport::spinUntil([&] { return !f.engine->isLoading(); }));
    EXPECT_EQ(f.backend->loads.size(), 1u);
    testsupport::await(f.engine->load());
    EXPECT_EQ(f.backend->loads.size(), 2u);
    EXPECT_EQ(f.pressure.installs, 1);
    EXPECT_EQ(f.engine->computeUnitsDescription(), "cpuAndNeuralEngine");
}

TEST(AsrEngineTests, FailingComputeUnitsFallThroughAndDecodeFailureReloadsOnTheNext) {
    EngineFixture f;
    f.backend->failingUnits = {static_cast<int>(ComputeUnits::cpuAndNeuralEngine)};
    testsupport::await(f.engine->load());
    EXPECT_EQ(f.engine->computeUnitsDescription(), "cpuAndGPU");
    // Decodes fail on the loaded manager: unload, reload on the next units (cpuAndNeuralEngine fails,
    // so the one after), decode again.
    f.backend->lastManager->failDecodes = 1;
    f.backend->failingUnits = {};
    f.backend->loads.clear();
    EXPECT_EQ(f.decode(), "parakeet-ultra-coreml 8000");
    ASSERT_EQ(f.backend->loads.size(), 1u);
    EXPECT_EQ(f.backend->loads[0].second, ComputeUnits::cpuAndNeuralEngine);
    // A second failure after the reload is thrown, with no further reload.
    f.backend->lastManager->failDecodes = 1;
    f.backend->failDecodesOnNextManager = 1;
    f.backend->loads.clear();
    EXPECT_THROW(f.decode(), Error);
    EXPECT_EQ(f.backend->loads.size(), 1u);
}

TEST(AsrEngineTests, CorruptVocabularyIsRepairedOnce) {
    EngineFixture f;
    QStringList repairs;
    f.engine->repairModelFile = [&](QString file, QString) -> QCoro::Task<> {
        repairs << file;
        co_return;
    };
    f.backend->vocabularyCorruptLoads = 1;
    testsupport::await(f.engine->load());
    EXPECT_TRUE(f.engine->isLoaded());
    EXPECT_EQ(repairs, QStringList{QStringLiteral("parakeet_vocab.json")});
    testsupport::await(f.engine->unload());
    f.backend->vocabularyCorruptLoads = 2;
    f.events.clear();
    testsupport::await(f.engine->load());
    EXPECT_FALSE(f.engine->isLoaded());
    EXPECT_EQ(repairs.size(), 2);
    EXPECT_EQ(f.events.back(), AsrEngineEvent::Kind::loadFailed);
}

TEST(AsrEngineTests, IdleTimerAndDictationSpan) {
    EngineFixture f;
    testsupport::await(f.engine->load());
    f.decode(std::vector<float>(8000, 0.1f), false);
    EXPECT_FALSE(f.engine->hasIdleTimer());  // a stretch decode cancels and arms nothing
    f.decode();
    EXPECT_TRUE(f.engine->hasIdleTimer());
    f.clock.advance(28799s);
    f.decode();  // restarts the full delay
    f.clock.advance(28799s);
    EXPECT_TRUE(f.engine->isLoaded());
    f.clock.advance(1s);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !f.engine->isLoaded(); }));
    EXPECT_EQ(f.events.back(), AsrEngineEvent::Kind::unloaded);
}

TEST(AsrEngineTests, MemoryPressureKeepsOrReleases) {
    EngineFixture f;
    testsupport::await(f.engine->load());
    testsupport::await(f.engine->handleMemoryPressure(MemoryPressureLevel::warning));
    EXPECT_TRUE(f.engine->isLoaded());
    f.engine->cancelIdleUnload();  // the dictation span is open
    testsupport::await(f.engine->handleMemoryPressure(MemoryPressureLevel::critical));
    EXPECT_TRUE(f.engine->isLoaded());
    f.engine->configuration.isDictationOpen = [] { return true; };
    f.decode();  // closes the span by arming the idle unload
    testsupport::await(f.engine->handleMemoryPressure(MemoryPressureLevel::critical));
    EXPECT_TRUE(f.engine->isLoaded());
    f.engine->configuration.isDictationOpen = [] { return false; };
    ASSERT_TRUE(f.pressure.handler);
    f.pressure.handler(MemoryPressureLevel::critical);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !f.engine->isLoaded(); }));
    EXPECT_EQ(f.events.back(), AsrEngineEvent::Kind::unloaded);
}

TEST(AsrEngineTests, ProofSwapsInTheLargerModelAndColdLoadsStayOnTheStandardOne) {
    EngineFixture f;
    testsupport::await(f.engine->load());
    testsupport::await(f.engine->proveUltraAlongside());
    EXPECT_EQ(f.backend->loads.back().first, "parakeet-ultra-coreml");
    EXPECT_EQ(f.decode(), "parakeet-ultra-coreml 8000");

    // Unload first, prove, and drop the proved manager because nothing is loaded.
    f.engine->configuration.unloadsBeforeUltraProof = true;
    testsupport::await(f.engine->proveUltraAlongside());
    EXPECT_FALSE(f.engine->isLoaded());

    // A failed warm-up is tried on every compute-units value, then thrown.
    f.engine->configuration.unloadsBeforeUltraProof = false;
    testsupport::await(f.engine->load());
    f.backend->failingUnits = {0, 1, 3};
    EXPECT_THROW(testsupport::await(f.engine->proveUltraAlongside()), Error);
    EXPECT_TRUE(f.engine->isLoaded());
}

TEST(AsrEngineTests, AnUnloadDuringTheProofsLastWaitIsNotUndoneByTheSwap) {
    EngineFixture f;
    f.backend->holdNextWarmup = true;
    testsupport::await(f.engine->load());
    const auto standard = f.backend->lastManager;
    ASSERT_TRUE(testsupport::spinUntil([&] { return standard->warmups == 1; }));

    // The release waits for the running warm-up; the proof finishes meanwhile and waits for it too.
    QObject context;
    bool unloaded = false, proved = false;
    QCoro::connect(f.engine->unload(), &context, [&] { unloaded = true; });
    QCoro::connect(f.engine->proveUltraAlongside(), &context, [&] { proved = true; });
    // The proof loads on its own thread: look at the backend under its lock.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        std::lock_guard lock(f.backend->mutex);
        return f.backend->loads.size() == 2 && f.backend->lastManager->warmups == 1;
    }));
    testsupport::spinUntil([] { return false; }, 100ms);  // lets the proof reach its wait
    ASSERT_FALSE(unloaded || proved);

    standard->holdWarmup = false;
    ASSERT_TRUE(testsupport::spinUntil([&] { return unloaded && proved; }));
    EXPECT_FALSE(f.engine->isLoaded());
    EXPECT_EQ(f.events.back(), AsrEngineEvent::Kind::unloaded);
}

TEST(MemoryPressureTests, PressureStallFiguresThenAvailableMemory) {
    QTemporaryDir dir;
    auto write = [&](const QString& name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(text);
    };
    write("psi", "some avg10=12.00 avg60=1 avg300=0 total=1\nfull avg10=0.50 avg60=0 avg300=0 total=0\n");
    write("meminfo", "MemTotal:       1000000 kB\nMemAvailable:     30000 kB\n");
    LinuxMemoryPressure psi(nullptr, dir.filePath("psi"), dir.filePath("meminfo"), 0);
    EXPECT_EQ(psi.read(), MemoryPressureLevel::warning);
    LinuxMemoryPressure fallback(nullptr, dir.filePath("missing"), dir.filePath("meminfo"), 0);
    EXPECT_EQ(fallback.read(), MemoryPressureLevel::critical);
    std::vector<MemoryPressureLevel> seen;
    fallback.setHandler([&](MemoryPressureLevel l) { seen.push_back(l); });
    fallback.poll();
    fallback.poll();  // no rise, no second event
    EXPECT_EQ(seen, std::vector<MemoryPressureLevel>{MemoryPressureLevel::critical});
}
