#pragma once

#include "platform/ml/MultiArray.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::ml {

// A set of named multi-array features: a model's inputs or the outputs of one prediction.
// Implementations may hand out arrays they keep and refill between predictions; a lookup must not
// allocate so that it can sit in a per-step loop.
class FeatureProvider {
public:
    virtual ~FeatureProvider() = default;
    virtual std::vector<std::string> featureNames() const = 0;
    // The array under `name`, or a null handle when the provider has no such feature.
    virtual MultiArray featureValue(std::string_view name) const = 0;
};

// Features held in a small list; a later value under the same name replaces the earlier one.
class DictionaryFeatureProvider : public FeatureProvider {
public:
    DictionaryFeatureProvider() = default;
    DictionaryFeatureProvider(std::initializer_list<std::pair<std::string, MultiArray>> features);

    void set(std::string name, MultiArray value);
    void reserve(std::size_t count) { features_.reserve(count); }
    bool contains(std::string_view name) const { return static_cast<bool>(featureValue(name)); }
    bool empty() const { return features_.empty(); }
    const std::vector<std::pair<std::string, MultiArray>>& features() const { return features_; }

    std::vector<std::string> featureNames() const override;
    MultiArray featureValue(std::string_view name) const override;

private:
    std::vector<std::pair<std::string, MultiArray>> features_;
};

}  // namespace platform::ml
