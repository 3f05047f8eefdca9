#pragma once

#include "TessalineUtils/SettingsKey.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace tessaline {
class Preferences;
}
namespace platform {
class GlobalKeyGrabber;
}

namespace corvella {

enum class GlobalShortcut { capture = 1, searchNotes = 2, recording = 3, askSuggestion = 4 };

struct ShortcutChord {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    QString label;
    bool operator==(const ShortcutChord&) const = default;

    // "keyCode,modifiers,label"; anything else gives none.
    static std::optional<ShortcutChord> fromStored(const QString& stored);
    // The chord of a key-down (event flags; characters ignoring modifiers), or none.
    static std::optional<ShortcutChord> fromKeyDown(std::uint32_t keyCode, std::uint64_t modifierFlags,
                                                    const QString& characters);
    QString storedForm() const;
    QString menuKeyEquivalent() const;
    // The chord as shown: built from the modifier bits and the key, so an old stored label still
    // shows in this desktop's words ("Alt+Super+C").
    QString displayLabel() const;
};

namespace GlobalShortcuts {
std::array<GlobalShortcut, 4> all();
std::optional<GlobalShortcut> fromRaw(int raw);
tessaline::SettingsKey settingsKey(GlobalShortcut shortcut);
std::optional<ShortcutChord> defaultChord(GlobalShortcut shortcut);
// The stored chord (none when it does not parse, the empty text included), else the default.
std::optional<ShortcutChord> chord(GlobalShortcut shortcut, const tessaline::Preferences& prefs);
}  // namespace GlobalShortcuts

// Keeps the system's key grabs in step with the stored chords and reports presses.
class GlobalHotKeys : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void(GlobalShortcut)>;
    GlobalHotKeys(platform::GlobalKeyGrabber& grabber, tessaline::Preferences& prefs, Action action,
                  QObject* parent = nullptr);
    ~GlobalHotKeys() override;

    static GlobalHotKeys* shared();

    void start();
    // Brings the grabs in line with the stored chords and `isPaused`. Chords the server refused
    // are tried again on every pass until they are granted.
    void registerChords();

    bool isPaused() const { return isPaused_; }
    void setPaused(bool paused) { isPaused_ = paused; }
    // False while the chord wanted for the shortcut is held by another application.
    bool isAvailable(GlobalShortcut shortcut) const { return !unavailable_.contains(shortcut); }
    const std::map<GlobalShortcut, ShortcutChord>& registered() const { return registered_; }

signals:
    void availabilityChanged();

private:
    void hotKeyPressed(int id);
    bool grab(GlobalShortcut shortcut, const ShortcutChord& chord);

    platform::GlobalKeyGrabber& grabber_;
    tessaline::Preferences& prefs_;
    std::map<GlobalShortcut, ShortcutChord> registered_;
    QSet<GlobalShortcut> unavailable_;
    bool started_ = false;
    bool isPaused_ = false;
    Action action_;
};

// The button model that records one shortcut's chord in the settings.
class ShortcutChordRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString labelText READ labelText NOTIFY changed)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY changed)
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY changed)
    Q_PROPERTY(QString helpText READ helpText CONSTANT)
public:
    ShortcutChordRecorder(GlobalShortcut shortcut, std::function<void(bool)> onCapture, tessaline::Preferences& prefs,
                          QObject* parent = nullptr);
    ~ShortcutChordRecorder() override;

    QString labelText() const;
    bool isRecording() const { return isRecording_; }
    bool isAvailable() const;
    QString helpText() const;
    std::optional<ShortcutChord> currentChord() const;

    Q_INVOKABLE void toggle();
    void startRecording();
    Q_INVOKABLE void stopRecording();
    // One key-down while recording (internal key code, event flags, characters ignoring modifiers).
    void handleKeyDown(std::uint32_t keyCode, std::uint64_t flags, const QString& characters);

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GlobalShortcut shortcut_;
    std::function<void(bool)> onCapture_;
    tessaline::Preferences& prefs_;
    bool isRecording_ = false;
    bool monitoring_ = false;
};

}  // namespace corvella
