#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// The application names keys by their ANSI virtual key codes (position on the keyboard). The X
// server names them by evdev keycode + 8; both name physical positions, so one fixed table maps them.
std::optional<std::uint16_t> internalKeyCodeForX11(std::uint32_t x11KeyCode);
std::optional<std::uint32_t> x11KeyCodeForInternal(std::uint16_t keyCode);

// Event flags of the modifier key at that internal code (shift, control, option, command), else 0.
std::uint64_t modifierFlagForKeyCode(std::uint16_t keyCode);

// Carbon-style modifier bits of stored chords.
namespace ChordModifiers {
constexpr std::uint32_t command = 0x100;
constexpr std::uint32_t shift = 0x200;
constexpr std::uint32_t option = 0x800;
constexpr std::uint32_t control = 0x1000;
}  // namespace ChordModifiers

}  // namespace platform
