#pragma once

#include <QLatin1String>
#include <QString>
#include <cstddef>
#include <optional>

namespace tessaline {

// Enumerations stored as their case names: `names[i]` is the name of case i, matched exactly.
template <typename E, std::size_t N>
std::optional<E> enumFromName(const QString& raw, const char* const (&names)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (raw == QLatin1String(names[i])) return static_cast<E>(i);
    return std::nullopt;
}

template <typename E, std::size_t N>
QString enumName(E value, const char* const (&names)[N]) {
    return QLatin1String(names[static_cast<std::size_t>(value)]);
}

}  // namespace tessaline
