#include "platform/ml/FeatureProvider.h"

namespace platform::ml {

DictionaryFeatureProvider::DictionaryFeatureProvider(
    std::initializer_list<std::pair<std::string, MultiArray>> features) {
    for (const auto& [name, value] : features) set(name, value);
}

void DictionaryFeatureProvider::set(std::string name, MultiArray value) {
    for (auto& entry : features_) {
        if (entry.first == name) {
            entry.second = std::move(value);
            return;
        }
    }
    features_.emplace_back(std::move(name), std::move(value));
}

std::vector<std::string> DictionaryFeatureProvider::featureNames() const {
    std::vector<std::string> names;
    names.reserve(features_.size());
    for (const auto& entry : features_) names.push_back(entry.first);
    return names;
}

MultiArray DictionaryFeatureProvider::featureValue(std::string_view name) const {
    for (const auto& entry : features_) {
        if (entry.first == name) return entry.second;
    }
    return {};
}

}  // namespace platform::ml
