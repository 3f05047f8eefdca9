#pragma once

#include <QSet>
#include <cstdint>
#include <memory>

namespace platform {

// Which keys the keyboard hardware reports down right now, whoever receives their events.
class KeyState {
public:
    virtual ~KeyState() = default;
    // Internal (ANSI) key codes among `codes` that are down; empty when the state cannot be read.
    virtual QSet<std::uint16_t> down(const QSet<std::uint16_t>& codes) const = 0;

    // The X server's key map, on a connection of its own; reads nothing without a display.
    static std::unique_ptr<KeyState> createX11();
};

class FakeKeyState : public KeyState {
public:
    QSet<std::uint16_t> down(const QSet<std::uint16_t>& codes) const override { return pressed & codes; }
    QSet<std::uint16_t> pressed;
};

}  // namespace platform
