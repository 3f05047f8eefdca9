#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// One keyboard event as the tap sees it, in internal key codes and event flags.
struct TapKeyEvent {
    enum class Kind {
        keyDown,       // a key that is not a modifier went down
        flagsChanged,  // a modifier key went down or up; `flags` holds the modifiers down after it
        resync         // the held keys were read afresh (after a keymap change); `flags` is the result
    };
    Kind kind = Kind::keyDown;
    std::uint16_t keyCode = unknownKey;
    std::uint64_t flags = 0;
    QString text;  // the key's text; filled only while the sink asks for it

    static constexpr std::uint16_t unknownKey = 0xFFFF;
};

// Receives the tap's events on the tap's own thread.
class KeyTapSink {
public:
    virtual ~KeyTapSink() = default;
    // Returns whether the event is kept from the focused application.
    virtual bool handleKeyEvent(const TapKeyEvent& event) = 0;
    // Keys whose presses may need keeping back now; asked after every event.
    virtual std::vector<std::uint16_t> keysToIntercept() = 0;
    // Whether key-downs should carry their text.
    virtual bool wantsText() = 0;
    // A key it asked to keep back is another client's too, with the modifiers of some presses (`always`
    // false) or of all: those presses are seen, but not kept back. Told once a key, on the tap's thread.
    virtual void keyShared(std::uint16_t keyCode, bool always) {
        (void)keyCode;
        (void)always;
    }
};

// Watches the keyboard system-wide on a thread of its own.
class KeyTap {
public:
    virtual ~KeyTap() = default;
    // Returns once the thread watches, or false when watching is refused.
    virtual bool start(KeyTapSink& sink) = 0;
    // Returns after the thread has finished; harmless when repeated.
    virtual void stop() = 0;

    // X11: XInput 2 raw key events to watch, synchronous key grabs to keep keys back.
    static std::unique_ptr<KeyTap> createX11();
};

// Events are fed by the test, on the test's thread.
class FakeKeyTap : public KeyTap {
public:
    bool start(KeyTapSink& s) override {
        if (refuse) return false;
        sink = &s;
        ++starts;
        return true;
    }
    void stop() override { sink = nullptr; }
    bool feed(const TapKeyEvent& event) {
        if (!sink) return false;
        const bool consumed = sink->handleKeyEvent(event);
        intercepted = sink->keysToIntercept();
        return consumed;
    }
    // Another client holds `keyCode`, as the X server would say when the tap asks for it.
    void share(std::uint16_t keyCode, bool always) {
        if (sink) sink->keyShared(keyCode, always);
    }
    bool refuse = false;
    KeyTapSink* sink = nullptr;
    int starts = 0;
    std::vector<std::uint16_t> intercepted;
};

}  // namespace platform
