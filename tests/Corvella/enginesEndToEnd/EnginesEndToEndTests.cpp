#include "Corvella/engines/EngineRouter.h"
#include "Corvella/engines/InstalledModelServices.h"
#include "Corvella/engines/ParakeetEngine.h"
#include "Corvella/engines/ParakeetJapaneseEngine.h"
#include "Corvella/engines/TranscriptionService.h"

#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineTranscription/ASR/TranscriptionEnvironment.h"
#include "TessalineTranscription/ModelDownloads/JapaneseModelDownloader.h"
#include "TessalineTranscription/ModelDownloads/ModelDownloadManager.h"
#include "TessalineTranscription/ModelDownloads/ModelUpdateChecker.h"
#include "tests/Corvella/engines/InstalledRelease.h"
#include "tests/TessalineTranscription/ModelDownloadsEndToEnd/ModelServer.h"
#include "TessalineUtils/Preferences.h"
#include "support/TestSupport.h"
#include "tests/Corvella/engines/InstalledModels.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace corvella;
using testsupport::await;

namespace {

const QString kModels = QStringLiteral(CORVELLA_ML_TEST_MODELS);

// Silence with a one-second tone per word (the tones the test networks hear as words).
std::vector<float> speech(const QString& tonesFile, double seconds,
                          const std::vector<std::pair<QString, double>>& words) {
    QFile file(QDir(kModels).filePath(tonesFile));
    file.open(QIODevice::ReadOnly);
    const QJsonObject tones = QJsonDocument::fromJson(file.readAll()).object();
    std::vector<float> samples(static_cast<size_t>(seconds * 16000), 0.0f);
    for (const auto& [word, start] : words) {
        const double f = tones.value(word).toDouble();
        const auto from = static_cast<size_t>(start * 16000);
        for (size_t i = 0; i < 16000 && from + i < samples.size(); ++i)
            samples[from + i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * f * static_cast<double>(i) / 16000.0));
    }
    return samples;
}

class InstalledJapanese final : public JapaneseModelInstallation {
public:
    bool isInstalled() override { return QFileInfo::exists(JapaneseModelLoader::defaultFolder()); }
    QCoro::Task<> ensureInstalled() override { co_return; }
    QCoro::Task<> repairFile(QString, QString) override { co_return; }
};

}  // namespace

TEST(EnginesEndToEndTest, TheRouterHearsTheTonesInEnglishAndJapanese) {
    testsupport::IsolatedHome home;
    tessaline::TranscriptionRuntime::use(
        {QStringLiteral("CorvellaTranscribe"), QStringLiteral("com.corvella.app"), std::nullopt});
    const QString root = tessaline::AsrModels::modelsRootDirectory(QStringLiteral("com.corvella.app"));
    ASSERT_TRUE(enginetest::installRelease(kModels + QStringLiteral("/parakeet-ultra-coreml"),
                                           root + QStringLiteral("/parakeet-ultra-coreml")));
    ASSERT_TRUE(enginetest::installRelease(kModels + u'/' + JapaneseModelLoader::folderName,
                                           root + u'/' + JapaneseModelLoader::folderName));

    tessaline::Preferences prefs(home.path() + QStringLiteral("/prefs.conf"));
    TranscriptionService::Options options;
    options.checksForUpdates = false;
    options.preferences = &prefs;
    TranscriptionService service(std::make_shared<enginetest::InstalledRelease>(), std::move(options));
    AsrGate gate;
    auto parakeet = std::make_shared<ParakeetEngine>(&service, &gate);
    auto japanese = std::make_shared<ParakeetJapaneseEngine>(std::make_shared<InstalledJapanese>(),
                                                             ParakeetJapaneseEngine::Options{});
    EngineRouter router({parakeet, japanese});

    const auto english = await(router.transcribe(
        speech(QStringLiteral("tiny_tones.json"), 8, {{"bravo", 0.5}, {"charlie", 2.0}, {".", 3.2}, {"delta", 5.5}}),
        LocaleLanguage(QStringLiteral("en-US"))));
    EXPECT_EQ(english.locale, LocaleLanguage(QStringLiteral("en")));
    EXPECT_EQ(english.text(), QStringLiteral("bravo charlie. delta"));
    // Each one-second tone is one short word, so every pause splits; the full stop joins its word.
    ASSERT_EQ(english.segments.size(), 3u);
    EXPECT_EQ(english.segments[1].text, QStringLiteral("charlie."));
    EXPECT_GT(english.segments[2].start, 5.0);
    EXPECT_TRUE(service.modelState().is(ModelState::Kind::ready));

    // Japanese over two windows: a word in each, joined without spaces.
    const auto japaneseText = await(
        router.transcribe(speech(QStringLiteral("tiny_tones_ja.json"), 20, {{"東京", 1.0}, {"猫", 4.0}, {"海", 17.0}}),
                          LocaleLanguage(QStringLiteral("ja-JP"))));
    EXPECT_EQ(japaneseText.locale, LocaleLanguage(QStringLiteral("ja")));
    EXPECT_EQ(japaneseText.text(), QStringLiteral("東京猫海"));
    EXPECT_DOUBLE_EQ(japaneseText.segments.front().end, 20.0);
    tessaline::TranscriptionRuntime::setEnvironment(std::nullopt);
}

TEST(EnginesEndToEndTest, ModelsInstalledFromTheServerAreHeardThroughTheRouter) {
    testsupport::IsolatedHome home;
    modelserver::ModelServer server;
    ASSERT_TRUE(server.running());
    modelserver::publishRelease(server, kModels);
    const QByteArray japaneseManifest = modelserver::publishJapanese(server, kModels);

    auto store = std::make_shared<tessaline::InMemoryModelInstallStore>();
    const tessaline::ModelDownloadConfiguration configuration(server.base(), QStringLiteral("v4"), store, nullptr);
    tessaline::TranscriptionRuntime::use(
        {QStringLiteral("CorvellaTranscribe"), QStringLiteral("com.corvella.app"), configuration});
    const QString root = tessaline::AsrModels::modelsRootDirectory(QStringLiteral("com.corvella.app"));
    tessaline::ModelDownloadManager manager(
        configuration, tessaline::ModelInstaller(root, store, QStringLiteral("v4"), QStringLiteral("1 (1)")));
    tessaline::ModelUpdateChecker checker([configuration] { return configuration; });
    tessaline::JapaneseModelDownloader downloader(modelserver::sha(japaneseManifest),
                                                  {server.base() + QStringLiteral("/parakeet-0.6b-ja-coreml/")}, root);

    tessaline::Preferences prefs(home.path() + QStringLiteral("/prefs.conf"));
    TranscriptionService::Options options;
    options.preferences = &prefs;
    TranscriptionService service(std::make_shared<ManagerModelDownloads>(manager, checker), std::move(options));
    QList<ModelState::Kind> states;
    std::vector<double> progress;
    QObject::connect(&service, &TranscriptionService::modelStateChanged, [&] {
        const ModelState& state = service.modelState();
        if (states.isEmpty() || states.back() != state.kind) states << state.kind;
        if (state.is(ModelState::Kind::downloading)) progress.push_back(state.progress);
    });
    AsrGate gate;
    EngineRouter router({std::make_shared<ParakeetEngine>(&service, &gate),
                         std::make_shared<ParakeetJapaneseEngine>(
                             std::make_shared<DownloaderJapaneseInstallation>(downloader),
                             ParakeetJapaneseEngine::Options{})});

    // Nothing installed: the first English transcription downloads, loads and then hears the tones.
    const auto english = await(router.transcribe(
        speech(QStringLiteral("tiny_tones.json"), 8, {{"bravo", 0.5}, {"charlie", 2.0}, {".", 3.2}, {"delta", 5.5}}),
        LocaleLanguage(QStringLiteral("en-US"))));
    EXPECT_EQ(english.text(), QStringLiteral("bravo charlie. delta"));
    EXPECT_EQ(states, (QList<ModelState::Kind>{ModelState::Kind::downloading, ModelState::Kind::loading,
                                               ModelState::Kind::ready}));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_GT(progress.back(), 0.5);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(store->installedVersion(), QStringLiteral("4.0"));
    EXPECT_EQ(server.count(QStringLiteral("Encoder.mlmodelc.tar.gz.part2")), 1);

    // Japanese is installed in the background by the first request, which says so.
    const auto japaneseSpeech =
        speech(QStringLiteral("tiny_tones_ja.json"), 20, {{"東京", 1.0}, {"猫", 4.0}, {"海", 17.0}});
    try {
        await(router.transcribe(japaneseSpeech, LocaleLanguage(QStringLiteral("ja-JP"))));
        ADD_FAILURE() << "transcribed Japanese before it was installed";
    } catch (const TranscriptionEngineError& error) {
        EXPECT_EQ(error.kind(), TranscriptionEngineErrorCode::modelUnavailable);
    }
    ASSERT_TRUE(testsupport::spinUntil([&] { return downloader.isInstalled() && !downloader.isInstalling(); }));
    const auto japanese = await(router.transcribe(japaneseSpeech, LocaleLanguage(QStringLiteral("ja-JP"))));
    EXPECT_EQ(japanese.text(), QStringLiteral("東京猫海"));
    tessaline::TranscriptionRuntime::setEnvironment(std::nullopt);
}
