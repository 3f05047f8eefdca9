#pragma once

#include <optional>

namespace corvella {

// Qt strings and lists share their buffers and copy on write: while a copy of the old value is
// held, an equal address and size mean equal content, without reading it. Caches of derived
// text (stamps, folds) use this to skip unchanged notes cheaply.
template <typename T>
bool sameBuffer(const T& a, const T& b) {
    return a.constData() == b.constData() && a.size() == b.size();
}

template <typename T, typename Same>
bool sameOptional(const std::optional<T>& a, const std::optional<T>& b, Same same) {
    if (a.has_value() != b.has_value()) return false;
    return !a || same(*a, *b);
}

}  // namespace corvella
