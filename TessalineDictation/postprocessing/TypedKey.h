#pragma once

#include <QString>

namespace tessaline {

// One observed key press after a dictation, as the correction replay models it.
struct TypedKey {
    enum class Kind { character, backspace, submit, unmodellable };
    Kind kind = Kind::unmodellable;
    QString text;  // only for `character`
    bool operator==(const TypedKey&) const = default;

    static TypedKey character(QString t) { return {Kind::character, std::move(t)}; }
    static TypedKey backspace() { return {Kind::backspace, {}}; }
    static TypedKey submit() { return {Kind::submit, {}}; }
    static TypedKey unmodellable() { return {Kind::unmodellable, {}}; }
};

}  // namespace tessaline
