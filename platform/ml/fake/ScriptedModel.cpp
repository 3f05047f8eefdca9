#include "platform/ml/fake/ScriptedModel.h"

namespace platform::ml {

ScriptedModel::ScriptedModel(ModelDescription description, ModelConfiguration configuration)
    : description_(std::move(description)), configuration_(configuration) {}

void ScriptedModel::enqueue(DictionaryFeatureProvider outputs) {
    std::lock_guard lock(mutex_);
    queue_.emplace_back(std::move(outputs));
}

void ScriptedModel::enqueueError(ModelError error) {
    std::lock_guard lock(mutex_);
    queue_.emplace_back(std::move(error));
}

void ScriptedModel::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void ScriptedModel::setRecordsInputs(bool records) {
    std::lock_guard lock(mutex_);
    recordsInputs_ = records;
}

int ScriptedModel::callCount() const {
    std::lock_guard lock(mutex_);
    return callCount_;
}

std::vector<DictionaryFeatureProvider> ScriptedModel::recordedInputs() const {
    std::lock_guard lock(mutex_);
    return recorded_;
}

std::size_t ScriptedModel::pendingCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

DictionaryFeatureProvider ScriptedModel::prediction(const FeatureProvider& inputs, const PredictionOptions& options) {
    description_.validateInputs(inputs);
    std::optional<std::variant<DictionaryFeatureProvider, ModelError>> answer;
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        ++callCount_;
        if (recordsInputs_) {
            // Deep copies: callers refill their input arrays in place between calls.
            DictionaryFeatureProvider copy;
            for (const auto& feature : description_.inputs)
                copy.set(feature.name, inputs.featureValue(feature.name).clone());
            recorded_.push_back(std::move(copy));
        }
        if (!queue_.empty()) {
            answer = std::move(queue_.front());
            queue_.pop_front();
        } else {
            handler = handler_;
        }
    }
    DictionaryFeatureProvider scripted;
    if (answer) {
        if (auto* error = std::get_if<ModelError>(&*answer)) throw *error;
        scripted = std::get<DictionaryFeatureProvider>(std::move(*answer));
    } else if (handler) {
        scripted = handler(inputs);
    } else {
        throw ModelError(ModelErrorCode::predictionFailed, QStringLiteral("No scripted answer left"));
    }
    if (options.outputBackings.empty()) return scripted;
    DictionaryFeatureProvider outputs;
    for (const auto& [name, value] : scripted.features()) {
        auto backing = options.outputBackings.find(name);
        if (backing == options.outputBackings.end() || !backing->second || !value) {
            outputs.set(name, value);
            continue;
        }
        if (const auto* feature = description_.output(name)) {
            ModelDescription::validateFeature(*feature, backing->second, "output backing");
        }
        backing->second.copyFrom(value);
        outputs.set(name, backing->second);
    }
    return outputs;
}

namespace {

template <typename T>
MultiArray makeArray(std::vector<int64_t> shape, DataType type, std::initializer_list<T> values) {
    MultiArray array(std::move(shape), type);
    int64_t i = 0;
    for (T value : values) {
        if (i >= array.count()) break;
        array.setValue(i++, value);
    }
    return array;
}

}  // namespace

MultiArray makeFloatArray(std::vector<int64_t> shape, std::initializer_list<float> values) {
    return makeArray(std::move(shape), DataType::Float32, values);
}

MultiArray makeIntArray(std::vector<int64_t> shape, std::initializer_list<int32_t> values) {
    return makeArray(std::move(shape), DataType::Int32, values);
}

}  // namespace platform::ml
