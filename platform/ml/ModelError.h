#pragma once

#include "TessalineUtils/Error.h"

namespace platform::ml {

enum class ModelErrorCode {
    runtimeUnavailable = 1,  // the backend library could not be loaded
    loadFailed,              // missing, unreadable, truncated or corrupt model file
    featureMissing,          // a declared input (or output) is absent
    featureTypeMismatch,     // a feature's element type differs from its description
    featureShapeMismatch,    // a feature's rank or fixed dimension differs from its description
    predictionFailed,        // the network itself failed while running
    allocationFailed,        // storage for an array could not be obtained
};

// The runtime's own error: thrown unchanged to the callers of load and prediction.
class ModelError : public tessaline::ErrorOf<ModelError, ModelErrorCode> {
public:
    ModelError(ModelErrorCode code, QString message)
        : ErrorOf(QStringLiteral("com.corvella.ml"), code, std::move(message)) {}
};

}  // namespace platform::ml
