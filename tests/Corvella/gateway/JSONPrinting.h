#pragma once

#include "Corvella/gateway/JSONValue.h"

#include <ostream>

namespace corvella::gateway {

// Readable gtest output for JSON values.
inline void PrintTo(const JSONValue& value, std::ostream* os) {
    try {
        *os << value.compact().toStdString();
    } catch (const JSONError&) {
        *os << "(not representable)";
    }
}

}  // namespace corvella::gateway
