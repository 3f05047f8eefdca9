#include "platform/ml/BackendApi.h"
#include "platform/ml/ModelConfiguration.h"
#include "platform/ml/ModelError.h"
#include "platform/ml/Runtime.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <array>
#include <chrono>
#include <cerrno>
#include <mutex>
#include <thread>

Q_LOGGING_CATEGORY(lcMlRuntime, "com.corvella.MLRuntime")

namespace platform::ml {

namespace {

constexpr char kLibraryName[] = "libcorvella_ml_torch.so";

std::atomic<backend::BackendApi*> loadedApi{nullptr};

QStringList candidatePaths() {
    QStringList paths;
    const QString fromEnvironment = qEnvironmentVariable("CORVELLA_ML_TORCH_BACKEND");
    if (!fromEnvironment.isEmpty()) return {fromEnvironment};
    const QString executableDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
    if (!executableDir.isEmpty()) {
        paths << executableDir + '/' + QLatin1String(kLibraryName);
        paths << QDir::cleanPath(executableDir + QStringLiteral("/../lib/corvella/") + QLatin1String(kLibraryName));
    }
#ifdef CORVELLA_ML_TORCH_BACKEND_PATH
    paths << QStringLiteral(CORVELLA_ML_TORCH_BACKEND_PATH);
#endif
    return paths;
}

// The backend's shared objects as the loader resolves them (with the backend's own search path),
// in the loader's order; empty when they cannot be listed. Spawned directly: the caller may be a
// thread with no event loop, and the path never passes through a shell.
QStringList torchBackendDependencies(const QString& library) {
    QByteArray ldd = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("ldd")));
    if (ldd.isEmpty()) return {};
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    QByteArray path = QFile::encodeName(library);
    char* argv[] = {ldd.data(), path.data(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, ldd.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    QByteArray output;
    if (spawned == 0) {
        char buffer[4096];
        ssize_t got;
        while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
            if (got > 0) output.append(buffer, got);
    }
    close(pipeEnds[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    QStringList paths;
    for (const QByteArray& line : output.split('\n')) {
        const qsizetype arrow = line.indexOf("=> /");
        if (arrow < 0) continue;
        const qsizetype start = arrow + 3;
        const qsizetype end = line.indexOf(" (", start);
        paths << QFile::decodeName(line.mid(start, end < 0 ? -1 : end - start).trimmed());
    }
    return paths;
}

// One dlopen of the backend holds the dynamic loader's lock over all of its objects and their
// constructors, seconds on a busy machine, and every thread that starts a thread or loads a library
// meanwhile waits: the user interface's first frames among them. Loaded one at a time, deepest
// first, the lock is let go between objects; and a moment passes before the next, or a thread woken
// by the release (a window loading its plugins) would find the lock taken again before it runs.
void preloadTorchBackendDependencies(const QString& library) {
    const QStringList paths = torchBackendDependencies(library);
    for (auto it = paths.crbegin(); it != paths.crend(); ++it) {
        // Kept loaded like the backend itself; one that fails alone is left to the backend's own load.
        if (!dlopen(QFile::encodeName(*it).constData(), RTLD_NOW | RTLD_LOCAL)) dlerror();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// The backend drags in a few hundred shared objects, so it is loaded on the first model load only.
backend::BackendApi& torchApi() {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (auto* api = loadedApi.load()) return *api;
    QStringList failures;
    for (const auto& path : candidatePaths()) {
        if (!QFileInfo::exists(path)) {
            failures << path + QStringLiteral(": not found");
            continue;
        }
        preloadTorchBackendDependencies(path);
        void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            failures << QString::fromLocal8Bit(dlerror());
            continue;
        }
        auto entry = reinterpret_cast<backend::EntryPoint>(dlsym(library, backend::kEntryPoint));
        backend::BackendApi* api = entry ? entry() : nullptr;
        if (!api || api->version() != backend::kApiVersion) {
            failures << path + QStringLiteral(": not a compatible backend");
            dlclose(library);
            continue;
        }
        // Never unloaded: arrays handed out keep deallocators that live in the library.
        qCInfo(lcMlRuntime) << "Loaded neural-network backend" << path;
        loadedApi.store(api);
        return *api;
    }
    throw ModelError(
        ModelErrorCode::runtimeUnavailable,
        QStringLiteral("The neural-network runtime is not available: ") + failures.join(QStringLiteral("; ")));
}

constexpr int kMaxRank = 8;

// A per-call list sized by the feature count, on the stack for the usual handful of features: the
// decoder and joint run once per step, and a heap list per step is pure overhead.
template <typename T, std::size_t N = 8>
class CallList {
public:
    explicit CallList(std::size_t size) : size_(size) {
        if (size > N) heap_.resize(size);
    }
    T* data() { return size_ > N ? heap_.data() : inline_.data(); }
    T& operator[](std::size_t i) { return data()[i]; }

private:
    std::size_t size_;
    std::array<T, N> inline_{};
    std::vector<T> heap_;
};

class TorchModel final : public Model {
public:
    TorchModel(backend::BackendApi& api, std::unique_ptr<backend::BackendModel> model, ModelDescription description,
               ModelConfiguration configuration)
        : api_(api), model_(std::move(model)), description_(std::move(description)), configuration_(configuration) {
        std::vector<std::string> inputNames, outputNames;
        std::vector<int> inputTypes, outputTypes;
        for (const auto& feature : description_.inputs) {
            inputNames.push_back(feature.name);
            inputTypes.push_back(static_cast<int>(feature.type));
        }
        for (const auto& feature : description_.outputs) {
            outputNames.push_back(feature.name);
            outputTypes.push_back(static_cast<int>(feature.type));
        }
        model_->setFeatures(std::move(inputNames), std::move(inputTypes), std::move(outputNames),
                            std::move(outputTypes));
    }

    const ModelDescription& modelDescription() const override { return description_; }
    const ModelConfiguration& configuration() const override { return configuration_; }

    using Model::prediction;
    DictionaryFeatureProvider prediction(const FeatureProvider& inputs, const PredictionOptions& options) override {
        description_.validateInputs(inputs);
        const std::size_t inputCount = description_.inputs.size();
        const std::size_t outputCount = description_.outputs.size();
        CallList<MultiArray> inputArrays(inputCount);
        CallList<backend::ArrayView> inputViews(inputCount);
        for (std::size_t i = 0; i < inputCount; ++i) {
            inputArrays[i] = inputs.featureValue(description_.inputs[i].name);
            inputViews[i] = view(inputArrays[i], description_.inputs[i].name, "input");
        }
        CallList<MultiArray> backings(outputCount);
        CallList<backend::ArrayView> backingViews(outputCount);
        for (std::size_t j = 0; j < outputCount; ++j) {
            const auto& feature = description_.outputs[j];
            auto found = options.outputBackings.find(feature.name);
            if (found == options.outputBackings.end() || !found->second) continue;
            backings[j] = found->second;
            if (backings[j].dataType() != feature.type) {
                ModelDescription::validateFeature(feature, backings[j], "output backing");
            }
            backingViews[j] = view(backings[j], feature.name, "output backing");
        }
        CallList<backend::OwnedArray> owned(outputCount);
        std::string error;
        if (!model_->predict(inputViews.data(), backingViews.data(), owned.data(), threads(), error)) {
            for (std::size_t j = 0; j < outputCount; ++j) {
                if (owned[j].handle) api_.release(owned[j].handle);
            }
            throw ModelError(ModelErrorCode::predictionFailed, QString::fromStdString(error));
        }
        DictionaryFeatureProvider outputs;
        outputs.reserve(outputCount);
        for (std::size_t j = 0; j < outputCount; ++j) {
            const auto& feature = description_.outputs[j];
            if (backings[j]) {
                outputs.set(feature.name, backings[j]);
                continue;
            }
            auto& array = owned[j];
            auto* api = &api_;
            void* handle = array.handle;
            outputs.set(feature.name,
                        MultiArray::wrap(array.data, std::move(array.shape), feature.type, std::move(array.strides),
                                         [api, handle](void*) { api->release(handle); }));
        }
        return outputs;
    }

private:
    int threads() const { return configuration_.intraOpThreads > 0 ? configuration_.intraOpThreads : intraOpThreads(); }

    static backend::ArrayView view(const MultiArray& array, const std::string& name, const char* role) {
        if (array.rank() > kMaxRank || (array.count() > 0 && !array.dataPointer())) {
            throw ModelError(ModelErrorCode::featureShapeMismatch,
                             QStringLiteral("%1 feature \"%2\" cannot be passed to the network")
                                 .arg(QLatin1String(role), QString::fromStdString(name)));
        }
        backend::ArrayView view;
        view.data = array.dataPointer();
        view.type = static_cast<int>(array.dataType());
        view.rank = array.rank();
        view.shape = array.shape().data();
        view.strides = array.strides().data();
        view.count = array.count();
        return view;
    }

    backend::BackendApi& api_;
    std::unique_ptr<backend::BackendModel> model_;
    ModelDescription description_;
    ModelConfiguration configuration_;
};

class TorchRuntime final : public Runtime {
public:
    ModelPtr loadModel(const QString& compiledModelFolder, const ModelConfiguration& configuration) override {
        const QString file = QDir(compiledModelFolder).filePath(QLatin1String(kCompiledModelDataFile));
        const QFileInfo info(file);
        if (!info.exists() || !info.isFile()) {
            throw ModelError(ModelErrorCode::loadFailed, QStringLiteral("Model file not found: ") + file);
        }
        auto& api = torchApi();
        std::string descriptionText, error;
        std::unique_ptr<backend::BackendModel> model(
            api.load(QFile::encodeName(file).toStdString(), descriptionText, error));
        if (!model) {
            throw ModelError(ModelErrorCode::loadFailed,
                             QStringLiteral("Could not load model %1: %2").arg(file, QString::fromStdString(error)));
        }
        auto description = ModelDescription::fromJson(QByteArray::fromStdString(descriptionText));
        return std::make_shared<TorchModel>(api, std::move(model), std::move(description), configuration);
    }
};

}  // namespace

Runtime& Runtime::standard() {
    static TorchRuntime runtime;
    return runtime;
}

bool isTorchBackendLoaded() {
    return loadedApi.load() != nullptr;
}

void releaseFreedMemory() {
    if (auto* api = loadedApi.load())
        api->trim();
    else
        malloc_trim(0);
}

}  // namespace platform::ml
