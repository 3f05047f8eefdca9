#include "platform/ml/ModelDescription.h"
#include "platform/ml/ModelError.h"

#include <gtest/gtest.h>

using namespace platform::ml;

namespace {

ModelDescription decoderDescription() {
    return ModelDescription::fromJson(R"({
        "inputs": [
            {"name": "targets", "type": "int32", "shape": [1, 1]},
            {"name": "target_length", "type": "int32", "shape": [1]},
            {"name": "h_in", "type": "float32", "shape": [2, 1, 640]},
            {"name": "c_in", "type": "float32", "shape": [2, 1, 640]}],
        "outputs": [
            {"name": "decoder", "type": "float32", "shape": [1, 640, 1]},
            {"name": "h_out", "type": "float32", "shape": [2, 1, 640]},
            {"name": "c_out", "type": "float32", "shape": [2, 1, 640]}]})");
}

DictionaryFeatureProvider decoderInputs() {
    return {{"targets", MultiArray({1, 1}, DataType::Int32)},
            {"target_length", MultiArray({1}, DataType::Int32)},
            {"h_in", MultiArray({2, 1, 640}, DataType::Float32)},
            {"c_in", MultiArray({2, 1, 640}, DataType::Float32)}};
}

}  // namespace

TEST(ModelDescription, JsonRoundTripKeepsOrderAndFlexibleDimensions) {
    auto description = ModelDescription::fromJson(
        R"({"inputs":[{"name":"audio_signal","type":"float32","shape":[1,-1]},
                       {"name":"audio_length","type":"int32","shape":[1]}],
            "outputs":[{"name":"mel","type":"float32","shape":[1,128,-1]}]})");
    EXPECT_EQ(description.inputNames(), (std::vector<std::string>{"audio_signal", "audio_length"}));
    EXPECT_EQ(description.input("audio_signal")->shape, (std::vector<int64_t>{1, -1}));
    EXPECT_EQ(description.output("mel")->type, DataType::Float32);
    EXPECT_EQ(description.input("mel"), nullptr);
    EXPECT_EQ(ModelDescription::fromJson(description.toJson()), description);
}

TEST(ModelDescription, MalformedDescriptionsAreLoadErrors) {
    for (const char* json :
         {"", "[]", "{\"inputs\": []}", R"({"inputs":[{"name":"x","type":"complex","shape":[1]}],"outputs":[]})",
          R"({"inputs":[{"name":"x","type":"float32","shape":[-2]}],"outputs":[]})",
          R"({"inputs":[{"type":"float32","shape":[1]}],"outputs":[]})",
          R"({"inputs":[{"name":"x","type":"float32","shape":[1.5]}],"outputs":[]})"}) {
        try {
            ModelDescription::fromJson(json);
            ADD_FAILURE() << json;
        } catch (const ModelError& error) {
            EXPECT_EQ(error.kind(), ModelErrorCode::loadFailed) << json;
        }
    }
}

TEST(ModelDescription, ValidationNamesTheFirstBadFeature) {
    const auto description = decoderDescription();
    EXPECT_NO_THROW(description.validateInputs(decoderInputs()));

    struct Case {
        const char* name;
        MultiArray value;
        ModelErrorCode code;
        const char* message;
    };
    const Case cases[] = {
        {"targets", MultiArray(), ModelErrorCode::featureMissing, "Missing input feature \"targets\""},
        {"targets", MultiArray({1, 1}, DataType::Float32), ModelErrorCode::featureTypeMismatch,
         "input feature \"targets\" has type float32, expected int32"},
        {"h_in", MultiArray({1, 1, 640}, DataType::Float32), ModelErrorCode::featureShapeMismatch,
         "input feature \"h_in\" has shape [1, 1, 640], expected [2, 1, 640]"},
        {"target_length", MultiArray({1, 1}, DataType::Int32), ModelErrorCode::featureShapeMismatch,
         "input feature \"target_length\" has shape [1, 1], expected [1]"},
    };
    for (const auto& c : cases) {
        auto inputs = decoderInputs();
        inputs.set(c.name, c.value);
        try {
            description.validateInputs(inputs);
            ADD_FAILURE() << c.message;
        } catch (const ModelError& error) {
            EXPECT_EQ(error.kind(), c.code);
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(ModelDescription, FlexibleDimensionsAcceptAnySize) {
    FeatureDescription feature{"audio_signal", DataType::Float32, {1, -1}};
    const std::vector<int64_t> ok{1, 240000}, zero{1, 0}, wrongBatch{2, 10}, wrongRank{240000};
    EXPECT_TRUE(feature.acceptsShape(ok));
    EXPECT_TRUE(feature.acceptsShape(zero));
    EXPECT_FALSE(feature.acceptsShape(wrongBatch));
    EXPECT_FALSE(feature.acceptsShape(wrongRank));
}

TEST(DictionaryFeatureProvider, LaterValueReplacesEarlier) {
    MultiArray first({1}, DataType::Int32), second({1}, DataType::Int32);
    DictionaryFeatureProvider provider{{"a", first}, {"b", first}, {"a", second}};
    EXPECT_EQ(provider.featureNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(provider.featureValue("a").isSameArray(second));
    EXPECT_FALSE(provider.featureValue("c"));
}
