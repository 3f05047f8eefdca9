#pragma once

#include <QString>
#include <array>
#include <optional>
#include <utility>

namespace corvella {

// Case names of an enum stored in record files; matching is exact and case-sensitive.
template <typename E, std::size_t N>
using EnumNameTable = std::array<std::pair<E, const char*>, N>;

template <typename E, std::size_t N>
QString enumName(const EnumNameTable<E, N>& table, E value) {
    for (const auto& [v, name] : table)
        if (v == value) return QString::fromLatin1(name);
    return {};
}

template <typename E, std::size_t N>
std::optional<E> enumFromName(const EnumNameTable<E, N>& table, const QString& text) {
    for (const auto& [v, name] : table)
        if (text == QLatin1StringView(name)) return v;
    return std::nullopt;
}

}  // namespace corvella
