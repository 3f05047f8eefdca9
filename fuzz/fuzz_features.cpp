// "features.json", the feature description a model archive carries.
#include "platform/ml/ModelDescription.h"
#include "platform/ml/ModelError.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::ensureApp();
    try {
        (void)platform::ml::ModelDescription::fromJson(fuzzsupport::bytes(data, size));
    } catch (const std::exception&) {
    }
    return 0;
}
