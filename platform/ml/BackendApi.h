#pragma once

// The boundary between platform_ml and the backend library it dlopens. Plain C++ only (no Qt, no
// torch): the backend catches everything and reports failures as text, so no exception crosses it.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::ml::backend {

inline constexpr int kApiVersion = 2;
inline constexpr char kEntryPoint[] = "corvella_ml_backend_api";

// A borrowed array; `type` is a platform::ml::DataType raw value.
struct ArrayView {
    void* data = nullptr;
    int type = 0;
    int rank = 0;
    const int64_t* shape = nullptr;
    const int64_t* strides = nullptr;
    int64_t count = 0;
};

// An array the backend allocated for an output without a backing; `BackendApi::release(handle)`
// frees it.
struct OwnedArray {
    void* data = nullptr;
    std::vector<int64_t> shape;
    std::vector<int64_t> strides;
    void* handle = nullptr;
};

class BackendModel {
public:
    virtual ~BackendModel() = default;

    // Feature names and element types (DataType raw values) in the order `predict` passes them.
    virtual void setFeatures(std::vector<std::string> inputNames, std::vector<int> inputTypes,
                             std::vector<std::string> outputNames, std::vector<int> outputTypes) = 0;

    // `inputs[i]` is input i. For output j, `backings[j].data` is the array to write into, or null;
    // then `owned[j]` receives a new array. Returns false with `error` set on any failure.
    virtual bool predict(const ArrayView* inputs, const ArrayView* backings, OwnedArray* owned, int threads,
                         std::string& error) = 0;
};

class BackendApi {
public:
    virtual ~BackendApi() = default;
    virtual int version() const = 0;
    // Loads a network archive. On success returns the model and its stored feature description
    // (JSON text); on failure returns null with `error` set.
    virtual BackendModel* load(const std::string& path, std::string& description, std::string& error) = 0;
    virtual void release(void* handle) = 0;
    // Hands the networks' freed working memory back to the system.
    virtual void trim() = 0;
};

using EntryPoint = BackendApi* (*)();

}  // namespace platform::ml::backend
