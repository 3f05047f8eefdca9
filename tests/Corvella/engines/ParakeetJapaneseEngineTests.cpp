#include "Corvella/engines/ParakeetJapaneseEngine.h"

#include "FakeEngines.h"
#include "platform/ml/fake/ScriptedModel.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace corvella;
using namespace enginetest;
using namespace std::chrono_literals;
using testsupport::await;
namespace ml = platform::ml;

namespace {

const LocaleLanguage ja(QStringLiteral("ja"));

class FakeInstallation final : public JapaneseModelInstallation {
public:
    bool isInstalled() override { return installed; }
    QCoro::Task<> ensureInstalled() override {
        ++installs;
        co_return;
    }
    QCoro::Task<> repairFile(QString fileName, QString folder) override {
        repairs.append(fileName + u'@' + folder);
        if (repairWritesEmpty) {
            QFile file(QDir(folder).filePath(fileName));
            file.open(QIODevice::WriteOnly);
            file.write(repairContent);
        }
        co_return;
    }
    bool canInstall() override { return installable; }
    bool isInstalling() override { return installing; }
    bool installed = true;
    bool installable = true;
    bool installing = false;  // what an installation started reports while it runs
    int installs = 0;
    QStringList repairs;
    bool repairWritesEmpty = false;
    QByteArray repairContent;
};

// Three scripted networks: every window reads as token 1 then 2 (two frames), and the preprocessor
// records how many real samples each window had.
struct FakeNetworks {
    std::shared_ptr<ml::ScriptedModel> preprocessor = std::make_shared<ml::ScriptedModel>(ml::ModelDescription{
        {{"audio_signal", ml::DataType::Float32, {1, 240000}}, {"audio_length", ml::DataType::Int32, {1}}}, {}});
    std::shared_ptr<ml::ScriptedModel> encoder = std::make_shared<ml::ScriptedModel>(ml::ModelDescription{
        {{"mel_features", ml::DataType::Float32, {1, 4, -1}}, {"mel_length", ml::DataType::Int32, {1}}}, {}});
    std::shared_ptr<ml::ScriptedModel> ctc = std::make_shared<ml::ScriptedModel>(
        ml::ModelDescription{{{"encoder_output", ml::DataType::Float32, {1, 4, -1}}}, {}});
    std::vector<int> lengths;
    bool dropMel = false;

    FakeNetworks() {
        preprocessor->setRecordsInputs(false);
        preprocessor->setHandler([this](const ml::FeatureProvider& in) {
            lengths.push_back(static_cast<int>(in.featureValue("audio_length").value(0)));
            ml::DictionaryFeatureProvider out{{"mel_features", ml::makeFloatArray({1, 4, 3})}};
            if (!dropMel) out.set("mel_length", ml::makeIntArray({1}, {3}));
            return out;
        });
        encoder->setHandler([](const ml::FeatureProvider&) {
            return ml::DictionaryFeatureProvider{{"encoder", ml::makeFloatArray({1, 4, 3})},
                                                 {"encoder_length", ml::makeIntArray({1}, {2})}};
        });
        // Vocabulary of 3 pieces: classes 0, 1, 2 and the blank 3; the third frame is past the length.
        ctc->setHandler([](const ml::FeatureProvider&) {
            return ml::DictionaryFeatureProvider{
                {"ctc_logits", ml::makeFloatArray({1, 3, 4}, {0, 9, 0, 0, 0, 0, 9, 0, 9, 0, 0, 0})}};
        });
    }
};

class FakeLoader final : public JapaneseModelLoading {
public:
    FakeLoader(FakeNetworks& networks, QString vocabularyPath)
        : networks_(networks), path_(std::move(vocabularyPath)) {}
    JapaneseLoadedModels load() override {
        ++loads;
        return {networks_.preprocessor, networks_.encoder, networks_.ctc,
                std::make_shared<const JapaneseVocabulary>(path_)};
    }
    std::atomic<int> loads{0};

private:
    FakeNetworks& networks_;
    QString path_;
};

class FakePressure final : public tessaline::MemoryPressureSource {
public:
    void setHandler(std::function<void(tessaline::MemoryPressureLevel)> h) override { handler = std::move(h); }
    std::function<void(tessaline::MemoryPressureLevel)> handler;
};

struct JapaneseFixture {
    QTemporaryDir dir;
    tessaline::ManualClock clock;
    FakeNetworks networks;
    FakePressure pressure;
    bool dictationOpen = false;
    std::shared_ptr<FakeInstallation> installation = std::make_shared<FakeInstallation>();
    std::shared_ptr<FakeLoader> loader;
    std::unique_ptr<ParakeetJapaneseEngine> engine;

    JapaneseFixture() {
        writeVocabulary(R"(["<unk>","猫","犬"])");
        loader = std::make_shared<FakeLoader>(networks, vocabularyPath());
        ParakeetJapaneseEngine::Options options;
        options.loader = loader;
        options.clock = &clock;
        options.memoryPressure = &pressure;
        options.isDictationOpen = [this]() -> QCoro::Task<bool> { co_return dictationOpen; };
        engine = std::make_unique<ParakeetJapaneseEngine>(installation, std::move(options));
    }
    QString vocabularyPath() const { return dir.filePath(QStringLiteral("vocab.json")); }
    void writeVocabulary(const QByteArray& json) const {
        QFile file(vocabularyPath());
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(json);
    }
};

}  // namespace

TEST(ParakeetJapaneseEngineTests, FifteenSecondWindowsWithTheirRealLengths) {
    struct Case {
        int64_t samples;
        std::vector<int> lengths;
        double end;
    };
    for (const auto& c : {Case{240000, {240000}, 15.0}, Case{240001, {240000, 1}, 240001 / 16000.0},
                          Case{592000, {240000, 240000, 112000}, 37.0}}) {
        SCOPED_TRACE(c.samples);
        JapaneseFixture f;
        const auto transcript = await(f.engine->transcribe(std::vector<float>(static_cast<size_t>(c.samples)), ja));
        EXPECT_EQ(f.networks.lengths, c.lengths);
        QString text;
        for (size_t i = 0; i < c.lengths.size(); ++i) text += QStringLiteral("猫犬");
        EXPECT_EQ(transcript, (Transcript{{{text, 0, c.end}}, ja}));
        EXPECT_TRUE(f.engine->hasIdleUnload());
    }
}

TEST(ParakeetJapaneseEngineTests, EmptyAudioAndOtherLanguagesTouchNothing) {
    JapaneseFixture f;
    f.installation->installed = false;
    EXPECT_EQ(await(f.engine->transcribe({}, ja)), (Transcript{{{QString(), 0, 0}}, ja}));
    const auto error = engineError([&] { await(f.engine->prepare(LocaleLanguage(QStringLiteral("en")))); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TranscriptionEngineErrorCode::unsupportedLanguage);
    EXPECT_EQ(f.installation->installs, 0);
    EXPECT_EQ(f.loader->loads, 0);
}

TEST(ParakeetJapaneseEngineTests, AMissingModelStartsTheInstallationAndSaysSo) {
    JapaneseFixture f;
    f.installation->installed = false;
    f.installation->installing = true;
    for (int i = 0; i < 2; ++i) {
        const auto error = engineError([&] { await(f.engine->prepare(ja)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->reason(), QStringLiteral("Japanese is still downloading."));
    }
    EXPECT_EQ(f.installation->installs, 2);  // the downloader joins a running installation
    const auto error = engineError([&] { await(f.engine->transcribe(std::vector<float>(100), ja)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TranscriptionEngineErrorCode::modelUnavailable);
    EXPECT_FALSE(f.engine->isLoaded());
}

// Never "still downloading" while nothing downloads: a model this computer cannot fetch is said to
// be unavailable, and one whose download ended without it is offered from the Languages page.
TEST(ParakeetJapaneseEngineTests, AMissingModelThatIsNotDownloadingSaysWhy) {
    struct Case {
        bool installable;
        const char* reason;
        int installs;
    };
    const Case cases[] = {
        {false, "Japanese isn\u2019t available on this computer: its model can\u2019t be downloaded.", 0},
        {true, "Japanese isn\u2019t downloaded yet. Download it in Settings \u2192 Languages.", 1},
    };
    for (const Case& c : cases) {
        JapaneseFixture f;
        f.installation->installed = false;
        f.installation->installable = c.installable;
        const auto error = engineError([&] { await(f.engine->transcribe(std::vector<float>(100), ja)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), TranscriptionEngineErrorCode::modelUnavailable);
        EXPECT_EQ(error->reason(), QString::fromUtf8(c.reason));
        EXPECT_EQ(f.installation->installs, c.installs);
    }
}

TEST(ParakeetJapaneseEngineTests, PreparationsDuringALoadShareIt) {
    JapaneseFixture f;
    // The launch's warm-up, the key's and the release's, all before the first load ends.
    std::vector<QCoro::Task<>> preparing;
    for (int i = 0; i < 4; ++i) preparing.push_back(f.engine->prepare(ja));
    for (auto& p : preparing) await(std::move(p));
    EXPECT_EQ(f.loader->loads, 1);
    EXPECT_TRUE(f.engine->isLoaded());
}

TEST(ParakeetJapaneseEngineTests, ABrokenVocabularyIsDownloadedAgainOnce) {
    JapaneseFixture f;
    f.writeVocabulary("[]");
    f.installation->repairWritesEmpty = true;
    f.installation->repairContent = R"(["<unk>","猫","犬"])";
    await(f.engine->prepare(ja));
    EXPECT_TRUE(f.engine->isLoaded());
    EXPECT_EQ(f.installation->repairs, QStringList{QStringLiteral("vocab.json@") + f.dir.path()});

    JapaneseFixture g;
    g.writeVocabulary("[]");
    g.installation->repairWritesEmpty = true;
    g.installation->repairContent = "[]";
    EXPECT_THROW(await(g.engine->prepare(ja)), JapaneseVocabulary::VocabularyError);
    EXPECT_EQ(g.installation->repairs.size(), 1);
    EXPECT_FALSE(g.engine->isLoaded());
}

TEST(ParakeetJapaneseEngineTests, MissingFeaturesAreReportedAsAnUnavailableModel) {
    JapaneseFixture f;
    f.networks.dropMel = true;
    const auto error = engineError([&] { await(f.engine->transcribe(std::vector<float>(100), ja)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TranscriptionEngineErrorCode::modelUnavailable);
    EXPECT_EQ(error->reason(), QStringLiteral("Preprocessor returned no mel features."));
    EXPECT_TRUE(f.engine->isLoaded());  // a failed transcription keeps the models
    EXPECT_TRUE(f.engine->hasIdleUnload());

    // A vocabulary from another version: the decoder's error becomes a recognition failure.
    JapaneseFixture g;
    g.writeVocabulary(R"(["a","b"])");
    const auto mismatch = engineError([&] { await(g.engine->transcribe(std::vector<float>(100), ja)); });
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->kind(), TranscriptionEngineErrorCode::recognitionFailed);
    EXPECT_TRUE(mismatch->reason().startsWith(QStringLiteral("CTC logits carry 4 classes")));
}

TEST(ParakeetJapaneseEngineTests, IdleAndCriticalMemoryPressureOutsideADictationUnload) {
    JapaneseFixture f;
    await(f.engine->prepare(ja));
    f.clock.advance(28799s);
    EXPECT_TRUE(f.engine->isLoaded());
    await(f.engine->transcribe(std::vector<float>(100), ja));  // use restarts the countdown
    f.clock.advance(28799s);
    EXPECT_TRUE(f.engine->isLoaded());
    f.clock.advance(1s);
    EXPECT_FALSE(f.engine->isLoaded());

    await(f.engine->prepare(ja));
    ASSERT_TRUE(f.pressure.handler);
    await(f.engine->handleMemoryPressure(tessaline::MemoryPressureLevel::warning));
    EXPECT_TRUE(f.engine->isLoaded());
    f.dictationOpen = true;
    await(f.engine->handleMemoryPressure(tessaline::MemoryPressureLevel::critical));
    EXPECT_TRUE(f.engine->isLoaded());
    f.dictationOpen = false;
    await(f.engine->handleMemoryPressure(tessaline::MemoryPressureLevel::critical));
    EXPECT_FALSE(f.engine->isLoaded());
    EXPECT_EQ(f.loader->loads, 2);
}

TEST(ParakeetJapaneseEngineTests, TheLoaderNamesWhatIsMissing) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(JapaneseModelLoader::folderName);
    const auto missingFolder = engineError([&] { JapaneseModelLoader(folder).load(); });
    ASSERT_TRUE(missingFolder);
    EXPECT_EQ(missingFolder->reason(), QStringLiteral("Japanese has not been downloaded yet."));
    QDir().mkpath(folder);
    const auto missingModel = engineError([&] { JapaneseModelLoader(folder).load(); });
    ASSERT_TRUE(missingModel);
    EXPECT_EQ(missingModel->reason(), QStringLiteral("Missing Preprocessor.mlmodelc."));
}
