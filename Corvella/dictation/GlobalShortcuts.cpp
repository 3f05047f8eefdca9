#include "Corvella/dictation/GlobalShortcuts.h"

#include "Corvella/dictation/VoiceSettings.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Preferences.h"
#include "platform/keys/GlobalKeyGrabber.h"
#include "platform/keys/KeyCodes.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcGlobalHotKeys)
CORVELLA_LOG(lcGlobalHotKeys, "GlobalHotKeys")

namespace corvella {

using tessaline::SettingsKey;
namespace CM = platform::ChordModifiers;

namespace {
QPointer<GlobalHotKeys> sharedHotKeys;

std::optional<std::uint32_t> parseUInt32(const QString& text) {
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 10);
    if (!ok || value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}
}  // namespace

std::optional<ShortcutChord> ShortcutChord::fromStored(const QString& stored) {
    // At most two splits, so the label may hold a comma; empty parts are dropped.
    QStringList parts;
    QString rest = stored;
    while (parts.size() < 2) {
        const auto comma = rest.indexOf(QLatin1Char(','));
        if (comma < 0) break;
        const auto part = rest.left(comma);
        rest = rest.mid(comma + 1);
        if (!part.isEmpty()) parts << part;
    }
    if (!rest.isEmpty()) parts << rest;
    if (parts.size() != 3) return std::nullopt;
    const auto code = parseUInt32(parts[0]);
    const auto mods = parseUInt32(parts[1]);
    if (!code || !mods || parts[2].isEmpty()) return std::nullopt;
    return ShortcutChord{*code, *mods, parts[2]};
}

std::optional<ShortcutChord> ShortcutChord::fromKeyDown(std::uint32_t keyCode, std::uint64_t flags,
                                                        const QString& characters) {
    if (!(flags & (EventFlags::control | EventFlags::option | EventFlags::command))) return std::nullopt;
    const auto upper = characters.toUpper();
    if (upper.isEmpty()) return std::nullopt;
    QString label;
    std::uint32_t modifiers = 0;
    if (flags & EventFlags::control) label += QStringLiteral("⌃"), modifiers += CM::control;
    if (flags & EventFlags::option) label += QStringLiteral("⌥"), modifiers += CM::option;
    if (flags & EventFlags::shift) label += QStringLiteral("⇧"), modifiers += CM::shift;
    if (flags & EventFlags::command) label += QStringLiteral("⌘"), modifiers += CM::command;
    return ShortcutChord{keyCode, modifiers, label + upper};
}

QString ShortcutChord::storedForm() const {
    return QStringLiteral("%1,%2,%3").arg(keyCode).arg(modifiers).arg(label);
}

namespace {
// The key as the layout wrote it when recorded: the label after its modifier glyphs. It names the
// key the user sees on their own layout, which the position code alone cannot.
QString chordKeyText(const QString& label) {
    static const QString symbols = QStringLiteral("⌃⌥⇧⌘");
    qsizetype i = 0;
    while (i < label.size() && symbols.contains(label.at(i))) ++i;
    return label.mid(i);
}
}  // namespace

QString ShortcutChord::menuKeyEquivalent() const {
    return chordKeyText(label).toLower();
}

QString ShortcutChord::displayLabel() const {
    std::uint64_t flags = 0;
    if (modifiers & CM::control) flags |= EventFlags::control;
    if (modifiers & CM::option) flags |= EventFlags::option;
    if (modifiers & CM::shift) flags |= EventFlags::shift;
    if (modifiers & CM::command) flags |= EventFlags::command;
    return chordLabel(flags, chordKeyText(label));
}

namespace GlobalShortcuts {
std::array<GlobalShortcut, 4> all() {
    return {GlobalShortcut::capture, GlobalShortcut::searchNotes, GlobalShortcut::recording,
            GlobalShortcut::askSuggestion};
}
std::optional<GlobalShortcut> fromRaw(int raw) {
    if (raw < 1 || raw > 4) return std::nullopt;
    return static_cast<GlobalShortcut>(raw);
}
SettingsKey settingsKey(GlobalShortcut s) {
    switch (s) {
        case GlobalShortcut::capture:
            return SettingsKey::quickCaptureChord;
        case GlobalShortcut::searchNotes:
            return SettingsKey::searchNotesChord;
        case GlobalShortcut::recording:
            return SettingsKey::recordingChord;
        case GlobalShortcut::askSuggestion:
            return SettingsKey::askSuggestionChord;
    }
    return SettingsKey::quickCaptureChord;
}
std::optional<ShortcutChord> defaultChord(GlobalShortcut s) {
    if (s == GlobalShortcut::capture) return ShortcutChord{8, 2304, QStringLiteral("⌥⌘C")};
    return std::nullopt;
}
std::optional<ShortcutChord> chord(GlobalShortcut s, const tessaline::Preferences& prefs) {
    if (auto stored = prefs.string(tessaline::SettingsKeys::rawValue(settingsKey(s))))
        return ShortcutChord::fromStored(*stored);
    return defaultChord(s);
}
}  // namespace GlobalShortcuts

GlobalHotKeys::GlobalHotKeys(platform::GlobalKeyGrabber& grabber, tessaline::Preferences& prefs, Action action,
                             QObject* parent)
    : QObject(parent), grabber_(grabber), prefs_(prefs), action_(std::move(action)) {}

GlobalHotKeys::~GlobalHotKeys() {
    for (const auto& [shortcut, chord] : registered_) grabber_.ungrab(static_cast<int>(shortcut));
}

GlobalHotKeys* GlobalHotKeys::shared() {
    return sharedHotKeys.data();
}

void GlobalHotKeys::start() {
    sharedHotKeys = this;
    if (!started_) {
        started_ = true;
        connect(&grabber_, &platform::GlobalKeyGrabber::pressed, this, &GlobalHotKeys::hotKeyPressed);
        connect(
            &prefs_, &tessaline::Preferences::changed, this, [this](const QString&) { registerChords(); },
            Qt::QueuedConnection);
    }
    registerChords();
}

bool GlobalHotKeys::grab(GlobalShortcut shortcut, const ShortcutChord& chord) {
    const auto result = grabber_.grab(static_cast<int>(shortcut), chord.keyCode, chord.modifiers);
    if (result == platform::GlobalKeyGrabber::Result::grabbed) return true;
    qCWarning(lcGlobalHotKeys).noquote() << QStringLiteral("global shortcut %1 (%2) is unavailable: %3")
                                                .arg(static_cast<int>(shortcut))
                                                .arg(chord.displayLabel(),
                                                     result == platform::GlobalKeyGrabber::Result::refused
                                                         ? QStringLiteral("taken by another application")
                                                         : QStringLiteral("no such key on this keyboard"));
    return false;
}

void GlobalHotKeys::registerChords() {
    std::map<GlobalShortcut, ShortcutChord> wanted;
    if (!isPaused_) {
        for (auto s : GlobalShortcuts::all())
            if (auto c = GlobalShortcuts::chord(s, prefs_)) wanted[s] = *c;
    }
    const auto before = unavailable_;
    if (wanted == registered_) {
        // Only the refused ones are asked for again.
        for (auto s : QSet<GlobalShortcut>(unavailable_))
            if (grab(s, registered_[s])) unavailable_.remove(s);
    } else {
        for (const auto& [s, c] : registered_) grabber_.ungrab(static_cast<int>(s));
        registered_ = wanted;
        unavailable_.clear();
        for (const auto& [s, c] : wanted)
            if (!grab(s, c)) unavailable_.insert(s);
    }
    if (before != unavailable_) emit availabilityChanged();
}

void GlobalHotKeys::hotKeyPressed(int id) {
    const auto shortcut = GlobalShortcuts::fromRaw(id);
    if (!shortcut) return;
    QTimer::singleShot(0, this, [this, s = *shortcut] {
        if (shared() && action_) shared()->action_(s);
    });
}

ShortcutChordRecorder::ShortcutChordRecorder(GlobalShortcut shortcut, std::function<void(bool)> onCapture,
                                             tessaline::Preferences& prefs, QObject* parent)
    : QObject(parent), shortcut_(shortcut), onCapture_(std::move(onCapture)), prefs_(prefs) {
    connect(&prefs_, &tessaline::Preferences::changed, this, &ShortcutChordRecorder::changed);
    if (auto* hotKeys = GlobalHotKeys::shared())
        connect(hotKeys, &GlobalHotKeys::availabilityChanged, this, &ShortcutChordRecorder::changed);
}

ShortcutChordRecorder::~ShortcutChordRecorder() {
    stopRecording();
}

std::optional<ShortcutChord> ShortcutChordRecorder::currentChord() const {
    return GlobalShortcuts::chord(shortcut_, prefs_);
}

QString ShortcutChordRecorder::labelText() const {
    if (isRecording_) return tr("Type a shortcut");
    if (auto c = currentChord()) return c->displayLabel();
    return tr("Add shortcut");
}

bool ShortcutChordRecorder::isAvailable() const {
    auto* hotKeys = GlobalHotKeys::shared();
    return !hotKeys || hotKeys->isAvailable(shortcut_);
}

QString ShortcutChordRecorder::helpText() const {
    return tr("Click, then press the keys. Delete clears it.");
}

void ShortcutChordRecorder::toggle() {
    if (isRecording_)
        stopRecording();
    else
        startRecording();
}

void ShortcutChordRecorder::startRecording() {
    isRecording_ = true;
    if (onCapture_) onCapture_(true);
    if (auto* hotKeys = GlobalHotKeys::shared()) {
        hotKeys->setPaused(true);
        hotKeys->registerChords();
    }
    if (!monitoring_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        monitoring_ = true;
    }
    emit changed();
}

void ShortcutChordRecorder::stopRecording() {
    if (monitoring_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    monitoring_ = false;
    if (isRecording_) {
        if (onCapture_) onCapture_(false);
        if (auto* hotKeys = GlobalHotKeys::shared()) {
            hotKeys->setPaused(false);
            hotKeys->registerChords();
        }
    }
    const bool was = isRecording_;
    isRecording_ = false;
    if (was) emit changed();
}

void ShortcutChordRecorder::handleKeyDown(std::uint32_t keyCode, std::uint64_t flags, const QString& characters) {
    if (keyCode == 53) {
        stopRecording();
        return;
    }
    const auto key = tessaline::SettingsKeys::rawValue(GlobalShortcuts::settingsKey(shortcut_));
    if (keyCode == 51 || keyCode == 117) {
        prefs_.setValue(key, QString());
        stopRecording();
        return;
    }
    const auto chord = ShortcutChord::fromKeyDown(keyCode, flags, characters);
    if (!chord) return;
    for (auto other : GlobalShortcuts::all()) {
        if (other == shortcut_) continue;
        if (GlobalShortcuts::chord(other, prefs_) == chord)
            prefs_.setValue(tessaline::SettingsKeys::rawValue(GlobalShortcuts::settingsKey(other)), QString());
    }
    prefs_.setValue(key, chord->storedForm());
    stopRecording();
}

bool ShortcutChordRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto code = platform::internalKeyCodeForX11(key->nativeScanCode());
        std::uint64_t flags = 0;
        const auto mods = key->modifiers();
        if (mods & Qt::ShiftModifier) flags |= EventFlags::shift;
        if (mods & Qt::ControlModifier) flags |= EventFlags::control;
        if (mods & Qt::AltModifier) flags |= EventFlags::option;
        if (mods & Qt::MetaModifier) flags |= EventFlags::command;
        // Characters ignoring modifiers: the key's own name, as the layout writes it.
        QString characters = QKeySequence(key->key()).toString();
        if (characters.size() != 1) characters = key->text();
        if (code) handleKeyDown(*code, flags, characters);
    }
    return true;  // every key goes to the recorder while it records
}

}  // namespace corvella
