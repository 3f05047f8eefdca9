#include "platform/ml/ModelError.h"
#include "platform/ml/Runtime.h"
#include "platform/ml/fake/ScriptedModel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace platform::ml;
using Features = DictionaryFeatureProvider;

namespace {

const QString kRelease = QStringLiteral(CORVELLA_ML_TEST_MODELS "/parakeet-ultra-coreml");

ModelPtr load(const QString& name) {
    return Runtime::standard().loadModel(kRelease + '/' + name, {});
}

// 64-byte aligned storage, innermost dimension padded to 16 elements, like the recogniser's
// step buffers: [1, n, 1] keeps one value every 16 floats.
MultiArray paddedColumn(int64_t n) {
    const std::size_t bytes = static_cast<std::size_t>(n) * 16 * sizeof(float);
    void* data = std::aligned_alloc(64, bytes);
    std::memset(data, 0, bytes);
    return MultiArray::wrap(data, {1, n, 1}, DataType::Float32, {n * 16, 16, 1}, [](void* p) { std::free(p); });
}

MultiArray tone(int64_t samples, double frequency, int64_t from, int64_t to) {
    MultiArray audio({1, samples}, DataType::Float32);
    for (int64_t i = from; i < to; ++i) audio.data<float>()[i] = 0.3f * std::sin(2 * M_PI * frequency * i / 16000.0);
    return audio;
}

DictionaryFeatureProvider preprocessorInput(const MultiArray& audio, int32_t length) {
    return {{"audio_signal", audio}, {"audio_length", makeIntArray({1}, {length})}};
}

void expectError(const std::function<void()>& call, ModelErrorCode code, const char* context) {
    try {
        call();
        ADD_FAILURE() << context << ": no error";
    } catch (const ModelError& error) {
        EXPECT_EQ(error.kind(), code) << context << ": " << error.message().toStdString();
    }
}

}  // namespace

TEST(TorchRuntime, BackendIsLoadedOnTheFirstModelLoadOnly) {
    // In a fresh process: an earlier test in this one may have loaded the backend already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int failures = isTorchBackendLoaded() ? 1 : 0;
            MultiArray array({1, 4}, DataType::Float32);  // the interface works without the backend
            failures += isTorchBackendLoaded() ? 2 : 0;
            load(QStringLiteral("Decoder.mlmodelc"));
            failures += isTorchBackendLoaded() ? 0 : 4;
            std::exit(failures);
        },
        testing::ExitedWithCode(0), "");
}

TEST(TorchRuntime, BackendObjectsComeFromItsOwnSearchPath) {
    // Its objects load one at a time, each by the path the backend itself resolves to: BLAS comes
    // from the pinned OpenMP build, never from the system's reference BLAS of the same name.
    load(QStringLiteral("Decoder.mlmodelc"));
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    QSet<QString> blas;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.endsWith("/libblas.so.3")) blas << QString::fromUtf8(line.mid(line.indexOf('/')));
    EXPECT_EQ(blas, QSet<QString>{QStringLiteral("/usr/lib/x86_64-linux-gnu/openblas-openmp/libblas.so.3")});
}

TEST(TorchRuntime, DescriptionsCarryTheFeatureNamesTypesAndShapes) {
    const auto joint = load(QStringLiteral("JointDecisionv3.mlmodelc"));
    const auto& description = joint->modelDescription();
    EXPECT_EQ(description.inputNames(), (std::vector<std::string>{"encoder_step", "decoder_step"}));
    EXPECT_EQ(description.outputNames(),
              (std::vector<std::string>{"token_id", "token_prob", "duration", "top_k_ids", "top_k_logits"}));
    EXPECT_EQ(description.output("top_k_ids")->shape, (std::vector<int64_t>{1, 1, 1, 64}));
    EXPECT_EQ(description.output("token_id")->type, DataType::Int32);

    const auto preprocessor = load(QStringLiteral("Preprocessor.mlmodelc"));
    EXPECT_EQ(preprocessor->modelDescription().input("audio_signal")->shape, (std::vector<int64_t>{1, -1}));
    const auto encoder = load(QStringLiteral("Encoder.mlmodelc"));
    EXPECT_EQ(encoder->modelDescription().inputNames(), (std::vector<std::string>{"mel", "mel_length"}));
    EXPECT_EQ(encoder->modelDescription().output("encoder")->shape, (std::vector<int64_t>{1, 1024, -1}));
}

TEST(TorchRuntime, NamedPredictionsFromSamplesToEncoderFrames) {
    const auto preprocessor = load(QStringLiteral("Preprocessor.mlmodelc"));
    const auto encoder = load(QStringLiteral("Encoder.mlmodelc"));
    const auto audio = tone(16000, 355.0, 0, 16000);

    auto mel = preprocessor->prediction(preprocessorInput(audio, 16000));
    EXPECT_EQ(mel.featureValue("mel").shape(), (std::vector<int64_t>{1, 128, 101}));
    EXPECT_EQ(mel.featureValue("mel_length").value(0), 101);
    EXPECT_EQ(mel.featureValue("mel_length").dataType(), DataType::Int32);

    // The valid length, not the buffer, sets the frame count.
    EXPECT_EQ(preprocessor->prediction(preprocessorInput(audio, 2560)).featureValue("mel_length").value(0), 17);

    // The preprocessor's outputs are exactly the encoder's inputs.
    const auto encoded = encoder->prediction(mel);
    EXPECT_EQ(encoded.featureValue("encoder").shape(), (std::vector<int64_t>{1, 1024, 13}));
    EXPECT_EQ(encoded.featureValue("encoder_length").value(0), 13);
}

TEST(TorchRuntime, PaddedAlignedInputsAndBackingsGiveThePackedResult) {
    const auto joint = load(QStringLiteral("JointDecisionv3.mlmodelc"));
    // A loud frame in band 2 ("charlie", id 3) after the blank.
    MultiArray packedEncoder({1, 1024, 1}, DataType::Float32);
    packedEncoder.fill(-13.8);
    for (int64_t h = 16 * 8; h < 24 * 8; ++h) packedEncoder.setValue(h, 5.0);
    MultiArray packedDecoder({1, 640, 1}, DataType::Float32);
    packedDecoder.setValue(0, 8192.0 / 8192.0);

    const auto packed = joint->prediction(Features{{"encoder_step", packedEncoder}, {"decoder_step", packedDecoder}});
    EXPECT_EQ(packed.featureValue("token_id").value(0), 3);
    EXPECT_EQ(packed.featureValue("top_k_ids").value(0), 3);
    EXPECT_EQ(packed.featureValue("top_k_logits").count(), 64);

    auto encoderStep = paddedColumn(1024);
    auto decoderStep = paddedColumn(640);
    encoderStep.copyFrom(packedEncoder);
    decoderStep.copyFrom(packedDecoder);
    PredictionOptions options;
    const auto tokenBacking = makeIntArray({1, 1, 1});
    const auto probBacking = makeFloatArray({1, 1, 1});
    options.outputBackings = {{"token_id", tokenBacking}, {"token_prob", probBacking}};
    const auto padded =
        joint->prediction(Features{{"encoder_step", encoderStep}, {"decoder_step", decoderStep}}, options);
    EXPECT_TRUE(padded.featureValue("token_id").isSameArray(tokenBacking));
    EXPECT_EQ(tokenBacking.value(0), 3);
    EXPECT_FLOAT_EQ(probBacking.value(0), packed.featureValue("token_prob").value(0));
    for (int64_t i = 0; i < 64; ++i) {
        ASSERT_EQ(padded.featureValue("top_k_ids").value(i), packed.featureValue("top_k_ids").value(i));
    }
}

TEST(TorchRuntime, StateBackingsMayBeTheInputArraysThemselves) {
    const auto decoder = load(QStringLiteral("Decoder.mlmodelc"));
    MultiArray h({2, 1, 640}, DataType::Float32), c({2, 1, 640}, DataType::Float32);
    h.fill(0.25);
    c.fill(-0.5);
    const DictionaryFeatureProvider separate{{"targets", makeIntArray({1, 1}, {7})},
                                             {"target_length", makeIntArray({1}, {1})},
                                             {"h_in", h.clone()},
                                             {"c_in", c.clone()}};
    const auto expected = decoder->prediction(separate);

    // The decode loop binds h_out/c_out to the very arrays it passes as h_in/c_in.
    PredictionOptions options;
    options.outputBackings = {{"h_out", h}, {"c_out", c}};
    const auto inPlace = decoder->prediction(Features{{"targets", makeIntArray({1, 1}, {7})},
                                                      {"target_length", makeIntArray({1}, {1})},
                                                      {"h_in", h},
                                                      {"c_in", c}},
                                             options);
    EXPECT_TRUE(inPlace.featureValue("h_out").isSameArray(h));
    for (int64_t i = 0; i < h.count(); ++i) {
        ASSERT_NEAR(h.value(i), expected.featureValue("h_out").value(i), 1e-6);
        ASSERT_NEAR(c.value(i), expected.featureValue("c_out").value(i), 1e-6);
    }
    EXPECT_NEAR(inPlace.featureValue("decoder").value(0), 7.0 / 8192.0, 1e-7);
}

TEST(TorchRuntime, BadFeaturesAreErrorsNotCrashes) {
    const auto decoder = load(QStringLiteral("Decoder.mlmodelc"));
    const auto good = [] {
        return DictionaryFeatureProvider{{"targets", makeIntArray({1, 1}, {7})},
                                         {"target_length", makeIntArray({1}, {1})},
                                         {"h_in", MultiArray({2, 1, 640}, DataType::Float32)},
                                         {"c_in", MultiArray({2, 1, 640}, DataType::Float32)}};
    };
    auto missing = good();
    missing.set("h_in", {});
    expectError([&] { decoder->prediction(missing); }, ModelErrorCode::featureMissing, "missing");
    auto mistyped = good();
    mistyped.set("targets", makeFloatArray({1, 1}, {7}));
    expectError([&] { decoder->prediction(mistyped); }, ModelErrorCode::featureTypeMismatch, "mistyped");
    auto misshapen = good();
    misshapen.set("c_in", MultiArray({1, 1, 640}, DataType::Float32));
    expectError([&] { decoder->prediction(misshapen); }, ModelErrorCode::featureShapeMismatch, "misshapen");

    PredictionOptions small;
    small.outputBackings = {{"h_out", MultiArray({1, 1, 640}, DataType::Float32)}};
    expectError([&] { decoder->prediction(good(), small); }, ModelErrorCode::predictionFailed, "small backing");
    PredictionOptions mistypedBacking;
    mistypedBacking.outputBackings = {{"h_out", MultiArray({2, 1, 640}, DataType::Int32)}};
    expectError([&] { decoder->prediction(good(), mistypedBacking); }, ModelErrorCode::featureTypeMismatch,
                "mistyped backing");

    EXPECT_NO_THROW(decoder->prediction(good()));  // the model is still usable
}

TEST(TorchRuntime, CorruptOrTruncatedArchivesFailToLoad) {
    QFile source(kRelease + QStringLiteral("/JointDecisionv3.mlmodelc/coremldata.bin"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray archive = source.readAll();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("JointDecisionv3.mlmodelc"));
    QDir().mkpath(folder);
    const auto loadWith = [&](const QByteArray& bytes) {
        QFile file(folder + QStringLiteral("/coremldata.bin"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        file.close();
        return Runtime::standard().loadModel(folder, {});
    };

    const qsizetype size = archive.size();
    for (qsizetype length : {qsizetype(0), qsizetype(4), qsizetype(100), size / 2, size - 100, size - 1}) {
        expectError([&] { loadWith(archive.left(length)); }, ModelErrorCode::loadFailed,
                    qPrintable(QStringLiteral("truncated to %1").arg(length)));
    }
    expectError([&] { loadWith(QByteArray(4096, 'x')); }, ModelErrorCode::loadFailed, "garbage");
    QByteArray zeroedDirectory = archive;
    std::memset(zeroedDirectory.data() + size - 300, 0, 300);
    expectError([&] { loadWith(zeroedDirectory); }, ModelErrorCode::loadFailed, "zeroed central directory");

    // Byte flips anywhere: an error or (inside raw tensor data) a model that still runs, never a crash.
    for (qsizetype at = 0; at < size; at += size / 97) {
        QByteArray flipped = archive;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x5a);
        try {
            auto model = loadWith(flipped);
            MultiArray step({1, 1024, 1}, DataType::Float32), decoderStep({1, 640, 1}, DataType::Float32);
            model->prediction(Features{{"encoder_step", step}, {"decoder_step", decoderStep}});
        } catch (const ModelError&) {
        }
    }

    expectError([&] { loadWith(QByteArray()); }, ModelErrorCode::loadFailed, "empty file");
    QFile::remove(folder + QStringLiteral("/coremldata.bin"));
    expectError([&] { Runtime::standard().loadModel(folder, {}); }, ModelErrorCode::loadFailed, "no file");
}

TEST(TorchRuntime, ArchiveWithoutFeatureDescriptionIsRefused) {
    expectError(
        [] {
            Runtime::standard().loadModel(QStringLiteral(CORVELLA_ML_TEST_MODELS "/broken/NoDescription.mlmodelc"), {});
        },
        ModelErrorCode::loadFailed, "no description");
}

TEST(TorchRuntime, ConcurrentPredictionsAgree) {
    setIntraOpThreads(2);
    const auto preprocessor = load(QStringLiteral("Preprocessor.mlmodelc"));
    const auto audio = tone(48000, 742.1, 1000, 40000);
    const auto reference = preprocessor->prediction(preprocessorInput(audio, 48000)).featureValue("mel").clone();
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                const auto mel = preprocessor->prediction(preprocessorInput(audio, 48000)).featureValue("mel");
                for (int64_t k = 0; k < mel.count(); k += 37) {
                    if (std::abs(mel.value(k) - reference.value(k)) > 1e-4) ++mismatches;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(TorchRuntime, AnInt8LayerComputesAfterItsLoadedWeightCopyIsLetGo) {
    // Unfrozen, its packed weights are module attributes, as in the large networks; the backend keeps
    // only the packed copy.
    const auto mix =
        Runtime::standard().loadModel(QStringLiteral(CORVELLA_ML_TEST_MODELS "/quantized/Mix.mlmodelc"), {});
    MultiArray x({1, 128}, DataType::Float32);
    for (int64_t i = 0; i < 128; ++i) x.data<float>()[i] = std::sin(0.1f * static_cast<float>(i));
    for (int call = 0; call < 2; ++call) {
        const auto y = mix->prediction(Features{{"x", x}}).featureValue("y");
        ASSERT_EQ(y.count(), 128);
        for (int64_t i = 0; i < 128; ++i) EXPECT_NEAR(y.value(i), x.value(i), 0.02) << i;
    }
}
