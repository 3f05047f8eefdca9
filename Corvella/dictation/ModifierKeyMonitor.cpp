#include "Corvella/dictation/ModifierKeyMonitor.h"

#include "Corvella/dictation/DictationNeighbours.h"
#include "Corvella/dictation/VoiceSettings.h"
#include "TessalineErrors/Signposts.h"
#include "TessalineUtils/Logging.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/keys/KeyTap.h"

#include <QPointer>

Q_DECLARE_LOGGING_CATEGORY(lcModifierKeyMonitor)
CORVELLA_LOG(lcModifierKeyMonitor, "ModifierKeyMonitor")

namespace corvella {

ModifierKeyMonitor::ModifierKeyMonitor(platform::Accessibility& accessibility, TapFactory tapFactory,
                                       tessaline::Clock& clock, QObject* parent)
    : QObject(parent),
      machine_(clock),
      accessibility_(accessibility),
      tapFactory_(tapFactory ? std::move(tapFactory) : TapFactory([] { return platform::KeyTap::createX11(); })),
      clock_(clock) {}

ModifierKeyMonitor::~ModifierKeyMonitor() {
    stop();
}

void ModifierKeyMonitor::configure(const tessaline::Preferences& prefs) {
    const auto& neighbours = DictationNeighbours::shared();
    const auto mode = VoiceSettings::activationMode(prefs);
    const auto key = VoiceSettings::dictationKey(prefs);
    std::optional<VoiceModifierKey> rewrite;
    if (!neighbours.everyDictationRewritten()) rewrite = VoiceSettings::rewriteKey(prefs);
    if (rewrite == key) rewrite.reset();
    std::map<VoiceModifierKey, QString> languages;
    for (const auto& shortcut : neighbours.languageShortcuts()) {
        if (!shortcut.modifierKey) continue;
        const auto k = VoiceModifierKeys::fromRaw(*shortcut.modifierKey);
        if (k && *k != key && k != rewrite) languages[*k] = shortcut.languageCode;
    }
    machine_.withLock([&](HotkeyState& s) {
        s.activationMode = mode;
        s.modifierKey = key;
        s.rewriteModifierKey = rewrite;
        s.languageKeys = std::move(languages);
    });
}

void ModifierKeyMonitor::setOnTypedKey(std::function<void(const TypedKey&)> handler) {
    onTypedKey_ = std::move(handler);
    const bool listens = static_cast<bool>(onTypedKey_);
    machine_.withLock([&](HotkeyState& s) { s.listensForTypedKeys = listens; });
    if (listens && tap_)
        startSecurePolling();
    else
        securePoll_.cancel();
}

void ModifierKeyMonitor::pollSecureInput() {
    if (tap_) tap_->setSecureInput(accessibility_.isSecureInputEnabled());
}

// Focus moves without telling the tap, so the focused element is asked again four times a second.
void ModifierKeyMonitor::startSecurePolling() {
    securePoll_.cancel();
    pollSecureInput();
    securePoll_ = clock_.schedule(std::chrono::milliseconds(250), this, [this] {
        if (tap_ && onTypedKey_) startSecurePolling();
    });
}

void ModifierKeyMonitor::start() {
    if (tap_) return;
    if (!accessibility_.isTrusted()) return;
    const auto key = machine_.withLock([](HotkeyState& s) {
        s.bindings = LetterBinding::all();
        return s.modifierKey;
    });
    if (!VoiceModifierKeys::isAvailable(key))
        qCWarning(lcModifierKeyMonitor).noquote()
            << QStringLiteral("the %1 key cannot be watched here; choose another dictation key")
                   .arg(VoiceModifierKeys::keyName(key));
    auto delivering = std::make_shared<std::atomic<bool>>(true);
    QPointer<ModifierKeyMonitor> self(this);
    auto yield = [self, delivering](const HotkeyEvent& event, tessaline::Duration decidedAt) {
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, delivering, event, decidedAt] {
                if (!*delivering) return;
                if (event.kind == HotkeyEvent::Kind::activate) tessaline::logMainActorLateness("key down", decidedAt);
                if (event.kind == HotkeyEvent::Kind::deactivate) tessaline::logMainActorLateness("key up", decidedAt);
                if (self) self->handle(event);
            },
            Qt::QueuedConnection);
    };
    tap_ = HotkeyTap::create(machine_, yield, tapFactory_(), clock_);
    if (!tap_) {
        qCCritical(lcModifierKeyMonitor) << "could not create the event tap";
        return;
    }
    delivering_ = delivering;
    auto& notices = LetterBindingNotices::shared();
    bindingObservers_ << connect(&notices, &LetterBindingNotices::letterBindingsDidChange, this,
                                 &ModifierKeyMonitor::reloadBindings)
                      << connect(&notices, &LetterBindingNotices::translationMappingsDidChange, this,
                                 &ModifierKeyMonitor::reloadBindings);
    if (onTypedKey_) startSecurePolling();
}

KeySharing ModifierKeyMonitor::dictationKeySharing() {
    if (!tap_) return KeySharing::none;
    const auto key = machine_.withLock([](HotkeyState& s) { return s.modifierKey; });
    return tap_->sharing(VoiceModifierKeys::keyCode(key));
}

void ModifierKeyMonitor::reset() {
    machine_.withLock([](HotkeyState& s) { s.resetTransient(); });
    armedBinding_.reset();
    activeLanguage_.reset();
}

void ModifierKeyMonitor::stop() {
    // The tap's thread may feed the machine until the tap has stopped: clear the key state after that.
    if (!tap_) {
        reset();
        return;
    }
    tap_->stop();
    tap_.reset();
    reset();
    if (delivering_) *delivering_ = false;
    delivering_.reset();
    for (const auto& c : bindingObservers_) disconnect(c);
    bindingObservers_.clear();
    securePoll_.cancel();
}

void ModifierKeyMonitor::reloadBindings() {
    auto table = LetterBinding::all();
    machine_.withLock([&](HotkeyState& s) { s.bindings = std::move(table); });
}

void ModifierKeyMonitor::handle(const HotkeyEvent& event) {
    switch (event.kind) {
        case HotkeyEvent::Kind::activate:
            activeLanguage_ = event.language;
            if (onActivate) onActivate(event.rewrite);
            break;
        case HotkeyEvent::Kind::deactivate:
            armedBinding_ = event.binding;
            if (onDeactivate) onDeactivate();
            armedBinding_.reset();
            activeLanguage_.reset();
            break;
        case HotkeyEvent::Kind::letterBound:
            armedBinding_ = event.binding;
            if (onLetterBound && event.binding) onLetterBound(*event.binding);
            break;
        case HotkeyEvent::Kind::typedKey:
            if (onTypedKey_ && event.typed) onTypedKey_(*event.typed);
            break;
        case HotkeyEvent::Kind::cancel:
            armedBinding_.reset();
            activeLanguage_.reset();
            if (onCancel) onCancel();
            break;
    }
}

}  // namespace corvella

#include "moc_ModifierKeyMonitor.cpp"
