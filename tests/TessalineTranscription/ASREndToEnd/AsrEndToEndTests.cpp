#include "TessalineTranscription/ASR/AsrEngine.h"
#include "TessalineTranscription/ASR/AsrManager.h"
#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineTranscription/ASR/DictationStretches.h"
#include "TessalineTranscription/ASR/TranscriptionEnvironment.h"

#include "platform/ml/ModelError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>

using namespace tessaline;
using namespace std::chrono_literals;
namespace ml = platform::ml;

namespace {

const QString kSource = QStringLiteral(CORVELLA_ML_TEST_MODELS "/parakeet-ultra-coreml");
const QStringList kModels{ModelNames::ASR::preprocessorFile, ModelNames::ASR::encoderFile, ModelNames::ASR::decoderFile,
                          ModelNames::ASR::jointFile};

QString sha256(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

void writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// A release folder as the installer leaves it: the files, "manifest.json" naming the archives and the
// vocabulary, and the record of the unpacked files' digests. The networks come from `networks`.
void installRelease(const QString& folder, const QString& networks = kSource) {
    QDir().mkpath(folder);
    QJsonArray files;
    QJsonObject digests;
    for (const auto& model : kModels) {
        QDir().mkpath(folder + '/' + model);
        QFile::copy(networks + '/' + model + QStringLiteral("/coremldata.bin"),
                    folder + '/' + model + QStringLiteral("/coremldata.bin"));
        files.append(
            QJsonObject{{"name", model + QStringLiteral(".tar.gz")}, {"size", 1}, {"sha256", QString(64, '0')}});
        digests.insert(model, sha256(folder + '/' + model + QStringLiteral("/coremldata.bin")));
    }
    const QString vocabulary = folder + '/' + ModelNames::ASR::vocabularyFile;
    QFile::copy(kSource + '/' + ModelNames::ASR::vocabularyFile, vocabulary);
    files.append(QJsonObject{{"name", ModelNames::ASR::vocabularyFile}, {"size", 1}, {"sha256", sha256(vocabulary)}});
    writeFile(folder + QStringLiteral("/manifest.json"),
              QJsonDocument(QJsonObject{{"version", "1.0"}, {"totalSize", 1}, {"files", files}}).toJson());
    writeFile(folder + '/' + AsrModels::verifiedDigestsFileName, QJsonDocument(digests).toJson());
}

double toneFrequency(const QString& word) {
    QFile file(QStringLiteral(CORVELLA_ML_TEST_MODELS "/tiny_tones.json"));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object().value(word).toDouble();
}

// Silence with a one-second tone per word at the given start times (seconds).
std::vector<float> speech(double seconds, const std::vector<std::pair<QString, double>>& words) {
    std::vector<float> samples(static_cast<size_t>(seconds * 16000), 0.0f);
    for (const auto& [word, start] : words) {
        const double f = toneFrequency(word);
        const auto from = static_cast<size_t>(start * 16000);
        for (size_t i = 0; i < 16000 && from + i < samples.size(); ++i)
            samples[from + i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * f * static_cast<double>(i) / 16000.0));
    }
    return samples;
}

// Counts the work a network is given: its calls, and the frames along the last axis of one input.
class CountingModel final : public ml::Model {
public:
    CountingModel(ml::ModelPtr inner, std::string framesOf)
        : inner_(std::move(inner)), framesOf_(std::move(framesOf)) {}
    const ml::ModelDescription& modelDescription() const override { return inner_->modelDescription(); }
    const ml::ModelConfiguration& configuration() const override { return inner_->configuration(); }
    using ml::Model::prediction;
    ml::DictionaryFeatureProvider prediction(const ml::FeatureProvider& inputs,
                                             const ml::PredictionOptions& options) override {
        ++calls;
        if (!framesOf_.empty()) frames += inputs.featureValue(framesOf_).shape().back();
        return inner_->prediction(inputs, options);
    }
    int64_t calls = 0;
    int64_t frames = 0;

private:
    ml::ModelPtr inner_;
    std::string framesOf_;
};

class AsrEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = dir.filePath(QStringLiteral("parakeet-ultra-coreml"));
        installRelease(folder);
    }
    QTemporaryDir dir;
    QString folder;
};

}  // namespace

TEST_F(AsrEndToEndTest, OneWindowGivesTextAndTokenTimings) {
    const AsrModels models = AsrModels::load(folder, ml::ComputeUnits::cpuOnly);
    EXPECT_TRUE(models.hasTopKOutputs);
    AsrManager manager;
    manager.initialize(models);
    EXPECT_EQ(manager.warmup({}).status, AsrManaging::WarmupStatus::succeeded);
    const auto result = manager.transcribe(speech(6, {{"bravo", 0.5}, {"charlie", 3.0}}), {}, {});
    EXPECT_EQ(result.text, "bravo charlie");
    EXPECT_DOUBLE_EQ(result.duration, 6.0);
    ASSERT_TRUE(result.tokenTimings.has_value());
    ASSERT_EQ(result.tokenTimings->size(), 2u);
    EXPECT_EQ(result.tokenTimings->at(0).token, " bravo");
    EXPECT_GE(result.tokenTimings->at(0).startTime, 0.4);
    EXPECT_LE(result.tokenTimings->at(0).startTime, 1.6);
    EXPECT_GE(result.tokenTimings->at(1).startTime, 2.9);
    EXPECT_LE(result.tokenTimings->at(1).startTime, 4.1);
}

TEST_F(AsrEndToEndTest, LongAudioInChunksKeepsTheRecordingsTimeLine) {
    AsrManager manager;
    manager.initialize(AsrModels::load(folder, ml::ComputeUnits::cpuOnly));
    // 30 s: chunks [0, 14.88), [12.88, 27.76), [25.76, 30). A word heard by two chunks one frame apart
    // falls outside the merge's alignment (single-token zones), so the words stay clear of the overlaps.
    const std::vector<std::pair<QString, double>> words{{"bravo", 1.0},  {"charlie", 4.0}, {"delta", 7.0},
                                                        {"echo", 10.0},  {"golf", 16.5},   {"hotel", 19.5},
                                                        {"india", 22.5}, {"kilo", 28.6}};
    const auto result = manager.transcribe(speech(30, words), {}, {});
    EXPECT_EQ(result.text, "bravo charlie delta echo golf hotel india kilo");
    ASSERT_TRUE(result.tokenTimings.has_value());
    // Tokens of later chunks land on the recording's own time line.
    EXPECT_NEAR(result.tokenTimings->at(4).startTime, 16.5, 0.5);
    EXPECT_NEAR(result.tokenTimings->back().startTime, 28.6, 0.5);
    ASSERT_TRUE(result.tokenTimings.has_value());
    for (size_t i = 1; i < result.tokenTimings->size(); ++i)
        EXPECT_GE(result.tokenTimings->at(i).startTime, result.tokenTimings->at(i - 1).startTime);
    EXPECT_DOUBLE_EQ(result.duration, 30.0);
}

TEST_F(AsrEndToEndTest, AReleaseAfterSettledStretchesDecodesOnlyTheTail) {
    AsrModels models = AsrModels::load(folder, ml::ComputeUnits::cpuOnly);
    auto encoder = std::make_shared<CountingModel>(models.encoder, "mel");
    auto joint = std::make_shared<CountingModel>(models.joint, "");
    models.encoder = encoder;
    models.joint = joint;
    AsrManager manager;
    manager.initialize(models);
    auto decode = [&manager](const std::vector<float>& samples) -> QCoro::Task<QString> {
        co_return manager.transcribe(samples, {}, {}).text;
    };
    // 41 s: a word every two seconds, each followed by a second of silence to cut at.
    const QStringList cycle{"bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "kilo", "lima"};
    std::vector<std::pair<QString, double>> words;
    QStringList spoken;
    for (int i = 0; i < 20; ++i) {
        words.emplace_back(cycle[i % cycle.size()], 1.0 + 2.0 * i);
        spoken << cycle[i % cycle.size()];
    }
    const auto recording = speech(41, words);
    ManualClock clock;
    int64_t available = 0;
    StretchSource source{
        [&] { return available; },
        [&](int64_t from, int64_t to) { return std::vector<float>(recording.begin() + from, recording.begin() + to); }};
    DictationStretches stretches(source, DictationStretches::Configuration::dictation(), decode, clock);
    stretches.start();
    while (available < static_cast<int64_t>(recording.size())) {
        available = std::min<int64_t>(available + 4000, static_cast<int64_t>(recording.size()));
        clock.advance(250ms);
    }
    stretches.stopListening();
    ASSERT_GE(stretches.stretchCount(), 2);
    const int64_t tail = static_cast<int64_t>(recording.size()) - stretches.committedSamples();
    ASSERT_GT(tail, 0);

    const int64_t encoderCalls = encoder->calls, melFrames = encoder->frames, jointCalls = joint->calls;
    const auto outcome = testsupport::await(stretches.finish(recording, decode));
    EXPECT_EQ(outcome.text, spoken.join(u' '));
    EXPECT_EQ(outcome.restSamples, tail);
    // The release encodes the tail alone, at its own length (whole encoder frames of 1,280 samples,
    // 160 samples a mel frame, one more at the end), and the joint steps through its frames only.
    EXPECT_EQ(encoder->calls - encoderCalls, 1);
    const int64_t tailFrames = (tail + 1279) / 1280;
    EXPECT_EQ(encoder->frames - melFrames, tailFrames * 8 + 1);
    EXPECT_LE(joint->calls - jointCalls, 2 * tailFrames);
    EXPECT_LT(joint->calls - jointCalls, jointCalls / stretches.stretchCount());
}

TEST(AsrEndToEndPrecision, EveryFormOfTheNetworksGivesTheSameWords) {
    // One window and a recording long enough for three chunks, through every form of the networks.
    const std::vector<std::pair<QString, double>> shortWords{{"bravo", 0.5}, {"charlie", 3.0}};
    const std::vector<std::pair<QString, double>> longWords{{"delta", 1.0},  {"echo", 7.0},     {"golf", 16.5},
                                                            {"hotel", 19.5}, {"juliett", 23.0}, {"kilo", 28.6}};
    for (const char* form : {"", "int8/", "bf16/", "bf16w8/"}) {
        SCOPED_TRACE(form);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("parakeet-ultra-coreml"));
        installRelease(folder, QStringLiteral(CORVELLA_ML_TEST_MODELS "/") + QLatin1String(form) +
                                   QStringLiteral("parakeet-ultra-coreml"));
        AsrManager manager;
        manager.initialize(AsrModels::load(folder, ml::ComputeUnits::cpuOnly));
        EXPECT_EQ(manager.transcribe(speech(6, shortWords), {}, {}).text, "bravo charlie");
        EXPECT_EQ(manager.transcribe(speech(30, longWords), {}, {}).text, "delta echo golf hotel juliett kilo");
    }
}

TEST_F(AsrEndToEndTest, DamagedFilesGiveTheirErrorsNotACrash) {
    const QString encoderData = folder + QStringLiteral("/Encoder.mlmodelc/coremldata.bin");
    // A changed file no record vouches for is refused before the runtime sees it.
    QFile::resize(encoderData, 1000);
    try {
        AsrModels::load(folder, ml::ComputeUnits::cpuOnly);
        FAIL();
    } catch (const AsrModelsError& e) {
        EXPECT_EQ(e.message(), "Failed to load ASR models: Checksum mismatch for Encoder.mlmodelc");
    }
    // A truncated archive that the record does vouch for reaches the runtime, which refuses it.
    QJsonObject digests = QJsonDocument::fromJson([&] {
                              QFile f(folder + '/' + AsrModels::verifiedDigestsFileName);
                              f.open(QIODevice::ReadOnly);
                              return f.readAll();
                          }())
                              .object();
    digests.insert(ModelNames::ASR::encoderFile, sha256(encoderData));
    writeFile(folder + '/' + AsrModels::verifiedDigestsFileName, QJsonDocument(digests).toJson());
    EXPECT_THROW(AsrModels::load(folder, ml::ComputeUnits::cpuOnly), ml::ModelError);

    // No coremldata.bin at all.
    QFile::remove(encoderData);
    try {
        AsrModels::load(folder, ml::ComputeUnits::cpuOnly);
        FAIL();
    } catch (const AsrModelsError& e) {
        EXPECT_EQ(e.message(), "Failed to load ASR models: Missing coremldata.bin in model: Encoder.mlmodelc");
    }
}

TEST_F(AsrEndToEndTest, BadVocabularyIsReportedWithItsReason) {
    const QString vocabulary = folder + '/' + ModelNames::ASR::vocabularyFile;
    QJsonObject entries;
    for (int i = 0; i < 5000; ++i)
        if (i != 17) entries.insert(QString::number(i), QStringLiteral("t"));
    writeFile(vocabulary, QJsonDocument(entries).toJson());
    // Vouched by the manifest, so the validator decides.
    QFile manifestFile(folder + QStringLiteral("/manifest.json"));
    manifestFile.open(QIODevice::ReadOnly);
    QJsonObject manifest = QJsonDocument::fromJson(manifestFile.readAll()).object();
    manifestFile.close();
    QJsonArray files = manifest.value("files").toArray();
    files.replace(files.size() - 1,
                  QJsonObject{{"name", ModelNames::ASR::vocabularyFile}, {"size", 1}, {"sha256", sha256(vocabulary)}});
    manifest.insert("files", files);
    writeFile(folder + QStringLiteral("/manifest.json"), QJsonDocument(manifest).toJson());
    try {
        AsrModels::load(folder, ml::ComputeUnits::cpuOnly);
        FAIL();
    } catch (const AsrModelsError& e) {
        EXPECT_TRUE(e.isVocabularyCorrupt());
        EXPECT_EQ(e.message(), "ASR vocabulary 'parakeet_vocab.json' is unusable: missingContiguousIds(firstGap: 17)");
    }
    // Bytes that differ from what the records vouch for count as corrupt (so the engine fetches them again).
    writeFile(vocabulary, "{}");
    try {
        AsrModels::load(folder, ml::ComputeUnits::cpuOnly);
        FAIL();
    } catch (const AsrModelsError& e) {
        EXPECT_TRUE(e.isVocabularyCorrupt());
    }
}

TEST_F(AsrEndToEndTest, EngineLoadsTheInstalledReleaseAndDecodes) {
    testsupport::IsolatedHome home;
    const auto saved = TranscriptionRuntime::environment();
    TranscriptionRuntime::use({QStringLiteral("CorvellaTranscribe"), QStringLiteral("com.corvella.app"), std::nullopt});
    const QString root = AsrModels::modelsRootDirectory(QStringLiteral("com.corvella.app"));
    EXPECT_TRUE(root.endsWith(QStringLiteral("/CorvellaTranscribe/Models")));
    installRelease(root + QStringLiteral("/parakeet-ultra-coreml"));
    EXPECT_EQ(AsrModels::activeRelease(root), AsrModelVersion::ultra);

    std::vector<AsrEngineEvent::Kind> events;
    AsrEngineConfiguration configuration;
    configuration.onEvent = [&](const AsrEngineEvent& e) { events.push_back(e.kind); };
    AsrEngine engine(configuration, AsrEngineBackend::standard(QStringLiteral("com.corvella.app")));
    EXPECT_EQ(testsupport::await(engine.transcribe(speech(3, {{"delta", 1.0}}))), "delta");
    EXPECT_EQ(engine.computeUnitsDescription(), "cpuAndNeuralEngine");
    ASSERT_TRUE(engine.lastTokenTimings().has_value());
    EXPECT_EQ(events.front(), AsrEngineEvent::Kind::loadingStarted);
    testsupport::await(engine.unload());
    TranscriptionRuntime::setEnvironment(saved);
}
