#pragma once

#include "Corvella/dictation/HotkeyState.h"
#include "Corvella/dictation/HotkeyTap.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Accessibility;
class KeyTap;
}  // namespace platform

namespace corvella {

// The main-thread face of the dictation keys: owns the machine, runs the tap, and turns the
// tap's events into the owner's callbacks, in order.
class ModifierKeyMonitor : public QObject {
    Q_OBJECT
public:
    using TapFactory = std::function<std::unique_ptr<platform::KeyTap>()>;

    explicit ModifierKeyMonitor(platform::Accessibility& accessibility, TapFactory tapFactory = {},
                                tessaline::Clock& clock = tessaline::Clock::system(), QObject* parent = nullptr);
    ~ModifierKeyMonitor() override;

    HotkeyMachine& machine() { return machine_; }

    std::function<void(bool rewrite)> onActivate;
    std::function<void()> onDeactivate;
    std::function<void()> onCancel;
    std::function<void(const LetterBinding&)> onLetterBound;
    // Installing or removing it also switches the machine's typed-key reporting.
    void setOnTypedKey(std::function<void(const TypedKey&)> handler);

    const std::optional<LetterBinding>& armedBinding() const { return armedBinding_; }
    const std::optional<QString>& activeLanguage() const { return activeLanguage_; }
    bool isRunning() const { return tap_ != nullptr; }
    // Whether another application holds the dictation key too, as the running tap found it.
    KeySharing dictationKeySharing();

    // Writes the configuration from the settings (dictation, rewrite and language keys, mode).
    void configure(const tessaline::Preferences& prefs);

    void start();
    void stop();
    void reset();

private:
    void handle(const HotkeyEvent& event);
    void reloadBindings();
    void pollSecureInput();
    void startSecurePolling();

    HotkeyMachine machine_;
    platform::Accessibility& accessibility_;
    TapFactory tapFactory_;
    tessaline::Clock& clock_;
    std::function<void(const TypedKey&)> onTypedKey_;
    std::optional<LetterBinding> armedBinding_;
    std::optional<QString> activeLanguage_;
    std::unique_ptr<HotkeyTap> tap_;
    std::shared_ptr<std::atomic<bool>> delivering_;  // cleared on stop: queued events are dropped
    QList<QMetaObject::Connection> bindingObservers_;
    tessaline::TimerHandle securePoll_;
};

}  // namespace corvella
