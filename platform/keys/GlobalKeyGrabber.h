#pragma once

#include <QObject>
#include <cstdint>
#include <map>
#include <memory>

namespace platform {

// System-wide key chords. Emits `pressed` only for the exact key and modifiers grabbed
// (Caps Lock and Num Lock aside).
class GlobalKeyGrabber : public QObject {
    Q_OBJECT
public:
    enum class Result { grabbed, refused, unmappable };
    using QObject::QObject;
    // keyCode: internal key code; modifiers: chord modifier bits (ChordModifiers).
    virtual Result grab(int id, std::uint32_t keyCode, std::uint32_t modifiers) = 0;
    virtual void ungrab(int id) = 0;

    // X11 on $DISPLAY, or null when there is no X display.
    static std::unique_ptr<GlobalKeyGrabber> createX11(QObject* parent = nullptr);

signals:
    void pressed(int id);
};

class FakeGlobalKeyGrabber : public GlobalKeyGrabber {
    Q_OBJECT
public:
    using GlobalKeyGrabber::GlobalKeyGrabber;
    Result grab(int id, std::uint32_t keyCode, std::uint32_t modifiers) override {
        ++grabCalls;
        for (auto [code, mods] : takenByOthers)
            if (code == keyCode && mods == modifiers) return Result::refused;
        grabs[id] = {keyCode, modifiers};
        return Result::grabbed;
    }
    void ungrab(int id) override {
        ++ungrabCalls;
        grabs.erase(id);
    }
    // Fires when a grab matches exactly.
    void press(std::uint32_t keyCode, std::uint32_t modifiers) {
        for (auto& [id, chord] : grabs)
            if (chord.first == keyCode && chord.second == modifiers) emit pressed(id);
    }
    std::map<int, std::pair<std::uint32_t, std::uint32_t>> grabs;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> takenByOthers;
    int grabCalls = 0;
    int ungrabCalls = 0;
};

}  // namespace platform
