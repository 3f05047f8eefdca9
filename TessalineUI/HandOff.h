#pragma once

#include <utility>

namespace tessaline {

// Carries one value out of a callback into a task; whoever makes it gives the value up.
template <typename T>
class HandOff {
public:
    explicit HandOff(T value) : value(std::move(value)) {}
    const T value;
};

}  // namespace tessaline
