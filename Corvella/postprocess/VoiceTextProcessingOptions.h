#pragma once

#include <QList>

#include "Corvella/postprocess/LanguageWords.h"
#include "TessalineDictation/postprocessing/WordReplacement.h"

namespace tessaline {
class Preferences;
}

namespace corvella {

using tessaline::WordReplacement;

// The user's text-processing choices for one run of the pipeline; read afresh for every dictation.
struct VoiceTextProcessingOptions {
    bool normalizeSpokenNumbers = true;
    bool normalizePunctuation = true;
    bool removeFillerWords = false;
    bool removeRepeatedPhrases = false;
    bool applyIntentCorrections = false;
    bool useCustomDictionary = true;
    QList<WordReplacement> dictionaryEntries;
    NormalizationLanguages normalizationLanguages{NormalizationLanguage::english};
    // Not stored: set for each dictation by the post-process step.
    TranscriptLanguage transcriptLanguage;

    bool operator==(const VoiceTextProcessingOptions&) const = default;

    bool anySwitchOn() const {
        return normalizeSpokenNumbers || normalizePunctuation || removeFillerWords || removeRepeatedPhrases ||
               applyIntentCorrections || useCustomDictionary;
    }

    static VoiceTextProcessingOptions current(const tessaline::Preferences& prefs);
    static VoiceTextProcessingOptions current();
    // The valid stored entries in order; empty when missing or undecodable.
    static QList<WordReplacement> customDictionary(const tessaline::Preferences& prefs);
    // Keeps the valid entries; none left removes the key.
    static void saveCustomDictionary(const QList<WordReplacement>& entries, tessaline::Preferences& prefs);
};

}  // namespace corvella
