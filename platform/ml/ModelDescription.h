#pragma once

#include "platform/ml/DataType.h"
#include "platform/ml/FeatureProvider.h"

#include <QByteArray>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ml {

// One input or output of a model: its name, element type and shape, where −1 marks a dimension
// whose size may vary from call to call.
struct FeatureDescription {
    std::string name;
    DataType type = DataType::Float32;
    std::vector<int64_t> shape;

    bool operator==(const FeatureDescription&) const = default;
    // True when `shape` has this rank and agrees with every fixed dimension.
    bool acceptsShape(std::span<const int64_t> shape) const;
};

// What a compiled model takes and gives, in the order the model declares them.
struct ModelDescription {
    std::vector<FeatureDescription> inputs;
    std::vector<FeatureDescription> outputs;

    bool operator==(const ModelDescription&) const = default;

    const FeatureDescription* input(std::string_view name) const;
    const FeatureDescription* output(std::string_view name) const;
    std::vector<std::string> inputNames() const;
    std::vector<std::string> outputNames() const;

    // The JSON stored next to a network: {"inputs": [{"name", "type", "shape"}…], "outputs": […]}.
    // Throws ModelError(loadFailed) on anything malformed.
    static ModelDescription fromJson(const QByteArray& json);
    QByteArray toJson() const;

    // Checks a prediction's inputs against the declared inputs; throws ModelError naming the first
    // missing, mistyped or misshapen feature. Extra features are ignored.
    void validateInputs(const FeatureProvider& inputs) const;
    // Checks one produced (or backing) output array against its description.
    static void validateFeature(const FeatureDescription& description, const MultiArray& value, std::string_view role);
};

}  // namespace platform::ml
