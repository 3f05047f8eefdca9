#include "Corvella/postprocess/VoiceTextProcessingOptions.h"

#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "TessalineUtils/StoredList.h"

using tessaline::SettingsKey;
using tessaline::SettingsKeys::rawValue;

namespace corvella {

VoiceTextProcessingOptions VoiceTextProcessingOptions::current(const tessaline::Preferences& prefs) {
    VoiceTextProcessingOptions o;
    // Spoken numbers are on unless a value is stored; the others read as plain flags.
    o.normalizeSpokenNumbers = prefs.boolValue(rawValue(SettingsKey::voiceNormalizeSpokenNumbers), true);
    o.normalizePunctuation = prefs.boolValue(rawValue(SettingsKey::voiceNormalizePunctuation));
    o.removeFillerWords = prefs.boolValue(rawValue(SettingsKey::voiceRemoveFillerWords));
    o.removeRepeatedPhrases = prefs.boolValue(rawValue(SettingsKey::voiceRemoveRepeatedPhrases));
    o.applyIntentCorrections = prefs.boolValue(rawValue(SettingsKey::voiceApplyIntentCorrections));
    o.useCustomDictionary = prefs.boolValue(rawValue(SettingsKey::voiceUseCustomDictionary));
    o.dictionaryEntries = customDictionary(prefs);
    o.normalizationLanguages = NormalizationLanguageSet::load(prefs);
    return o;
}

VoiceTextProcessingOptions VoiceTextProcessingOptions::current() {
    return current(tessaline::Preferences::standard());
}

QList<WordReplacement> VoiceTextProcessingOptions::customDictionary(const tessaline::Preferences& prefs) {
    const auto data = prefs.data(rawValue(SettingsKey::voiceCustomDictionary));
    if (!data) return {};
    const auto decoded = tessaline::decodeWordReplacements(*data);
    return decoded ? tessaline::validEntries(*decoded) : QList<WordReplacement>();
}

void VoiceTextProcessingOptions::saveCustomDictionary(const QList<WordReplacement>& entries,
                                                      tessaline::Preferences& prefs) {
    const QList<WordReplacement> kept = tessaline::validEntries(entries);
    const QString key = rawValue(SettingsKey::voiceCustomDictionary);
    tessaline::StoredList::setAsideIfUnreadable(
        prefs, key, [](const QByteArray& d) { return tessaline::decodeWordReplacements(d).has_value(); });
    if (kept.isEmpty())
        prefs.remove(key);
    else
        prefs.setValue(key, tessaline::encodeWordReplacements(kept));
}

}  // namespace corvella
