#include "Corvella/dictation/DictationNeighbours.h"
#include "Corvella/dictation/LetterBinding.h"
#include "Corvella/onboarding/OnboardingFlow.h"
#include "Corvella/server/PromptPreset.h"
#include "Corvella/shell/AppState.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include <QPointer>
#include <algorithm>

namespace corvella {

namespace {
const VoiceModifierKey onboardingRecordableKeys[] = {VoiceModifierKey::option,  VoiceModifierKey::optionLeft,
                                                     VoiceModifierKey::command, VoiceModifierKey::controlRight,
                                                     VoiceModifierKey::fn,      VoiceModifierKey::shiftRight};
}  // namespace

std::optional<VoiceModifierKey> OnboardingFlow::ownKey(const LanguageShortcut& shortcut) const {
    return shortcut.modifierKey ? VoiceModifierKeys::fromRaw(*shortcut.modifierKey) : std::nullopt;
}

void OnboardingFlow::setLanguageShortcuts(const QList<LanguageShortcut>& shortcuts) {
    if (languageShortcuts_ == shortcuts) return;
    languageShortcuts_ = shortcuts;
    emit languageShortcutsChanged();
}

void OnboardingFlow::setRewriteKey(std::optional<VoiceModifierKey> key) {
    if (rewriteKey_ == key) return;
    rewriteKey_ = key;
    emit rewriteKeyChanged();
}

void OnboardingFlow::storeRewriteKey() {
    tessaline::SettingsKeys::writeString(
        rewriteKey_ ? std::optional(VoiceModifierKeys::rawValue(*rewriteKey_)) : std::nullopt,
        tessaline::SettingsKey::rewriteKey, *env_.prefs);
}

void OnboardingFlow::setDictationKey(VoiceModifierKey key) {
    if (dictationKey_ == key) return;
    dictationKey_ = key;
    emit dictationKeyChanged();
    env_.prefs->setValue(QStringLiteral("dictation_key"), VoiceModifierKeys::rawValue(key));
    const QString raw = VoiceModifierKeys::rawValue(key);
    for (const LanguageShortcut& clashing : QList<LanguageShortcut>(languageShortcuts_)) {
        if (clashing.modifierKey != raw) continue;
        QList<LanguageShortcut> copy = languageShortcuts_;
        for (LanguageShortcut& shortcut : copy)
            if (shortcut.languageCode == clashing.languageCode) shortcut.modifierKey.reset();
        setLanguageShortcuts(copy);
        DictationLanguages::saveShortcuts(languageShortcuts_, *env_.prefs);
    }
    // One key cannot both dictate and rewrite: the rewrite key moves to a key still free.
    if (rewriteKey_ == key) {
        setRewriteKey(firstFreeRewriteKey());
        storeRewriteKey();
    }
}

void OnboardingFlow::setDictationKeyName(const QString& raw) {
    if (const auto key = VoiceModifierKeys::fromRaw(raw)) setDictationKey(*key);
}

QString OnboardingFlow::dictationKeyName() const {
    return VoiceModifierKeys::rawValue(dictationKey_);
}

void OnboardingFlow::setActivationMode(VoiceActivationMode mode) {
    if (activationMode_ == mode) return;
    activationMode_ = mode;
    emit activationModeChanged();
    emit languageShortcutsChanged();  // needsLanguageKeys follows the mode
    env_.prefs->setValue(QStringLiteral("voice_activation_mode"), toString(mode));
}

void OnboardingFlow::setActivationModeName(const QString& raw) {
    if (const auto mode = voiceActivationModeFromString(raw)) setActivationMode(*mode);
}

QString OnboardingFlow::activationModeName() const {
    return toString(activationMode_);
}

void OnboardingFlow::setOutputMode(VoiceOutputMode mode) {
    if (outputMode_ == mode) return;
    outputMode_ = mode;
    emit outputModeChanged();
    env_.prefs->setValue(QStringLiteral("voice_output_mode"), toString(mode));
}

void OnboardingFlow::setOutputModeName(const QString& raw) {
    setOutputMode(voiceOutputModeFromString(raw).value_or(VoiceOutputMode::inputDirectly));
}

QString OnboardingFlow::outputModeName() const {
    return toString(outputMode_);
}

QString OnboardingFlow::rewriteKeyName() const {
    return rewriteKey_ ? VoiceModifierKeys::rawValue(*rewriteKey_) : QString();
}

void OnboardingFlow::setIsRewriting(bool on) {
    if (isRewriting_ == on) return;
    isRewriting_ = on;
    emit isRewritingChanged();
    env_.prefs->setValue(QStringLiteral("enhancement_enabled"), on);
    setRewriteKey(on ? firstFreeRewriteKey() : std::nullopt);
    storeRewriteKey();
    QPointer<OnboardingFlow> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) self->env_.setRewritingEnabled(self->isRewriting_);
        },
        Qt::QueuedConnection);
}

std::optional<VoiceModifierKey> OnboardingFlow::firstFreeRewriteKey() const {
    for (VoiceModifierKey key : onboardingRecordableKeys) {
        // Never a key the display cannot report: the rewrite key would be dead from the start.
        if (key == dictationKey_ || !VoiceModifierKeys::isAvailable(key)) continue;
        const bool taken = std::any_of(languageShortcuts_.begin(), languageShortcuts_.end(),
                                       [&](const LanguageShortcut& s) { return ownKey(s) == key; });
        if (!taken) return key;
    }
    return std::nullopt;
}

bool OnboardingFlow::needsLanguageKeys() const {
    if (activationMode_ == VoiceActivationMode::holdToRecord) return false;
    return std::any_of(languageShortcuts_.begin(), languageShortcuts_.end(),
                       [](const LanguageShortcut& s) { return !s.modifierKey.has_value(); });
}

QList<VoiceModifierKey> OnboardingFlow::keyChoices(const QString& languageCode) const {
    QList<VoiceModifierKey> keys;
    for (VoiceModifierKey key : onboardingRecordableKeys) {
        if (key == dictationKey_) continue;
        const bool usedByOther = std::any_of(languageShortcuts_.begin(), languageShortcuts_.end(), [&](const auto& s) {
            return s.languageCode != languageCode && ownKey(s) == key;
        });
        if (!usedByOther) keys << key;
    }
    return keys;
}

void OnboardingFlow::setKey(std::optional<VoiceModifierKey> key, const QString& languageCode) {
    QList<LanguageShortcut> copy = languageShortcuts_;
    for (LanguageShortcut& shortcut : copy)
        if (shortcut.languageCode == languageCode)
            shortcut.modifierKey = key ? std::optional(VoiceModifierKeys::rawValue(*key)) : std::nullopt;
    setLanguageShortcuts(copy);
    DictationLanguages::saveShortcuts(languageShortcuts_, *env_.prefs);
}

void OnboardingFlow::setKeyNamed(const QString& key, const QString& languageCode) {
    setKey(VoiceModifierKeys::fromRaw(key), languageCode);
}

QVariantList OnboardingFlow::keyChoiceNames(const QString& languageCode) const {
    QVariantList names;
    for (VoiceModifierKey key : keyChoices(languageCode)) names << VoiceModifierKeys::rawValue(key);
    return names;
}

void OnboardingFlow::setLanguageCodes(const QStringList& codes) {
    if (codes == languageCodes_) return;
    languageCodes_ = codes;
    emit languageCodesChanged();
    emit progressStepsChanged();
    if (!codes.isEmpty()) {
        DictationLanguages::save(codes, *env_.prefs, *env_.letters);
        state_.setDictationLanguage(codes.first());
    }
    setLanguageShortcuts(DictationLanguages::loadShortcuts(*env_.prefs));
    startModels();
}

void OnboardingFlow::toggleTranslationTarget(const QString& code, const QString& name) {
    QSet<QString> reserved;
    const LetterBinding::Table bound = LetterBinding::all(*env_.letters);
    for (auto it = bound.begin(); it != bound.end(); ++it)
        if (it->kind != LetterBinding::Kind::preset) reserved.insert(it.key());
    const QList<TranslationMapping> updated = TranslationTargets::toggle(code, name, translationTargets_, reserved);
    if (updated == translationTargets_) return;
    QSet<QString> oldLetters;
    for (const auto& m : translationTargets_) oldLetters.insert(m.letter);
    QStringList noted;
    for (const auto& m : updated)
        if (!oldLetters.contains(m.letter)) noted << m.letter;
    setTranslationTargets(updated);
    for (const QString& letter : noted) {
        QList<PromptPreset> presets = PromptPreset::loadAll(*env_.prefs);
        auto holder = std::find_if(presets.begin(), presets.end(),
                                   [&](const PromptPreset& p) { return p.shortcutLetter() == letter; });
        if (holder == presets.end()) continue;
        QSet<QString> taken;
        const LetterBinding::Table all = LetterBinding::all(*env_.letters);
        for (auto it = all.begin(); it != all.end(); ++it) taken.insert(it.key());
        taken.insert(letter);
        holder->shortcut = TranslationTargets::freeLetter(holder->name, taken);
        PromptPreset::saveAll(*env_.prefs, presets);
    }
    TranslationMapping::saveAll(*env_.prefs, translationTargets_);
    refreshTranslationDownloads();
}

namespace {
// Reads the flow's targets when it runs, not when it was asked for.
QCoro::Task<> refreshOnboardingDownloads(
    QPointer<OnboardingFlow> flow,
    std::function<QCoro::Task<QList<TranslationMapping>>(QList<TranslationMapping>)> missingDownloads) {
    if (!flow) co_return;
    auto asking = missingDownloads(flow->translationTargets());
    const QList<TranslationMapping> missing = co_await std::move(asking);
    if (flow) flow->setTranslationTargetsNeedingDownload(missing);
}
}  // namespace

void OnboardingFlow::refreshTranslationDownloads() {
    QPointer<OnboardingFlow> self(this);
    auto missingDownloads = env_.missingTranslationDownloads;
    QMetaObject::invokeMethod(
        this,
        [self, missingDownloads] {
            auto running = refreshOnboardingDownloads(self, missingDownloads);
            Q_UNUSED(running);
        },
        Qt::QueuedConnection);
}

QVariantList OnboardingFlow::languageShortcutsVariant() const {
    QVariantList list;
    for (const auto& s : languageShortcuts_)
        list << QVariantMap{{QStringLiteral("languageCode"), s.languageCode},
                            {QStringLiteral("displayName"), s.displayName},
                            {QStringLiteral("letter"), s.letter},
                            {QStringLiteral("modifierKey"), s.modifierKey.value_or(QString())}};
    return list;
}

namespace {
QVariantList onboardingMappingsVariant(const QList<TranslationMapping>& mappings) {
    QVariantList list;
    for (const auto& m : mappings)
        list << QVariantMap{{QStringLiteral("letter"), m.letter},
                            {QStringLiteral("languageCode"), m.languageCode},
                            {QStringLiteral("displayName"), m.displayName}};
    return list;
}
}  // namespace

QVariantList OnboardingFlow::translationTargetsVariant() const {
    return onboardingMappingsVariant(translationTargets_);
}

QVariantList OnboardingFlow::translationTargetsNeedingDownloadVariant() const {
    return onboardingMappingsVariant(translationTargetsNeedingDownload_);
}

QVariantList OnboardingFlow::translationOfferedVariant() const {
    QVariantList list;
    for (const auto& o : translationOffered_)
        list << QVariantMap{{QStringLiteral("code"), o.code}, {QStringLiteral("name"), o.name}};
    return list;
}

}  // namespace corvella
