#include "platform/ml/DataType.h"

namespace platform::ml {

std::size_t elementSize(DataType type) {
    switch (type) {
        case DataType::Float16:
            return 2;
        case DataType::Int8:
            return 1;
        case DataType::Float64:
            return 8;
        case DataType::Float32:
        case DataType::Int32:
            return 4;
    }
    return 4;
}

std::string_view toString(DataType type) {
    switch (type) {
        case DataType::Float32:
            return "float32";
        case DataType::Float16:
            return "float16";
        case DataType::Float64:
            return "float64";
        case DataType::Int32:
            return "int32";
        case DataType::Int8:
            return "int8";
    }
    return "unknown";
}

std::optional<DataType> dataTypeFromString(std::string_view text) {
    for (auto type : {DataType::Float32, DataType::Float16, DataType::Float64, DataType::Int32, DataType::Int8}) {
        if (toString(type) == text) return type;
    }
    return std::nullopt;
}

}  // namespace platform::ml
