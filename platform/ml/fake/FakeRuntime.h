#pragma once

#include "platform/ml/ModelError.h"
#include "platform/ml/Runtime.h"

#include <QHash>
#include <QStringList>
#include <mutex>
#include <variant>

namespace platform::ml {

// Hands out registered models by the compiled-model folder's name ("Encoder.mlmodelc"), or a
// registered error; an unknown name fails as a missing file would. Records every load.
class FakeRuntime : public Runtime {
public:
    void setModel(const QString& folderName, ModelPtr model);
    void setError(const QString& folderName, ModelError error);
    void clear(const QString& folderName);

    // Folder names in load order, and the configurations they were loaded with.
    QStringList loadedFolders() const;
    std::vector<ModelConfiguration> loadConfigurations() const;

    ModelPtr loadModel(const QString& compiledModelFolder, const ModelConfiguration& configuration) override;

private:
    mutable std::mutex mutex_;
    QHash<QString, std::variant<ModelPtr, ModelError>> entries_;
    QStringList loaded_;
    std::vector<ModelConfiguration> configurations_;
};

}  // namespace platform::ml
