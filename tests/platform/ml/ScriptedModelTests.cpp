#include "platform/ml/fake/FakeRuntime.h"
#include "platform/ml/fake/ScriptedModel.h"

#include <gtest/gtest.h>

using namespace platform::ml;

namespace {

ModelDescription jointDescription() {
    return ModelDescription{
        {{"encoder_step", DataType::Float32, {1, 1024, 1}}, {"decoder_step", DataType::Float32, {1, 640, 1}}},
        {{"token_id", DataType::Int32, {1, 1, 1}},
         {"token_prob", DataType::Float32, {1, 1, 1}},
         {"duration", DataType::Int32, {1, 1, 1}}}};
}

DictionaryFeatureProvider jointAnswer(int token, float probability, int duration) {
    return {{"token_id", makeIntArray({1, 1, 1}, {token})},
            {"token_prob", makeFloatArray({1, 1, 1}, {probability})},
            {"duration", makeIntArray({1, 1, 1}, {duration})}};
}

}  // namespace

TEST(ScriptedModel, AnswersInOrderThenFromHandlerAndRecordsInputCopies) {
    ScriptedModel joint(jointDescription());
    joint.enqueue(jointAnswer(5, 0.9f, 1));
    joint.enqueueError(ModelError(ModelErrorCode::predictionFailed, QStringLiteral("boom")));
    joint.setHandler([](const FeatureProvider& inputs) {
        // Blank unless the first encoder value is set.
        const bool speech = inputs.featureValue("encoder_step").value(0) > 0;
        return jointAnswer(speech ? 7 : 8192, 0.5f, 2);
    });

    auto encoderStep = makeFloatArray({1, 1024, 1});
    DictionaryFeatureProvider inputs{{"encoder_step", encoderStep}, {"decoder_step", makeFloatArray({1, 640, 1})}};
    encoderStep.setValue(0, 1.0);
    EXPECT_EQ(joint.prediction(inputs).featureValue("token_id").value(0), 5);
    EXPECT_THROW(joint.prediction(inputs), ModelError);
    EXPECT_EQ(joint.prediction(inputs).featureValue("token_id").value(0), 7);
    encoderStep.setValue(0, 0.0);  // refilled in place, as the decode loop does
    EXPECT_EQ(joint.prediction(inputs).featureValue("token_id").value(0), 8192);

    EXPECT_EQ(joint.callCount(), 4);
    const auto recorded = joint.recordedInputs();
    ASSERT_EQ(recorded.size(), 4u);
    EXPECT_EQ(recorded[0].featureValue("encoder_step").value(0), 1.0);
    EXPECT_EQ(recorded[3].featureValue("encoder_step").value(0), 0.0);
    EXPECT_FALSE(recorded[0].featureValue("encoder_step").isSameArray(encoderStep));
}

TEST(ScriptedModel, WritesIntoOutputBackingsAndReturnsThem) {
    ScriptedModel joint(jointDescription());
    joint.enqueue(jointAnswer(42, 0.25f, 3));
    PredictionOptions options;
    auto tokenBacking = makeIntArray({1, 1, 1});
    options.outputBackings["token_id"] = tokenBacking;
    DictionaryFeatureProvider inputs{{"encoder_step", makeFloatArray({1, 1024, 1})},
                                     {"decoder_step", makeFloatArray({1, 640, 1})}};

    const auto outputs = joint.prediction(inputs, options);
    EXPECT_TRUE(outputs.featureValue("token_id").isSameArray(tokenBacking));
    EXPECT_EQ(tokenBacking.value(0), 42);
    EXPECT_FLOAT_EQ(outputs.featureValue("token_prob").value(0), 0.25f);

    // A backing of the wrong type is refused like the real runtime refuses it.
    joint.enqueue(jointAnswer(1, 1, 1));
    options.outputBackings["token_id"] = makeFloatArray({1, 1, 1});
    EXPECT_THROW(joint.prediction(inputs, options), ModelError);
}

TEST(ScriptedModel, ValidatesInputsAndFailsWhenTheScriptRunsOut) {
    ScriptedModel joint(jointDescription());
    DictionaryFeatureProvider missing{{"encoder_step", makeFloatArray({1, 1024, 1})}};
    try {
        joint.prediction(missing);
        FAIL();
    } catch (const ModelError& error) {
        EXPECT_EQ(error.kind(), ModelErrorCode::featureMissing);
    }
    DictionaryFeatureProvider inputs{{"encoder_step", makeFloatArray({1, 1024, 1})},
                                     {"decoder_step", makeFloatArray({1, 640, 1})}};
    try {
        joint.prediction(inputs);
        FAIL();
    } catch (const ModelError& error) {
        EXPECT_EQ(error.kind(), ModelErrorCode::predictionFailed);
    }
}

TEST(FakeRuntime, HandsOutModelsByFolderNameAndRecordsLoads) {
    FakeRuntime runtime;
    auto joint = std::make_shared<ScriptedModel>(jointDescription());
    runtime.setModel(QStringLiteral("JointDecisionv3.mlmodelc"), joint);
    runtime.setError(QStringLiteral("Encoder.mlmodelc"),
                     ModelError(ModelErrorCode::loadFailed, QStringLiteral("corrupt")));

    ModelConfiguration configuration;
    configuration.computeUnits = ComputeUnits::cpuAndNeuralEngine;
    EXPECT_EQ(
        runtime.loadModel(QStringLiteral("/models/parakeet-ultra-coreml/JointDecisionv3.mlmodelc"), configuration),
        joint);
    EXPECT_THROW(runtime.loadModel(QStringLiteral("/models/x/Encoder.mlmodelc"), {}), ModelError);
    EXPECT_THROW(runtime.loadModel(QStringLiteral("/models/x/Decoder.mlmodelc"), {}), ModelError);
    EXPECT_EQ(runtime.loadedFolders(),
              (QStringList{"JointDecisionv3.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc"}));
    EXPECT_EQ(runtime.loadConfigurations()[0].computeUnits, ComputeUnits::cpuAndNeuralEngine);
}
