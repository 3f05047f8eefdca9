#pragma once

#include "Corvella/dictation/HotkeyState.h"
#include "platform/keys/KeyTap.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace corvella {

// Whether another application holds a key the tap keeps back: with some modifiers, or with any.
enum class KeySharing { none, someModifiers, anyModifiers };

// Runs every key event of the system-wide tap through the hotkey machine on the tap's thread,
// keeps back what the machine consumes, and hands the produced events on in order.
class HotkeyTap final : public platform::KeyTapSink {
public:
    // Called on the tap thread with each event and the continuous-clock instant it was decided.
    using Yield = std::function<void(const HotkeyEvent&, tessaline::Duration decidedAt)>;

    // None when the system refuses the tap ("event tap was refused" is logged).
    static std::unique_ptr<HotkeyTap> create(HotkeyMachine& machine, Yield yield,
                                             std::unique_ptr<platform::KeyTap> platformTap,
                                             tessaline::Clock& clock = tessaline::Clock::system());
    ~HotkeyTap() override;

    void stop();
    // While a password field has focus no key text is read or reported.
    void setSecureInput(bool secure) { secureInput_ = secure; }

    bool handleKeyEvent(const platform::TapKeyEvent& event) override;
    std::vector<std::uint16_t> keysToIntercept() override;
    bool wantsText() override;
    void keyShared(std::uint16_t keyCode, bool always) override;
    // As the tap was told (any thread).
    KeySharing sharing(std::uint16_t keyCode) const;

private:
    HotkeyTap(HotkeyMachine& machine, Yield yield, std::unique_ptr<platform::KeyTap> tap, tessaline::Clock& clock);
    void yieldEvents(const std::vector<HotkeyEvent>& events);

    HotkeyMachine& machine_;
    Yield yield_;
    std::unique_ptr<platform::KeyTap> tap_;
    tessaline::Clock& clock_;
    std::atomic<bool> secureInput_{false};
    mutable std::mutex sharedMutex_;
    std::map<std::uint16_t, KeySharing> shared_;
};

}  // namespace corvella
