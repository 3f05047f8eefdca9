#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::ml {

// Element types a model feature can have. The raw values are part of the backend boundary.
enum class DataType : int {
    Float32 = 0,
    Float16 = 1,
    Float64 = 2,
    Int32 = 3,
    Int8 = 4,
};

// Bytes per element: 16-bit float 2, 8-bit integer 1, 64-bit float 8, the rest 4.
std::size_t elementSize(DataType type);

// "float32", "float16", "float64", "int32", "int8" (also the texts of the feature descriptions).
std::string_view toString(DataType type);
std::optional<DataType> dataTypeFromString(std::string_view text);

}  // namespace platform::ml
