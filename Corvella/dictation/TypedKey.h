#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace corvella {

// One observed key press after a dictation, as the correction watcher classifies it.
struct TypedKey {
    enum class Kind { character, backspace, submit, unmodellable };
    Kind kind = Kind::unmodellable;
    QString text;  // only for `character`
    bool operator==(const TypedKey&) const = default;
};

// The correction watcher's classifier: (key code, event flags, the key's text). Runs on the
// key tap's thread, so it must be pure.
using TypedKeyClassifier = std::function<TypedKey(std::uint16_t keyCode, std::uint64_t flags, const QString& text)>;

}  // namespace corvella
