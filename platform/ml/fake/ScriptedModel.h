#pragma once

#include "platform/ml/Model.h"
#include "platform/ml/ModelError.h"

#include <QString>
#include <deque>
#include <functional>
#include <mutex>
#include <variant>

namespace platform::ml {

// A model whose answers are scripted per call, for decoder tests. Inputs are validated against the
// description like the real runtime does, and a deep copy of each call's inputs is recorded.
//
// Answers come from the queue first (one entry per call); once it is empty, from the handler; with
// neither, the call fails with ModelError(predictionFailed). An output whose name has a backing in
// the options is copied into the backing and the backing is returned, as the real runtime does.
class ScriptedModel : public Model {
public:
    using Handler = std::function<DictionaryFeatureProvider(const FeatureProvider& inputs)>;

    explicit ScriptedModel(ModelDescription description, ModelConfiguration configuration = {});

    void enqueue(DictionaryFeatureProvider outputs);
    void enqueueError(ModelError error);
    void setHandler(Handler handler);
    // Record deep copies of every call's inputs (on by default; off for long loops).
    void setRecordsInputs(bool records);

    int callCount() const;
    std::vector<DictionaryFeatureProvider> recordedInputs() const;
    std::size_t pendingCount() const;

    const ModelDescription& modelDescription() const override { return description_; }
    const ModelConfiguration& configuration() const override { return configuration_; }
    using Model::prediction;
    DictionaryFeatureProvider prediction(const FeatureProvider& inputs, const PredictionOptions& options) override;

private:
    ModelDescription description_;
    ModelConfiguration configuration_;
    mutable std::mutex mutex_;
    std::deque<std::variant<DictionaryFeatureProvider, ModelError>> queue_;
    Handler handler_;
    bool recordsInputs_ = true;
    int callCount_ = 0;
    std::vector<DictionaryFeatureProvider> recorded_;
};

// Float32 array of the given shape holding `values` in row-major order (the rest zero).
MultiArray makeFloatArray(std::vector<int64_t> shape, std::initializer_list<float> values = {});
// Int32 array of the given shape holding `values` in row-major order (the rest zero).
MultiArray makeIntArray(std::vector<int64_t> shape, std::initializer_list<int32_t> values = {});

}  // namespace platform::ml
