#pragma once

#include "platform/ml/Model.h"

#include <QString>

namespace platform::ml {

// File inside a compiled-model folder that holds the network and its feature description.
inline constexpr char kCompiledModelDataFile[] = "coremldata.bin";

// Loads compiled-model folders ("Encoder.mlmodelc" …). The engine holds a Runtime so that tests
// can hand it a fake.
class Runtime {
public:
    virtual ~Runtime() = default;

    // Loads `<folder>/coremldata.bin`. Throws ModelError(loadFailed) for a missing, truncated or
    // corrupt file, ModelError(runtimeUnavailable) when the backend library cannot be loaded.
    virtual ModelPtr loadModel(const QString& compiledModelFolder, const ModelConfiguration& configuration) = 0;

    // The TorchScript runtime. Its backend library is loaded on the first model load, never before.
    static Runtime& standard();
};

// True once the backend library is loaded in this process (for tests and diagnostics).
bool isTorchBackendLoaded();

// Hands freed memory back to the system: the heaps' and the networks' working memory kept for
// reuse. Worth calling after a network's work, once its outputs are handed on.
void releaseFreedMemory();

}  // namespace platform::ml
