#pragma once

#include "platform/ml/FeatureProvider.h"
#include "platform/ml/ModelConfiguration.h"
#include "platform/ml/ModelDescription.h"

#include <memory>

namespace platform::ml {

// A loaded network addressed by feature names. `prediction` may be called from several threads at
// once; each call validates its inputs against the description and throws ModelError (never
// crashes) on a missing, mistyped or misshapen feature or a failing network.
class Model {
public:
    virtual ~Model() = default;

    virtual const ModelDescription& modelDescription() const = 0;
    virtual const ModelConfiguration& configuration() const = 0;

    // Outputs under their declared names. Outputs bound in `options.outputBackings` are the
    // backing arrays themselves; the rest are new arrays.
    virtual DictionaryFeatureProvider prediction(const FeatureProvider& inputs, const PredictionOptions& options) = 0;
    DictionaryFeatureProvider prediction(const FeatureProvider& inputs) { return prediction(inputs, {}); }
};

using ModelPtr = std::shared_ptr<Model>;

}  // namespace platform::ml
