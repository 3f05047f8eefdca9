#include "Corvella/settings/SettingsEnvironment.h"

#include "Corvella/capture/MicrophoneRankingModel.h"
#include "Corvella/dictation/GlobalShortcuts.h"
#include "Corvella/settings/SettingsState.h"
#include "Corvella/settings/ShortcutChoice.h"
#include "Corvella/shell/AppState.h"
#include "TessalineUtils/BundleInfo.h"
#include "TessalineUtils/Preferences.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace corvella {

namespace {
QPointer<SettingsEnvironment> currentEnvironment;
}

SettingsActions SettingsActions::from(AppState& state) {
    SettingsActions a;
    AppState* s = &state;
    a.applyDictationSettings = [s] {
        if (s->applyDictationSettings) s->applyDictationSettings();
    };
    a.applyMicrophoneChange = [s] {
        if (s->applyMicrophoneChange) s->applyMicrophoneChange();
    };
    a.presentOnboarding = [s] {
        if (s->presentOnboarding) s->presentOnboarding();
    };
    a.presentLibrary = [s] {
        if (s->presentLibrary) s->presentLibrary(std::nullopt);
    };
    a.setKeyCaptureActive = [s](bool active) {
        if (s->setKeyCaptureActive) s->setKeyCaptureActive(active);
    };
    a.dictationKeySharing = [s] { return s->dictationKeySharing ? s->dictationKeySharing() : QString(); };
    a.setDictationLanguage = [s](const QString& code) { s->setDictationLanguage(code); };
    return a;
}

SettingsEnvironment::SettingsEnvironment(SettingsActions actions, QObject* parent)
    : QObject(parent), actions_(std::move(actions)) {}

SettingsEnvironment::~SettingsEnvironment() = default;

void SettingsEnvironment::setCurrent(SettingsEnvironment* environment) {
    currentEnvironment = environment;
}

SettingsEnvironment* SettingsEnvironment::create(QQmlEngine*, QJSEngine* scriptEngine) {
    SettingsEnvironment* environment = currentEnvironment.data();
    if (!environment) environment = new SettingsEnvironment(SettingsActions{});
    // The engine must not delete the instance its owner keeps.
    if (environment->parent() || currentEnvironment) QJSEngine::setObjectOwnership(environment, QJSEngine::CppOwnership);
    Q_UNUSED(scriptEngine);
    return environment;
}

SettingsEnvironment* SettingsEnvironment::current() {
    return currentEnvironment.data();
}

void SettingsEnvironment::setSettings(SettingsState* state) {
    if (settings_ == state) return;
    settings_ = state;
    emit settingsChanged();
}

QString SettingsEnvironment::shortVersion() const {
    return tessaline::BundleInfo::main().shortVersion();
}

void SettingsEnvironment::applyDictationSettings() {
    if (actions_.applyDictationSettings) actions_.applyDictationSettings();
}

void SettingsEnvironment::applyMicrophoneChange() {
    if (actions_.applyMicrophoneChange) actions_.applyMicrophoneChange();
}

void SettingsEnvironment::presentOnboarding() {
    if (actions_.presentOnboarding) actions_.presentOnboarding();
}

QString SettingsEnvironment::dictationKeySharing() const {
    return actions_.dictationKeySharing ? actions_.dictationKeySharing() : QString();
}

void SettingsEnvironment::setKeyCaptureActive(bool active) {
    if (actions_.setKeyCaptureActive) actions_.setKeyCaptureActive(active);
}

void SettingsEnvironment::setDictationLanguage(const QString& code) {
    if (actions_.setDictationLanguage) actions_.setDictationLanguage(code);
}

MicrophoneRankingModel* SettingsEnvironment::makeMicrophoneModel() {
    if (!actions_.makeMicrophoneModel) return nullptr;
    MicrophoneRankingModel* model = actions_.makeMicrophoneModel().release();
    if (!model) return nullptr;
    QPointer<SettingsEnvironment> self(this);
    model->onChange = [self] {
        if (self) self->applyMicrophoneChange();
    };
    QJSEngine::setObjectOwnership(model, QJSEngine::JavaScriptOwnership);
    return model;
}

QObject* SettingsEnvironment::makeChordRecorder(int shortcut) {
    if (shortcut < 1 || shortcut > 4) return nullptr;
    QPointer<SettingsEnvironment> self(this);
    auto* recorder = new ShortcutChordRecorder(
        static_cast<GlobalShortcut>(shortcut),
        [self](bool active) {
            if (self) self->setKeyCaptureActive(active);
        },
        tessaline::Preferences::standard());
    QJSEngine::setObjectOwnership(recorder, QJSEngine::JavaScriptOwnership);
    return recorder;
}

QVariantList SettingsEnvironment::shortcutChoices(const QStringList& letters) const {
    const VoiceModifierKey key = VoiceSettings::dictationKey(tessaline::Preferences::standard());
    return ShortcutChoice::toVariant(ShortcutChoice::choices(letters, key));
}

QString SettingsEnvironment::dictationKeySymbol() const {
    const auto stored = tessaline::Preferences::standard().string(QStringLiteral("dictation_key"));
    return ShortcutChoice::modifierSymbol(stored.value_or(QString()));
}

}  // namespace corvella

#include "moc_SettingsEnvironment.cpp"
