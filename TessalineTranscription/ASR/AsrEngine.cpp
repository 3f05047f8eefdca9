#include "TessalineTranscription/ASR/AsrEngine.h"

#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineTranscription/ASR/TranscriptionError.h"

#include "TessalineUtils/Paths.h"
#include "platform/ml/ModelConfiguration.h"
#include "platform/ml/Runtime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>

#include <qcoro/qcorosignal.h>

namespace tessaline {
namespace {

// How long the recogniser stays idle before its freed working memory goes back (see scheduleTrim).
constexpr Duration kTrimWhenIdleFor = std::chrono::seconds(10);

class WarmupFailed : public Error {
public:
    explicit WarmupFailed(QString reason) : Error(QStringLiteral("WarmupFailed"), 0, std::move(reason)) {}
};

class StandardBackend final : public AsrEngineBackend {
public:
    explicit StandardBackend(std::optional<QString> bundle) : bundle_(std::move(bundle)) {}
    QString modelsRoot() const override { return AsrModels::modelsRootDirectory(bundle_); }
    QString repositoryDirectory() const override { return AsrModels::repositoryDirectory(bundle_); }
    bool isInstalled(const QString& folder) const override {
        return AsrModels::installationStatus(folder).isComplete();
    }
    std::shared_ptr<AsrManaging> load(const QString& folder, ComputeUnits units) override {
        // Before the runtime starts: it keeps the count it starts with.
        if (const auto threads = AsrModels::measuredThreads(folder)) platform::ml::preferMeasuredThreads(*threads);
        const AsrModels models = AsrModels::load(folder, units);
        auto manager = std::make_shared<AsrManager>(ASRConfig::defaultConfig());
        manager->initialize(models);
        return manager;
    }

private:
    std::optional<QString> bundle_;
};

// Resumes after `delay` on `context`'s thread. Only plain members: g++ 12 may destroy a co_await
// operand with a destructor twice.
struct DelayAwaiter {
    Clock* clock;
    Duration delay;
    QObject* context;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        clock->schedule(delay, context, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

QString secondsText(Duration elapsed) {
    return QString::asprintf("%.2f", std::chrono::duration<double>(elapsed).count());
}

}  // namespace

std::unique_ptr<AsrEngineBackend> AsrEngineBackend::standard(std::optional<QString> bundleIdentifier) {
    return std::make_unique<StandardBackend>(std::move(bundleIdentifier));
}

// Holds only plain pointers: g++ 12 may destroy a co_await operand with a destructor twice.
struct AsrEngine::TurnAwaiter {
    AsrEngine* engine;
    const std::shared_ptr<Waiter>* waiter;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        (*waiter)->handle = handle;
        engine->decodeWaiters_.push_back(*waiter);
    }
    void await_resume() const noexcept {}
};

AsrEngine::AsrEngine(AsrEngineConfiguration config, std::unique_ptr<AsrEngineBackend> backend, Clock& clock,
                     MemoryPressureSource* memoryPressure, QObject* parent)
    : QObject(parent),
      configuration(std::move(config)),
      backend_(std::move(backend)),
      clock_(clock),
      memoryPressure_(memoryPressure),
      logCategoryName_(("com.corvella." + configuration.logCategory).toUtf8()),
      log_(std::make_unique<QLoggingCategory>(logCategoryName_.constData())),
      quitStep_(QuitSequence::add(QuitSequence::Stage::release, QStringLiteral("the speech engine"),
                                  [this]() -> QCoro::Task<> {
                                      shutdown();
                                      co_return;
                                  })) {
    // A program that quits without the sequence still shuts the engine down.
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &AsrEngine::shutdown);
}

AsrEngine::~AsrEngine() {
    idleTimer_.cancel();
    if (warmup_) warmup_->token.cancel();
}

void AsrEngine::shutdown() {
    if (closing_.isCancelled()) return;
    closing_.cancel();
    idleTimer_.cancel();
    trimTimer_.cancel();
    if (warmup_) warmup_->token.cancel();
    // A load runs inside the network runtime's own start-up, which nothing stops, and on a busy machine
    // it outlasted the quit's grace: it is left to finish, and the process ends without the exit
    // handlers it may still be using. So is a warm-up: told to stop, it does so only between the network's
    // passes (a second or more each on a slow machine), and the quit needs nothing it makes. A decode, which
    // always waits for the warm-up to stop first, is waited for.
    const bool warming = warmup_ && *warmup_->running;
    if (loading_ || provingUltra_ || warming)
        logInfo(QStringLiteral("quitting: the model %1 under way is left to finish on its own")
                    .arg(loading_ || provingUltra_ ? u"load" : u"warm-up"));
    if (loading_ || warming)
        work_.leaveRunning();
    else
        work_.waitForIdle();
    if (provingUltra_)
        proofWork_.leaveRunning();
    else
        proofWork_.waitForIdle();
}

void AsrEngine::logInfo(const QString& message) const {
    if (log_->isInfoEnabled()) QMessageLogger(nullptr, 0, nullptr).info(*log_, "%s", qUtf8Printable(message));
}

void AsrEngine::logError(const QString& message) const {
    if (log_->isCriticalEnabled()) QMessageLogger(nullptr, 0, nullptr).critical(*log_, "%s", qUtf8Printable(message));
}

void AsrEngine::emitEvent(AsrEngineEvent event) {
    if (configuration.onEvent) configuration.onEvent(event);
}

std::optional<QString> AsrEngine::computeUnitsDescription() const {
    if (!activeComputeUnits_) return std::nullopt;
    return AsrModels::describeComputeUnits(*activeComputeUnits_);
}

std::vector<ComputeUnits> AsrEngine::computeUnitCandidates(std::optional<ComputeUnits> preferred) {
    std::vector<ComputeUnits> order{ComputeUnits::cpuAndNeuralEngine, ComputeUnits::cpuAndGPU, ComputeUnits::cpuOnly};
    if (!preferred) return order;
    order.erase(std::remove(order.begin(), order.end(), *preferred), order.end());
    order.insert(order.begin(), *preferred);
    return order;
}

QString AsrEngine::errorText(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const Error& e) {
        return QStringLiteral("%1 %2: %3").arg(e.domain()).arg(e.code()).arg(e.message());
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

ModelDownloads* AsrEngine::downloads() const {
    return configuration.downloads ? configuration.downloads : ModelDownloads::shared();
}

bool AsrEngine::canLoadFromDisk() const {
    if (configuration.canLoadFromDisk) return configuration.canLoadFromDisk();
    return backend_->isInstalled(backend_->repositoryDirectory());
}

// Loading.

QCoro::Task<> AsrEngine::load() {
    if (loading_) {
        co_await awaitLoading();
        co_return;
    }
    loading_ = true;
    co_await loadBody();
    loading_ = false;
    Q_EMIT loadFinished();
}

QCoro::Task<> AsrEngine::awaitLoading() {
    if (!loading_) co_return;
    co_await qCoro(this, &AsrEngine::loadFinished);
}

QCoro::Task<> AsrEngine::loadBody() {
    logInfo(QStringLiteral("loading the speech models"));
    emitEvent({AsrEngineEvent::Kind::loadingStarted, {}, {}});
    co_await stopWarmup();
    std::exception_ptr failure;
    try {
        const UnitList allUnits;
        co_await loadModels(allUnits);
        if (!manager_) throw TranscriptionError::modelNotReady();
    } catch (...) {
        failure = std::current_exception();
    }
    // Finished during the quit: nobody is told, nothing more runs.
    if (closing_.isCancelled()) co_await Abandoned{};
    if (failure) {
        logError(QStringLiteral("Model loading failed: ") + errorText(failure));
        emitEvent({AsrEngineEvent::Kind::loadFailed, {}, failure});
        co_return;
    }
    installMemoryPressureSource();
    if (transcribing_ == 0 && !dictationSpanOpen_ && !configuration.isDictationOpen()) scheduleIdleUnload();
    startWarmup();
    emitEvent({AsrEngineEvent::Kind::loaded, *computeUnitsDescription(), {}});
}

QCoro::Task<ComputeUnits> AsrEngine::loadModels(const UnitList& units) {
    std::exception_ptr failure;
    try {
        co_return co_await attempt(units);
    } catch (const CancellationError&) {
        throw CancellationError();
    } catch (...) {
        failure = std::current_exception();
    }
    ModelDownloads* manager = downloads();
    if (manager && manager->fallBackToV3(failure)) co_return co_await attempt(units);
    std::rethrow_exception(failure);
}

QCoro::Task<ComputeUnits> AsrEngine::attempt(const UnitList& units) {
    const QString folder =
        loadsV3Only_ ? QDir(backend_->modelsRoot()).filePath(AsrModelVersions::folderName(AsrModelVersion::v3))
                     : backend_->repositoryDirectory();
    std::optional<QString> corruptFile;
    std::exception_ptr corruption;
    try {
        co_return co_await candidateLoop(folder, units);
    } catch (const AsrModelsError& error) {
        if (!error.isVocabularyCorrupt()) throw;
        corruptFile = error.fileName();
        corruption = std::current_exception();
    }
    // A corrupt file is deleted, fetched again once, and the load repeated once.
    if (const auto path = Paths::joinInside(folder, *corruptFile)) {
        QFileInfo info(*path);
        if (info.isDir())
            QDir(*path).removeRecursively();
        else
            QFile::remove(*path);
    }
    if (repairModelFile) {
        const QString fileName = *corruptFile;
        co_await repairModelFile(fileName, folder);
    } else if (ModelDownloads* manager = downloads()) {
        const QString fileName = *corruptFile;
        co_await manager->redownloadFile(fileName, folder);
    } else {
        std::rethrow_exception(corruption);
    }
    co_return co_await candidateLoop(folder, units);
}

QCoro::Task<ComputeUnits> AsrEngine::candidateLoop(const QString& folder, const UnitList& units) {
    const auto candidates = units ? *units : computeUnitCandidates(sessionAutomaticFallbackUnits_);
    if (candidates.empty()) throw TranscriptionError::modelNotReady();
    std::exception_ptr last;
    for (const ComputeUnits candidate : candidates) {
        bool vocabularyCorrupt = false;
        try {
            AsrEngineBackend* backend = backend_.get();
            const QString* path = &folder;
            const CancellationToken* closing = &closing_;
            auto loaded = co_await work_.run([backend, path, candidate, closing] {
                closing->throwIfCancelled();
                return backend->load(*path, candidate);
            });
            if (closing_.isCancelled()) co_await Abandoned{};
            manager_ = std::move(loaded);
            logInfo(QStringLiteral("models loaded, %1 recogniser threads").arg(platform::ml::intraOpThreads()));
            activeComputeUnits_ = candidate;
            sessionAutomaticFallbackUnits_ = candidate;
            co_return candidate;
        } catch (const CancellationError&) {
            throw CancellationError();
        } catch (const AsrModelsError& error) {
            last = std::current_exception();
            vocabularyCorrupt = error.isVocabularyCorrupt();
        } catch (...) {
            last = std::current_exception();
        }
        manager_.reset();
        activeComputeUnits_.reset();
        if (vocabularyCorrupt) std::rethrow_exception(last);
        logError(QStringLiteral("Model load failed with %1: %2")
                     .arg(AsrModels::describeComputeUnits(candidate), errorText(last)));
    }
    std::rethrow_exception(last);
}

QCoro::Task<> AsrEngine::unload() {
    cancelIdleTimer();
    co_await stopWarmup();
    if (manager_) {
        manager_.reset();
        activeComputeUnits_.reset();
        // The weights' pages go back now, not when the recogniser next runs.
        trimTimer_.cancel();
        if (!closing_.isCancelled()) work_.post([] { platform::ml::releaseFreedMemory(); });
    }
    dictationSpanOpen_ = false;
    emitEvent({AsrEngineEvent::Kind::unloaded, {}, {}});
}

// Decode turns.

QCoro::Task<QString> AsrEngine::transcribe(SharedSamples samples, CancellationToken cancellation) {
    co_return co_await runDecodeTurn(samples.span(), true, cancellation);
}

QCoro::Task<QString> AsrEngine::transcribeStretch(std::vector<float> samples, CancellationToken cancellation) {
    co_return co_await runDecodeTurn(samples, false, cancellation);
}

QCoro::Task<ASRResult> AsrEngine::decodeOn(AsrManaging* manager, std::span<const float> samples, const DecodeBias& bias,
                                           const CancellationToken& cancellation) {
    const std::span<const float> input = samples;
    const DecodeBias* preference = &bias;
    const CancellationToken* token = &cancellation;
    closing_.throwIfCancelled();
    co_return co_await work_.run(
        [manager, input, preference, token] { return manager->transcribe(input, *preference, *token); });
}

QCoro::Task<QString> AsrEngine::runDecodeTurn(std::span<const float> samples, bool dictation,
                                              const CancellationToken& cancellation) {
    ++transcribing_;
    trimTimer_.cancel();
    if (decoding_) {
        const auto waiter = std::make_shared<Waiter>();
        co_await TurnAwaiter{this, &waiter};
        if (cancellation.isCancelled()) {
            finishDecodeTurn(dictation);
            throw CancellationError();
        }
    } else {
        decoding_ = true;
    }

    std::exception_ptr failure;
    QString text;
    try {
        if (dictation) dictationSpanOpen_ = true;
        cancelIdleTimer();
        co_await stopWarmup();
        if (loading_) {
            const Duration start = clock_.monotonic();
            logInfo(QStringLiteral("dictation waiting on a model load"));
            co_await awaitLoading();
            co_await stopWarmup();
            logInfo(QStringLiteral("dictation model wait over after %1s, models %2")
                        .arg(secondsText(clock_.monotonic() - start),
                             manager_ ? QStringLiteral("loaded") : QStringLiteral("not loaded")));
        }
        if (!manager_) {
            if (canLoadFromDisk()) {
                const Duration start = clock_.monotonic();
                logInfo(QStringLiteral("dictation waiting on a cold model load"));
                co_await load();
                logInfo(QStringLiteral("dictation model wait over after %1s, models %2")
                            .arg(secondsText(clock_.monotonic() - start),
                                 manager_ ? QStringLiteral("loaded") : QStringLiteral("not loaded")));
                co_await stopWarmup();
            }
            if (!manager_) throw TranscriptionError::modelNotReady();
        }
        if (samples.empty()) throw TranscriptionError::emptyAudio();

        const DecodeBias bias = configuration.decodeBias ? configuration.decodeBias() : DecodeBias{};
        std::optional<ASRResult> result;
        std::exception_ptr decodeError;
        std::shared_ptr<AsrManaging> holding = manager_;
        try {
            result = co_await decodeOn(holding.get(), samples, bias, cancellation);
            if (closing_.isCancelled()) co_await Abandoned{};
        } catch (const CancellationError&) {
            throw CancellationError();
        } catch (...) {
            decodeError = std::current_exception();
        }
        if (decodeError) {
            const bool reloaded = co_await recoverFromDecodeFailure();
            if (!reloaded || !manager_) std::rethrow_exception(decodeError);
            holding = manager_;
            result = co_await decodeOn(holding.get(), samples, bias, cancellation);
        }
        text = result->text.trimmed();
        if (dictation) lastTokenTimings_ = result->tokenTimings;
    } catch (...) {
        failure = std::current_exception();
    }
    finishDecodeTurn(dictation);
    if (failure) std::rethrow_exception(failure);
    co_return text;
}

void AsrEngine::finishDecodeTurn(bool dictation) {
    if (!decodeWaiters_.empty()) {
        auto next = decodeWaiters_.front();
        decodeWaiters_.pop_front();
        // The turn passes straight on; the next waiter resumes from the event loop, not inside this one.
        QMetaObject::invokeMethod(
            this, [handle = next->handle] { handle.resume(); }, Qt::QueuedConnection);
    } else {
        decoding_ = false;
    }
    --transcribing_;
    if (transcribing_ == 0) scheduleTrim();
    if (transcribing_ == 0 && dictation) {
        if (manager_)
            scheduleIdleUnload();
        else
            dictationSpanOpen_ = false;
    }
}

QCoro::Task<bool> AsrEngine::recoverFromDecodeFailure() {
    if (!activeComputeUnits_) co_return false;
    const auto candidates = computeUnitCandidates(sessionAutomaticFallbackUnits_);
    const auto it = std::find(candidates.begin(), candidates.end(), *activeComputeUnits_);
    if (it == candidates.end() || it + 1 == candidates.end()) co_return false;
    const UnitList remaining = std::vector<ComputeUnits>(it + 1, candidates.end());
    co_await unload();
    co_await loadModels(remaining);
    co_return true;
}

// Residency.

void AsrEngine::startWarmup() {
    // A load that finishes during the quit leaves the models unused: nothing more runs on them.
    if (!manager_ || closing_.isCancelled()) return;
    Warmup warmup{CancellationToken::make(), std::make_shared<bool>(true)};
    warmup_ = warmup;
    std::weak_ptr<AsrManaging> weakManager = manager_;
    auto run = [](QPointer<AsrEngine> self, std::weak_ptr<AsrManaging> manager, Warmup w) -> QCoro::Task<> {
        SerialExecutor& executor = self->work_;
        const std::weak_ptr<AsrManaging>* held = &manager;
        const CancellationToken* token = &w.token;
        co_await executor.run([held, token] {
            if (auto m = held->lock()) m->warmup(*token);
        });
        *w.running = false;
        if (!self) co_return;
        if (self->transcribing_ == 0) self->scheduleTrim();
        Q_EMIT self->warmupFinished();
    };
    run(QPointer<AsrEngine>(this), weakManager, warmup);
}

QCoro::Task<> AsrEngine::stopWarmup() {
    if (!warmup_) co_return;
    const Warmup w = *warmup_;
    w.token.cancel();
    while (*w.running) co_await qCoro(this, &AsrEngine::warmupFinished);
    if (warmup_ && warmup_->running == w.running) warmup_.reset();
}

// The networks keep their freed working memory for the next run: handed back after every turn, it
// made each stretch, preview and release fault in a whole window's pages again (half a second for
// 120 MB on a virtual machine). It goes back once the recogniser has been idle a while, on the
// recogniser's thread.
void AsrEngine::scheduleTrim() {
    trimTimer_.cancel();
    trimTimer_ = clock_.schedule(kTrimWhenIdleFor, this, [self = QPointer<AsrEngine>(this)] {
        if (self && !self->closing_.isCancelled()) self->work_.post([] { platform::ml::releaseFreedMemory(); });
    });
}

void AsrEngine::scheduleIdleUnload() {
    dictationSpanOpen_ = false;
    idleTimer_.cancel();
    const Duration delay = configuration.idleUnloadDelay;
    idleArmed_ = true;
    idleTimer_ = clock_.schedule(delay, this, [self = QPointer<AsrEngine>(this)] {
        if (!self) return;
        [](QPointer<AsrEngine> engine) -> QCoro::Task<> {
            if (engine) co_await engine->unload();
        }(self);
    });
}

void AsrEngine::cancelIdleTimer() {
    idleTimer_.cancel();
    idleArmed_ = false;
}

void AsrEngine::cancelIdleUnload() {
    dictationSpanOpen_ = true;
    cancelIdleTimer();
}

QCoro::Task<> AsrEngine::releaseIfIdle() {
    if (manager_ && !loading_ && transcribing_ == 0 && !provingUltra_) co_await unload();
}

void AsrEngine::installMemoryPressureSource() {
    if (memoryPressureInstalled_) return;
    memoryPressureInstalled_ = true;
    if (!memoryPressure_) {
        ownMemoryPressure_ = std::make_unique<LinuxMemoryPressure>();
        memoryPressure_ = ownMemoryPressure_.get();
    }
    memoryPressure_->setHandler([self = QPointer<AsrEngine>(this)](MemoryPressureLevel level) {
        if (!self) return;
        [](QPointer<AsrEngine> engine, MemoryPressureLevel l) -> QCoro::Task<> {
            if (engine) co_await engine->handleMemoryPressure(l);
        }(self, level);
    });
}

QCoro::Task<> AsrEngine::handleMemoryPressure(MemoryPressureLevel level) {
    if (!manager_) co_return;
    const bool open = dictationSpanOpen_ || (configuration.isDictationOpen && configuration.isDictationOpen());
    if (level != MemoryPressureLevel::critical || loading_ || transcribing_ > 0 || open) {
        logInfo(QStringLiteral("memory pressure, keeping the speech models"));
        co_return;
    }
    logInfo(QStringLiteral("memory pressure, releasing the speech models"));
    co_await unload();
}

// Proving the larger model.

QCoro::Task<> AsrEngine::proveUltraAlongside(CancellationToken cancellation) {
    loadsV3Only_ = true;
    provingUltra_ = true;
    cancelIdleTimer();
    std::exception_ptr failure;
    try {
        if (configuration.unloadsBeforeUltraProof && transcribing_ == 0) co_await unload();
        const QString folder =
            QDir(backend_->modelsRoot()).filePath(AsrModelVersions::folderName(AsrModelVersion::ultra));
        const auto candidates = computeUnitCandidates(sessionAutomaticFallbackUnits_);
        if (candidates.empty()) throw TranscriptionError::modelNotReady();
        std::shared_ptr<AsrManaging> proved;
        ComputeUnits provedUnits = candidates.front();
        std::exception_ptr last;
        for (const ComputeUnits candidate : candidates) {
            try {
                AsrEngineBackend* backend = backend_.get();
                const QString* path = &folder;
                const CancellationToken* token = &cancellation;
                const CancellationToken* closing = &closing_;
                proved = co_await proofWork_.run([backend, path, candidate, token, closing] {
                    token->throwIfCancelled();
                    closing->throwIfCancelled();
                    auto manager = backend->load(*path, candidate);
                    const auto result = manager->warmup(*token);
                    if (result.status == AsrManaging::WarmupStatus::cancelled) throw CancellationError();
                    if (result.status == AsrManaging::WarmupStatus::failed) throw WarmupFailed(result.message);
                    return manager;
                });
                provedUnits = candidate;
                break;
            } catch (const CancellationError&) {
                throw CancellationError();
            } catch (...) {
                last = std::current_exception();
            }
            logError(QStringLiteral("Ultra failed with %1: %2")
                         .arg(AsrModels::describeComputeUnits(candidate), errorText(last)));
        }
        if (!proved) std::rethrow_exception(last);
        cancellation.throwIfCancelled();
        while (transcribing_ > 0) {
            co_await DelayAwaiter{&clock_, std::chrono::milliseconds(200), this};
            cancellation.throwIfCancelled();
        }
        if (manager_) {
            co_await stopWarmup();
            // An unload (memory pressure, say) may have finished during that wait: the models were let go
            // on purpose, so the larger one is not loaded in their place.
            if (manager_) {
                activeComputeUnits_ = provedUnits;
                sessionAutomaticFallbackUnits_ = provedUnits;
                manager_ = std::move(proved);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    finishUltraProof();
    if (failure) std::rethrow_exception(failure);
}

void AsrEngine::finishUltraProof() {
    loadsV3Only_ = false;
    provingUltra_ = false;
    if (manager_ && transcribing_ == 0 && !dictationSpanOpen_ &&
        !(configuration.isDictationOpen && configuration.isDictationOpen()))
        scheduleIdleUnload();
}

}  // namespace tessaline

#include "moc_AsrEngine.cpp"
