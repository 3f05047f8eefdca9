#pragma once

#include "TessalineTranscription/ASR/ASRResult.h"
#include "TessalineTranscription/ASR/AsrManager.h"
#include "TessalineTranscription/ASR/DecodeBias.h"
#include "TessalineTranscription/ASR/MemoryPressure.h"
#include "TessalineTranscription/ASR/ModelDownloads.h"

#include "TessalineUtils/Cancellation.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/QuitSequence.h"
#include "TessalineUtils/SerialExecutor.h"
#include "TessalineUtils/SharedSamples.h"
#include "platform/ml/ModelConfiguration.h"

#include <QLoggingCategory>
#include <QObject>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include <qcoro/qcorotask.h>

namespace tessaline {

using ComputeUnits = platform::ml::ComputeUnits;

struct AsrEngineEvent {
    enum class Kind { loaded, loadFailed, loadingStarted, unloaded };
    Kind kind = Kind::unloaded;
    QString computeUnits;      // loaded
    std::exception_ptr error;  // loadFailed
};

struct AsrEngineConfiguration {
    QString logCategory = QStringLiteral("AsrEngine");
    Duration idleUnloadDelay = std::chrono::seconds(28800);
    bool unloadsBeforeUltraProof = false;
    ModelDownloads* downloads = nullptr;  // none: ModelDownloads::shared()
    std::function<DecodeBias()> decodeBias = [] { return DecodeBias{}; };
    std::function<bool()> canLoadFromDisk;  // none: the active release folder is complete
    std::function<bool()> isDictationOpen = [] { return false; };
    std::function<void(const AsrEngineEvent&)> onEvent = [](const AsrEngineEvent&) {};
};

// How the engine reaches the model files; tests substitute a fake.
class AsrEngineBackend {
public:
    virtual ~AsrEngineBackend() = default;
    virtual QString modelsRoot() const = 0;
    // Folder of the active release.
    virtual QString repositoryDirectory() const = 0;
    virtual bool isInstalled(const QString& folder) const = 0;
    // Loads a model set and makes an initialised manager of it (blocking; runs off the main thread).
    virtual std::shared_ptr<AsrManaging> load(const QString& folder, ComputeUnits units) = 0;

    // The model files under the application's models root, run by the TorchScript runtime.
    static std::unique_ptr<AsrEngineBackend> standard(std::optional<QString> bundleIdentifier);
};

// The one owner of the loaded speech models and the gate every decode passes, one at a time.
// Lives on the main thread; model work runs on its own worker threads.
class AsrEngine final : public QObject {
    Q_OBJECT
public:
    AsrEngine(AsrEngineConfiguration configuration, std::unique_ptr<AsrEngineBackend> backend,
              Clock& clock = Clock::system(), MemoryPressureSource* memoryPressure = nullptr,
              QObject* parent = nullptr);
    ~AsrEngine() override;

    AsrEngineConfiguration configuration;
    // Replaces the download manager in the repair of a corrupt model file.
    std::function<QCoro::Task<>(QString fileName, QString modelFolder)> repairModelFile;

    bool isLoading() const { return loading_; }
    bool isLoaded() const { return manager_ != nullptr; }
    std::optional<QString> computeUnitsDescription() const;
    const std::optional<std::vector<TokenTiming>>& lastTokenTimings() const { return lastTokenTimings_; }
    int64_t transcribingCount() const { return transcribing_; }
    bool isDictationSpanOpen() const { return dictationSpanOpen_; }
    bool hasIdleTimer() const { return idleArmed_ && idleTimer_.isActive(); }
    bool hasMemoryPressureSource() const { return memoryPressureInstalled_; }

    QCoro::Task<> load();
    QCoro::Task<> awaitLoading();
    QCoro::Task<QString> transcribe(SharedSamples samples, CancellationToken cancellation = {});
    QCoro::Task<QString> transcribeStretch(std::vector<float> samples, CancellationToken cancellation = {});
    QCoro::Task<> unload();

    void cancelIdleTimer();
    void cancelIdleUnload();
    // Run when the application quits, before its objects and the runtime's libraries go (a load still
    // running then crashed the process on its way out): a load not begun is refused and a decode
    // finishes, waited for; a load or a warm-up under way is told to stop and left to finish, and the
    // process is asked to end without exit handlers (ProcessEnd), so the quit never waits for it.
    void shutdown();
    bool isShutDown() const { return closing_.isCancelled(); }
    // Awaited by a coroutine that finds the engine shut down: it is never resumed, since what it would
    // return into is being torn down with the application.
    struct Abandoned {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<>) const noexcept {}
        void await_resume() const noexcept {}
    };
    QCoro::Task<> releaseIfIdle();
    QCoro::Task<> proveUltraAlongside(CancellationToken cancellation = {});

    static std::vector<ComputeUnits> computeUnitCandidates(std::optional<ComputeUnits> preferred);
    static QString errorText(std::exception_ptr error);

    // Reacts to one memory-pressure event (normally delivered by the source).
    QCoro::Task<> handleMemoryPressure(MemoryPressureLevel level);

Q_SIGNALS:
    void loadFinished();
    void warmupFinished();

private:
    struct Waiter {
        std::coroutine_handle<> handle;
    };
    struct TurnAwaiter;

    QCoro::Task<> loadBody();
    // Internal coroutines take their arguments by reference: each is awaited at once by its caller,
    // and g++ 12 destroys by-value class arguments of an awaited coroutine call twice.
    using UnitList = std::optional<std::vector<ComputeUnits>>;
    QCoro::Task<ComputeUnits> loadModels(const UnitList& units);
    QCoro::Task<ComputeUnits> attempt(const UnitList& units);
    QCoro::Task<ComputeUnits> candidateLoop(const QString& folder, const UnitList& units);
    // The samples belong to the caller, which awaits the call at once.
    QCoro::Task<QString> runDecodeTurn(std::span<const float> samples, bool dictation,
                                       const CancellationToken& cancellation);
    QCoro::Task<ASRResult> decodeOn(AsrManaging* manager, std::span<const float> samples, const DecodeBias& bias,
                                    const CancellationToken& cancellation);
    QCoro::Task<bool> recoverFromDecodeFailure();
    void finishDecodeTurn(bool dictation);

    void startWarmup();
    QCoro::Task<> stopWarmup();
    void scheduleIdleUnload();
    void scheduleTrim();
    void installMemoryPressureSource();
    void finishUltraProof();
    bool canLoadFromDisk() const;
    ModelDownloads* downloads() const;
    void emitEvent(AsrEngineEvent event);
    void logInfo(const QString& message) const;
    void logError(const QString& message) const;

    std::unique_ptr<AsrEngineBackend> backend_;
    Clock& clock_;
    MemoryPressureSource* memoryPressure_;
    std::unique_ptr<LinuxMemoryPressure> ownMemoryPressure_;
    QByteArray logCategoryName_;
    std::unique_ptr<QLoggingCategory> log_;

    std::optional<std::vector<TokenTiming>> lastTokenTimings_;
    std::shared_ptr<AsrManaging> manager_;
    std::optional<ComputeUnits> activeComputeUnits_;
    std::optional<ComputeUnits> sessionAutomaticFallbackUnits_;
    bool loading_ = false;
    int64_t transcribing_ = 0;
    bool loadsV3Only_ = false;
    bool provingUltra_ = false;
    bool decoding_ = false;
    std::deque<std::shared_ptr<Waiter>> decodeWaiters_;
    TimerHandle idleTimer_;
    TimerHandle trimTimer_;
    bool idleArmed_ = false;
    bool memoryPressureInstalled_ = false;
    bool dictationSpanOpen_ = false;

    struct Warmup {
        CancellationToken token;
        std::shared_ptr<bool> running;
    };
    std::optional<Warmup> warmup_;
    CancellationToken closing_ = CancellationToken::make();
    SerialExecutor work_{QStringLiteral("asr-engine")};
    SerialExecutor proofWork_{QStringLiteral("asr-proof")};
    // `shutdown` at the quit's last stage, while the event loop still runs.
    QuitSequence::Registration quitStep_;
};

}  // namespace tessaline
