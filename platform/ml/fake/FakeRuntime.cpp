#include "platform/ml/fake/FakeRuntime.h"

#include <QFileInfo>

namespace platform::ml {

void FakeRuntime::setModel(const QString& folderName, ModelPtr model) {
    std::lock_guard lock(mutex_);
    entries_.insert(folderName, std::move(model));
}

void FakeRuntime::setError(const QString& folderName, ModelError error) {
    std::lock_guard lock(mutex_);
    entries_.insert(folderName, std::move(error));
}

void FakeRuntime::clear(const QString& folderName) {
    std::lock_guard lock(mutex_);
    entries_.remove(folderName);
}

QStringList FakeRuntime::loadedFolders() const {
    std::lock_guard lock(mutex_);
    return loaded_;
}

std::vector<ModelConfiguration> FakeRuntime::loadConfigurations() const {
    std::lock_guard lock(mutex_);
    return configurations_;
}

ModelPtr FakeRuntime::loadModel(const QString& compiledModelFolder, const ModelConfiguration& configuration) {
    const QString name = QFileInfo(compiledModelFolder).fileName();
    std::lock_guard lock(mutex_);
    loaded_ << name;
    configurations_.push_back(configuration);
    auto found = entries_.constFind(name);
    if (found == entries_.constEnd()) {
        throw ModelError(ModelErrorCode::loadFailed, QStringLiteral("Model file not found: ") + compiledModelFolder);
    }
    if (const auto* error = std::get_if<ModelError>(&*found)) throw *error;
    return std::get<ModelPtr>(*found);
}

}  // namespace platform::ml
