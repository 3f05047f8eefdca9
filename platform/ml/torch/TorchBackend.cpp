// TorchScript backend behind the plain interface of BackendApi.h. Each model archive is a
// TorchScript module whose forward takes and returns Dict[str, Tensor] keyed by feature name; the
// feature description travels inside the archive as the extra file "features.json".

#include "platform/ml/BackendApi.h"
#include "platform/ml/torch/PooledCpuAllocator.h"

#include <ATen/Parallel.h>
#include <ATen/native/quantized/PackedParams.h>
#include <torch/csrc/jit/runtime/graph_executor.h>
#include <torch/script.h>

#include <malloc.h>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <typeinfo>
#include <unordered_map>

namespace platform::ml::backend {

namespace {

constexpr char kDescriptionFile[] = "features.json";

// Raw values of platform::ml::DataType.
c10::ScalarType scalarType(int type) {
    switch (type) {
        case 0:
            return at::kFloat;
        case 1:
            return at::kHalf;
        case 2:
            return at::kDouble;
        case 3:
            return at::kInt;
        case 4:
            return at::kChar;
        default:
            throw std::invalid_argument("unknown element type " + std::to_string(type));
    }
}

std::string message(const std::exception& error) {
    if (const auto* torchError = dynamic_cast<const c10::Error*>(&error)) return torchError->what_without_backtrace();
    return error.what();
}

std::string shapeText(at::IntArrayRef shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

at::Tensor borrow(const ArrayView& view, int type) {
    const at::IntArrayRef shape(view.shape, static_cast<std::size_t>(view.rank));
    const at::IntArrayRef strides(view.strides, static_cast<std::size_t>(view.rank));
    return at::from_blob(view.data, shape, strides, at::TensorOptions().dtype(scalarType(type)));
}

// libtorch's oneDNN int8 linear layers hold their weights twice: packed for the processor, and as
// loaded, kept only to be unpacked again (to save or copy the network), which never happens here.
// The loaded copy is as large as the packed one, so it is let go: 0.6 GB for the 600 M encoder. The
// copy's member is the one pointer-sized slot of the layer's allocation that holds the loaded
// weight's tensor; a layer where no single slot does is left as it is.
void dropUnpackedWeights(const torch::jit::Module& module) {
    for (const auto& submodule : module.modules()) {
        for (const auto& attribute : submodule.named_attributes(/*recurse=*/false)) {
            const c10::IValue& value = attribute.value;
            if (!value.isCustomClass() ||
                value.type()->str() != "__torch__.torch.classes.quantized.LinearPackedParamsBase")
                continue;
            const auto params = value.toCustomClass<LinearPackedParamsBase>();
            if (std::string_view(typeid(*params).name()).find("Onednn") == std::string_view::npos) continue;
            at::Tensor weight = std::get<0>(params->unpack());
            if (!weight.defined()) continue;
            const void* target = weight.unsafeGetTensorImpl();
            auto* base = reinterpret_cast<unsigned char*>(params.get());
            const std::size_t size = malloc_usable_size(base);
            unsigned char* slot = nullptr;
            int found = 0;
            for (std::size_t offset = 0; offset + sizeof(void*) <= size; offset += alignof(void*)) {
                const void* held = nullptr;
                std::memcpy(&held, base + offset, sizeof held);
                if (held == target) {
                    slot = base + offset;
                    ++found;
                }
            }
            if (found != 1) continue;
            weight = at::Tensor();
            *reinterpret_cast<at::Tensor*>(slot) = at::Tensor();
        }
    }
}

class TorchModel final : public BackendModel {
public:
    explicit TorchModel(torch::jit::Module module)
        : module_(std::move(module)), forward_(module_.get_method("forward").function()) {}

    void setFeatures(std::vector<std::string> inputNames, std::vector<int> inputTypes,
                     std::vector<std::string> outputNames, std::vector<int> outputTypes) override {
        inputNames_ = std::move(inputNames);
        inputTypes_ = std::move(inputTypes);
        outputNames_ = std::move(outputNames);
        outputTypes_ = std::move(outputTypes);
        // Keys made once: a key built from a std::string per call is a string allocation per feature.
        inputKeys_.assign(inputNames_.begin(), inputNames_.end());
        outputKeys_.assign(outputNames_.begin(), outputNames_.end());
    }

    bool predict(const ArrayView* inputs, const ArrayView* backings, OwnedArray* owned, int threads,
                 std::string& error) override {
        // The interpreter's stack keeps its capacity from call to call on each thread.
        thread_local torch::jit::Stack stack;
        stack.clear();
        try {
            // The thread count is per calling thread under OpenMP; predictions come from several.
            if (threads > 0 && at::get_num_threads() != threads) at::set_num_threads(threads);
            c10::InferenceMode inferenceMode;
            c10::impl::GenericDict features(c10::StringType::get(), c10::TensorType::get());
            features.reserve(inputKeys_.size());
            for (std::size_t i = 0; i < inputKeys_.size(); ++i) {
                features.insert(inputKeys_[i], borrow(inputs[i], inputTypes_[i]));
            }
            stack.emplace_back(module_._ivalue());
            stack.emplace_back(std::move(features));
            forward_.run(stack);
            c10::IValue result = stack.empty() ? c10::IValue() : std::move(stack.back());
            stack.clear();
            if (!result.isGenericDict()) {
                error = "the network did not return a dictionary of features";
                return false;
            }
            const auto outputs = result.toGenericDict();
            for (std::size_t j = 0; j < outputNames_.size(); ++j) {
                const auto found = outputs.find(outputKeys_[j]);
                if (found == outputs.end() || !found->value().isTensor()) {
                    error = "the network gave no output \"" + outputNames_[j] + "\"";
                    return false;
                }
                at::Tensor tensor = found->value().toTensor();
                const auto type = scalarType(outputTypes_[j]);
                if (tensor.scalar_type() != type) tensor = tensor.to(type);
                if (backings[j].data) {
                    at::Tensor backing = borrow(backings[j], outputTypes_[j]);
                    if (backing.numel() != tensor.numel()) {
                        error = "output \"" + outputNames_[j] + "\" has shape " + shapeText(tensor.sizes()) +
                                ", its backing " + shapeText(backing.sizes());
                        return false;
                    }
                    backing.copy_(tensor.reshape(backing.sizes()));
                    continue;
                }
                tensor = tensor.contiguous();
                auto* holder = new at::Tensor(tensor);
                owned[j].data = holder->data_ptr();
                owned[j].shape.assign(holder->sizes().begin(), holder->sizes().end());
                owned[j].strides.assign(holder->strides().begin(), holder->strides().end());
                owned[j].handle = holder;
            }
            return true;
        } catch (const std::exception& e) {
            error = message(e);
        } catch (...) {
            error = "unknown failure in the network";
        }
        stack.clear();
        return false;
    }

private:
    torch::jit::Module module_;
    torch::jit::Function& forward_;
    std::vector<c10::IValue> inputKeys_;
    std::vector<c10::IValue> outputKeys_;
    std::vector<std::string> inputNames_;
    std::vector<int> inputTypes_;
    std::vector<std::string> outputNames_;
    std::vector<int> outputTypes_;
};

class TorchApi final : public BackendApi {
public:
    TorchApi() {
        PooledCpuAllocator::install();
        // The profiling executor makes a network's first two calls slow (the 110 M encoder: about
        // 2 s each instead of 0.6 s), so one warm-up call still left the first dictation slow. The
        // plain executor is as fast after its first call.
        torch::jit::setGraphExecutorOptimize(false);
        torch::jit::getProfilingMode() = false;
        // Dynamically quantized linear layers are packed for the engine in force when they load;
        // oneDNN uses the processor's int8 dot-product instructions.
        const auto& engines = at::globalContext().supportedQEngines();
        if (std::find(engines.begin(), engines.end(), at::kONEDNN) != engines.end())
            at::globalContext().setQEngine(at::kONEDNN);
    }

    int version() const override { return kApiVersion; }

    BackendModel* load(const std::string& path, std::string& description, std::string& error) override {
        try {
            std::unordered_map<std::string, std::string> extraFiles{{kDescriptionFile, std::string()}};
            auto module = torch::jit::load(path, torch::kCPU, extraFiles);
            module.eval();
            if (!module.find_method("forward")) {
                error = "the archive has no forward method";
                return nullptr;
            }
            dropUnpackedWeights(module);
            // The loaded copies sit between the packed ones in the heap: hand their pages back.
            trim();
            description = extraFiles[kDescriptionFile];
            if (description.empty()) {
                error = "the archive has no feature description";
                return nullptr;
            }
            return new TorchModel(std::move(module));
        } catch (const std::exception& e) {
            error = message(e);
        } catch (...) {
            error = "unknown failure while reading the archive";
        }
        return nullptr;
    }

    void release(void* handle) override { delete static_cast<at::Tensor*>(handle); }

    void trim() override {
        PooledCpuAllocator::instance().trim();
        malloc_trim(0);
    }
};

}  // namespace

}  // namespace platform::ml::backend

extern "C" __attribute__((visibility("default"))) platform::ml::backend::BackendApi* corvella_ml_backend_api() {
    static platform::ml::backend::TorchApi api;
    return &api;
}
