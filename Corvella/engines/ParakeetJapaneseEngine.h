#pragma once

#include "Corvella/engines/SharedRun.h"
#include "Corvella/engines/TranscriptionEngine.h"
#include "Corvella/postprocess/JapaneseVocabulary.h"

#include "TessalineTranscription/ASR/MemoryPressure.h"
#include "TessalineTranscription/ModelDownloads/DownloadAmount.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/QuitSequence.h"
#include "TessalineUtils/SerialExecutor.h"
#include "platform/ml/Model.h"
#include "platform/ml/Runtime.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace corvella {

struct JapaneseLoadedModels {
    platform::ml::ModelPtr preprocessor;
    platform::ml::ModelPtr encoder;
    platform::ml::ModelPtr ctcDecoder;
    std::shared_ptr<const JapaneseVocabulary> vocabulary;
};

// Loads the installed Japanese model (blocking; the engine runs it off the main thread).
class JapaneseModelLoading {
public:
    virtual ~JapaneseModelLoading() = default;
    virtual JapaneseLoadedModels load() = 0;
};

class JapaneseModelLoader final : public JapaneseModelLoading {
public:
    static inline const QString folderName = QStringLiteral("parakeet-0.6b-ja-coreml");
    static inline const QString preprocessorFile = QStringLiteral("Preprocessor.mlmodelc");
    static inline const QString encoderFile = QStringLiteral("Encoder.mlmodelc");
    static inline const QString ctcDecoderFile = QStringLiteral("CtcDecoder.mlmodelc");
    static inline const QString vocabularyFile = QStringLiteral("vocab.json");

    // `folder`: none means "parakeet-0.6b-ja-coreml" under the application's models root.
    explicit JapaneseModelLoader(std::optional<QString> folder = std::nullopt,
                                 platform::ml::Runtime& runtime = platform::ml::Runtime::standard());
    static QString defaultFolder();
    JapaneseLoadedModels load() override;

private:
    platform::ml::ModelPtr loadModel(const QString& folder, const QString& name, platform::ml::ComputeUnits units);
    std::optional<QString> folder_;
    platform::ml::Runtime& runtime_;
};

// What the engine uses of the Japanese model downloader.
class JapaneseModelInstallation {
public:
    virtual ~JapaneseModelInstallation() = default;
    virtual bool isInstalled() = 0;
    // Installs the model, joining an installation already running.
    virtual QCoro::Task<> ensureInstalled() = 0;
    // Downloads one file of the model again into `folder`.
    virtual QCoro::Task<> repairFile(QString fileName, QString folder) = 0;
    // The running installation's share done; none when none runs or nothing is done yet.
    virtual std::optional<double> progress() { return std::nullopt; }
    // Its bytes as they come; none when none runs or the size is not known yet.
    virtual std::optional<tessaline::DownloadAmount> amount() { return std::nullopt; }
    // Whether an installation can run on this computer at all (a model host is configured and the
    // build pins the model it accepts).
    virtual bool canInstall() { return true; }
    virtual bool isInstalling() { return false; }

    // Where the model stands for someone about to dictate in Japanese.
    enum class Availability { installed, installing, notInstalled, unavailable };
    Availability availability();
    // What a dictation in Japanese says when the model is not there: empty once installed.
    QString missingMessage();
    // Starts the installation, or joins the running one, without waiting for it.
    static void startInstalling(std::shared_ptr<JapaneseModelInstallation> installation);

    // The process's installation; until the downloader installs itself, one that finds nothing
    // installed and cannot install.
    static std::shared_ptr<JapaneseModelInstallation> shared();
    static void setShared(std::shared_ptr<JapaneseModelInstallation> installation);
};

// Japanese through its own CTC model, in fixed 15 s windows. Main thread; inference runs on a worker.
class ParakeetJapaneseEngine final : public QObject, public TranscriptionEngine {
    Q_OBJECT
public:
    static constexpr int64_t windowSamples = 240000;

    struct Options {
        std::shared_ptr<JapaneseModelLoading> loader;  // none: JapaneseModelLoader
        tessaline::Duration idleUnloadDelay = std::chrono::seconds(28800);
        std::function<QCoro::Task<bool>()> isDictationOpen;
        tessaline::Clock* clock = nullptr;
        tessaline::MemoryPressureSource* memoryPressure = nullptr;  // none: the system's
    };

    ParakeetJapaneseEngine(std::shared_ptr<JapaneseModelInstallation> installation, Options options,
                           QObject* parent = nullptr);
    ~ParakeetJapaneseEngine() override;

    const LocaleLanguages& supportedLanguages() const override { return supportedLanguages_; }
    bool requiresModelDownload() const override { return true; }
    QCoro::Task<> prepare(LocaleLanguage language) override;
    QCoro::Task<> prewarm(LocaleLanguage language) override;
    QCoro::Task<Transcript> transcribe(tessaline::SharedSamples samples, LocaleLanguage language) override;

    bool isLoaded() const { return loaded_.has_value(); }
    JapaneseModelInstallation& installation() const { return *installation_; }
    bool hasIdleUnload() const { return idleUnload_.isActive(); }
    QCoro::Task<> handleMemoryPressure(tessaline::MemoryPressureLevel level);
    // The quit path the main engine has: nothing new starts; a model load under way, which nothing stops, is
    // left to finish while the process ends without the exit handlers it may be using; a recognition is
    // waited for.
    void shutdown();

private:
    QCoro::Task<> ensureLoaded(const LocaleLanguage& language);
    QCoro::Task<> loadBody();
    QCoro::Task<JapaneseLoadedModels> loadRepairingVocabulary();
    QCoro::Task<JapaneseLoadedModels> runLoader();
    void scheduleIdleUnload();
    void cancelIdleUnload();
    void unload();
    void installMemoryPressureSource();
    static QString recognizeWindows(const JapaneseLoadedModels& models, std::span<const float> samples);

    LocaleLanguages supportedLanguages_;
    std::shared_ptr<JapaneseModelInstallation> installation_;
    std::shared_ptr<JapaneseModelLoading> loader_;
    tessaline::Duration idleUnloadDelay_;
    std::function<QCoro::Task<bool>()> isDictationOpen_;
    tessaline::Clock& clock_;
    tessaline::MemoryPressureSource* memoryPressure_;
    std::unique_ptr<tessaline::LinuxMemoryPressure> ownMemoryPressure_;
    bool memoryPressureInstalled_ = false;
    std::optional<JapaneseLoadedModels> loaded_;
    // Preparations that come while the models load wait for that load instead of loading again.
    SharedRun loading_;
    tessaline::TimerHandle idleUnload_;
    // Left undestroyed when a load was left running at quit: its pool would wait for that load.
    std::unique_ptr<tessaline::SerialExecutor> work_ = std::make_unique<tessaline::SerialExecutor>(QStringLiteral("ja-engine"));
    int loadsUnderWay_ = 0;
    bool closing_ = false;
    tessaline::QuitSequence::Registration quitStep_;
};

}  // namespace corvella
