#include "Corvella/engines/ParakeetJapaneseEngine.h"

#include "Corvella/engines/CtcGreedyDecoder.h"
#include "Corvella/engines/EnginesLog.h"

#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineUtils/BundleInfo.h"
#include "TessalineUtils/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <cstring>

namespace corvella {

namespace ml = platform::ml;

// Loader.

JapaneseModelLoader::JapaneseModelLoader(std::optional<QString> folder, ml::Runtime& runtime)
    : folder_(std::move(folder)), runtime_(runtime) {}

QString JapaneseModelLoader::defaultFolder() {
    return QDir(tessaline::AsrModels::modelsRootDirectory(tessaline::BundleInfo::main().identifier()))
        .filePath(folderName);
}

ml::ModelPtr JapaneseModelLoader::loadModel(const QString& folder, const QString& name, ml::ComputeUnits units) {
    const QString path = QDir(folder).filePath(name);
    if (!QFileInfo::exists(path))
        throw TranscriptionEngineError::modelUnavailable(QStringLiteral("Missing ") + name + u'.');
    // Only a network the installation vouches for is opened.
    tessaline::verifyVouchedFile(folder, name, QDir(path).filePath(QLatin1String(ml::kCompiledModelDataFile)));
    ml::ModelConfiguration configuration;
    configuration.computeUnits = units;
    configuration.allowLowPrecisionAccumulationOnGPU = units != ml::ComputeUnits::cpuOnly;
    tessaline::StandardErrorSilencer silence;
    return runtime_.loadModel(path, configuration);
}

JapaneseLoadedModels JapaneseModelLoader::load() {
    const QString folder = folder_ ? *folder_ : defaultFolder();
    if (!QFileInfo::exists(folder))
        throw TranscriptionEngineError::modelUnavailable(QStringLiteral("Japanese has not been downloaded yet."));
    JapaneseLoadedModels models;
    models.preprocessor = loadModel(folder, preprocessorFile, ml::ComputeUnits::cpuOnly);
    models.encoder = loadModel(folder, encoderFile, ml::ComputeUnits::cpuAndNeuralEngine);
    models.ctcDecoder = loadModel(folder, ctcDecoderFile, ml::ComputeUnits::cpuAndNeuralEngine);
    models.vocabulary = std::make_shared<const JapaneseVocabulary>(QDir(folder).filePath(vocabularyFile));
    qCInfo(lcJapaneseModelLoader, "ja models loaded, compute units: preprocessor %d, encoder %d, ctc %d",
           static_cast<int>(models.preprocessor->configuration().computeUnits),
           static_cast<int>(models.encoder->configuration().computeUnits),
           static_cast<int>(models.ctcDecoder->configuration().computeUnits));
    return models;
}

// Installation.

namespace {

class NoJapaneseInstallation final : public JapaneseModelInstallation {
public:
    bool isInstalled() override { return false; }
    bool canInstall() override { return false; }
    QCoro::Task<> ensureInstalled() override {
        throw TranscriptionEngineError::modelUnavailable(QStringLiteral("Japanese has not been downloaded yet."));
        co_return;
    }
    QCoro::Task<> repairFile(QString, QString) override {
        throw TranscriptionEngineError::modelUnavailable(QStringLiteral("Japanese has not been downloaded yet."));
        co_return;
    }
};

std::shared_ptr<JapaneseModelInstallation>& sharedInstallation() {
    static std::shared_ptr<JapaneseModelInstallation> installation = std::make_shared<NoJapaneseInstallation>();
    return installation;
}

}  // namespace

std::shared_ptr<JapaneseModelInstallation> JapaneseModelInstallation::shared() {
    return sharedInstallation();
}

JapaneseModelInstallation::Availability JapaneseModelInstallation::availability() {
    if (isInstalled()) return Availability::installed;
    if (isInstalling()) return Availability::installing;
    return canInstall() ? Availability::notInstalled : Availability::unavailable;
}

QString JapaneseModelInstallation::missingMessage() {
    switch (availability()) {
        case Availability::installed:
            return {};
        case Availability::installing:
            return QCoreApplication::translate("ParakeetJapaneseEngine", "Japanese is still downloading.");
        case Availability::notInstalled:
            return QCoreApplication::translate("ParakeetJapaneseEngine",
                                               "Japanese isn\u2019t downloaded yet. Download it in Settings \u2192 Languages.");
        case Availability::unavailable:
            return QCoreApplication::translate(
                "ParakeetJapaneseEngine", "Japanese isn\u2019t available on this computer: its model can\u2019t be downloaded.");
    }
    return {};
}

void JapaneseModelInstallation::startInstalling(std::shared_ptr<JapaneseModelInstallation> installation) {
    // Runs on by itself; a failure shows as the installation no longer running.
    [](std::shared_ptr<JapaneseModelInstallation> installation) -> QCoro::Task<> {
        try {
            auto installing = installation->ensureInstalled();
            co_await std::move(installing);
        } catch (const std::exception& e) {
            qCWarning(lcParakeetJapaneseEngine, "the ja model could not be installed: %s", e.what());
        }
    }(std::move(installation));
}

void JapaneseModelInstallation::setShared(std::shared_ptr<JapaneseModelInstallation> installation) {
    sharedInstallation() = installation ? std::move(installation) : std::make_shared<NoJapaneseInstallation>();
}

// Engine.

ParakeetJapaneseEngine::ParakeetJapaneseEngine(std::shared_ptr<JapaneseModelInstallation> installation, Options options,
                                               QObject* parent)
    : QObject(parent),
      supportedLanguages_{LocaleLanguage(QStringLiteral("ja"))},
      installation_(std::move(installation)),
      loader_(options.loader ? std::move(options.loader) : std::make_shared<JapaneseModelLoader>()),
      idleUnloadDelay_(options.idleUnloadDelay),
      isDictationOpen_(options.isDictationOpen
                           ? std::move(options.isDictationOpen)
                           : std::function<QCoro::Task<bool>()>([]() -> QCoro::Task<bool> { co_return false; })),
      clock_(options.clock ? *options.clock : tessaline::Clock::system()),
      memoryPressure_(options.memoryPressure),
      quitStep_(tessaline::QuitSequence::add(tessaline::QuitSequence::Stage::release,
                                             QStringLiteral("the Japanese speech engine"), [this]() -> QCoro::Task<> {
                                                 shutdown();
                                                 co_return;
                                             })) {}

ParakeetJapaneseEngine::~ParakeetJapaneseEngine() {
    idleUnload_.cancel();
    if (loadsUnderWay_ > 0 && closing_) {
        // Its pool would wait for the load; the process is ending without its exit handlers anyway.
        (void)work_.release();
        return;
    }
    work_->waitForIdle();
}

void ParakeetJapaneseEngine::shutdown() {
    if (closing_) return;
    closing_ = true;
    idleUnload_.cancel();
    if (loadsUnderWay_ > 0) {
        qCInfo(lcParakeetJapaneseEngine, "quitting: the Japanese model load under way is left to finish on its own");
        work_->leaveRunning();
        return;
    }
    work_->waitForIdle();
}

QCoro::Task<> ParakeetJapaneseEngine::prepare(LocaleLanguage language) {
    auto loading = ensureLoaded(language);
    co_await std::move(loading);
}

QCoro::Task<> ParakeetJapaneseEngine::prewarm(LocaleLanguage language) {
    auto loading = ensureLoaded(language);
    co_await std::move(loading);
}

QCoro::Task<> ParakeetJapaneseEngine::ensureLoaded(const LocaleLanguage& language) {
    if (!supports(language)) throw TranscriptionEngineError::unsupportedLanguage(language);
    cancelIdleUnload();
    std::exception_ptr failure;
    try {
        auto loading = loading_.run([this] { return loadBody(); });
        co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    scheduleIdleUnload();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> ParakeetJapaneseEngine::loadBody() {
    if (loaded_) co_return;
    if (!installation_->isInstalled()) {
        // The installation runs on in the background (a second one joins the first); the message
        // says what is really going on, downloading or not possible here.
        if (installation_->canInstall()) JapaneseModelInstallation::startInstalling(installation_);
        throw TranscriptionEngineError::modelUnavailable(installation_->missingMessage());
    }
    auto loading = loadRepairingVocabulary();
    auto models = co_await std::move(loading);
    loaded_ = std::move(models);
    installMemoryPressureSource();
    qCDebug(lcParakeetJapaneseEngine, "loaded ja models, vocab %lld",
            static_cast<long long>(loaded_->vocabulary->tokens().size()));
}

QCoro::Task<JapaneseLoadedModels> ParakeetJapaneseEngine::runLoader() {
    if (closing_) throw TranscriptionEngineError::notPrepared();
    auto loader = loader_;
    // A named task: g++ 12 destroys temporaries of a co_await operand (here the closure) twice.
    auto loading = work_->run([loader] { return loader->load(); });
    ++loadsUnderWay_;
    std::optional<JapaneseLoadedModels> models;
    std::exception_ptr failure;
    try {
        models = co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    --loadsUnderWay_;
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*models);
}

QCoro::Task<JapaneseLoadedModels> ParakeetJapaneseEngine::loadRepairingVocabulary() {
    QString damaged;
    try {
        auto loading = runLoader();
        co_return co_await std::move(loading);
    } catch (const JapaneseVocabulary::VocabularyError& error) {
        damaged = error.path();
    }
    const QFileInfo file(damaged);
    qCDebug(lcParakeetJapaneseEngine, "ja vocab invalid - re-downloading %s", qUtf8Printable(file.fileName()));
    QFile::remove(damaged);
    auto repairing = installation_->repairFile(file.fileName(), file.absolutePath());
    co_await std::move(repairing);
    auto loading = runLoader();
    co_return co_await std::move(loading);
}

QCoro::Task<Transcript> ParakeetJapaneseEngine::transcribe(tessaline::SharedSamples samples, LocaleLanguage language) {
    if (!supports(language)) throw TranscriptionEngineError::unsupportedLanguage(language);
    if (samples.empty()) co_return Transcript{{{QString(), 0, 0}}, language};
    cancelIdleUnload();
    std::exception_ptr failure;
    QString text;
    try {
        if (!loaded_) {
            auto loading = loadBody();
            co_await std::move(loading);
            if (!loaded_) throw TranscriptionEngineError::notPrepared();
        }
        // The models are held for the whole call: an unload meanwhile does not free them.
        const JapaneseLoadedModels models = *loaded_;
        const std::span<const float> input = samples.span();
        try {
            auto recognizing = work_->run([models, input] { return recognizeWindows(models, input); });
            text = co_await std::move(recognizing);
        } catch (const TranscriptionEngineError&) {
            throw;
        } catch (...) {
            throw TranscriptionEngineError::recognitionFailed(localizedDescription(std::current_exception()));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    scheduleIdleUnload();
    if (failure) std::rethrow_exception(failure);
    co_return Transcript{{{text, 0, static_cast<double>(samples.size()) / kEngineSampleRate}}, language};
}

QString ParakeetJapaneseEngine::recognizeWindows(const JapaneseLoadedModels& models, std::span<const float> samples) {
    const int64_t count = static_cast<int64_t>(samples.size());
    const int64_t vocabularySize = models.vocabulary->tokens().size();
    QString text;
    ml::MultiArray audio({1, windowSamples}, ml::DataType::Float32);
    ml::MultiArray length({1}, ml::DataType::Int32);
    for (int64_t from = 0; from < count; from += windowSamples) {
        const int64_t n = std::min(windowSamples, count - from);
        // Every window has the same shape: the tail is zeros and "audio_length" tells what is real.
        audio.fill(0);
        std::memcpy(audio.data<float>(), samples.data() + from, static_cast<size_t>(n) * sizeof(float));
        length.data<int32_t>()[0] = static_cast<int32_t>(n);
        const auto mel = models.preprocessor->prediction(
            ml::DictionaryFeatureProvider{{"audio_signal", audio}, {"audio_length", length}});
        const auto melFeatures = mel.featureValue("mel_features");
        const auto melLength = mel.featureValue("mel_length");
        if (!melFeatures || !melLength)
            throw TranscriptionEngineError::modelUnavailable(QStringLiteral("Preprocessor returned no mel features."));
        const auto encoded = models.encoder->prediction(
            ml::DictionaryFeatureProvider{{"mel_features", melFeatures}, {"mel_length", melLength}});
        const auto hidden = encoded.featureValue("encoder");
        if (!hidden)
            throw TranscriptionEngineError::modelUnavailable(QStringLiteral("Encoder returned no hidden states."));
        const auto frames = encoded.featureValue("encoder_length");
        if (!frames || frames.count() < 1)
            throw TranscriptionEngineError::modelUnavailable(QStringLiteral("Encoder returned no frame count."));
        const auto decoded = models.ctcDecoder->prediction(ml::DictionaryFeatureProvider{{"encoder_output", hidden}});
        const auto logits = decoded.featureValue("ctc_logits");
        if (!logits)
            throw TranscriptionEngineError::modelUnavailable(QStringLiteral("CTC decoder returned no logits."));
        const auto best = CtcGreedyDecoder::decode(logits, vocabularySize, static_cast<int64_t>(frames.value(0)));
        QList<int> ids;
        ids.reserve(static_cast<qsizetype>(best.tokens.size()));
        for (const int64_t token : best.tokens) ids.append(static_cast<int>(token));
        text += models.vocabulary->decode(ids);
    }
    return text;
}

// Residency.

void ParakeetJapaneseEngine::cancelIdleUnload() {
    idleUnload_.cancel();
    idleUnload_ = {};
}

void ParakeetJapaneseEngine::scheduleIdleUnload() {
    if (!loaded_) return;
    idleUnload_.cancel();
    idleUnload_ = clock_.schedule(idleUnloadDelay_, this, [self = QPointer<ParakeetJapaneseEngine>(this)] {
        if (self) self->unload();
    });
}

void ParakeetJapaneseEngine::unload() {
    idleUnload_ = {};
    if (!loaded_) return;
    loaded_.reset();
    qCDebug(lcParakeetJapaneseEngine, "released ja models after idle");
}

void ParakeetJapaneseEngine::installMemoryPressureSource() {
    if (memoryPressureInstalled_) return;
    memoryPressureInstalled_ = true;
    if (!memoryPressure_) {
        ownMemoryPressure_ = std::make_unique<tessaline::LinuxMemoryPressure>();
        memoryPressure_ = ownMemoryPressure_.get();
    }
    memoryPressure_->setHandler([self = QPointer<ParakeetJapaneseEngine>(this)](tessaline::MemoryPressureLevel level) {
        if (!self) return;
        [](QPointer<ParakeetJapaneseEngine> engine, tessaline::MemoryPressureLevel l) -> QCoro::Task<> {
            if (!engine) co_return;
            auto handling = engine->handleMemoryPressure(l);
            co_await std::move(handling);
        }(self, level);
    });
}

QCoro::Task<> ParakeetJapaneseEngine::handleMemoryPressure(tessaline::MemoryPressureLevel level) {
    QPointer<ParakeetJapaneseEngine> self(this);
    auto asking = isDictationOpen_();
    const bool open = co_await std::move(asking);
    if (!self || level != tessaline::MemoryPressureLevel::critical || open) co_return;
    qCInfo(lcParakeetJapaneseEngine, "memory pressure, releasing the ja models");
    self->unload();
}

}  // namespace corvella

#include "moc_ParakeetJapaneseEngine.cpp"
