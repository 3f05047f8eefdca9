#include "Corvella/postprocess/DictionaryEntriesInForce.h"
#include "Corvella/postprocess/JapaneseStages.h"
#include "Corvella/postprocess/SplitWordRepair.h"
#include "Corvella/postprocess/TextPostProcessor.h"
#include "platform/language/LanguageRecognizer.h"
#include "platform/spelling/SpellChecker.h"

namespace corvella::TextPostProcessor {

TranscriptLanguage transcriptLanguage(const QString& text, const NormalizationLanguages& languages,
                                      const QString& engineCode, const LanguageRecognizer& recognizer) {
    if (languages.size() < 2) return std::nullopt;
    if (auto l = NormalizationLanguageSet::fromRaw(engineCode); l && languages.contains(*l)) return l;
    QStringList candidates;
    for (NormalizationLanguage l : languages) candidates.append(NormalizationLanguageSet::rawValue(l));
    // Half is what an unreliable but undivided answer gets: below it the text is too short or mixed.
    const auto h = recognizer.dominantLanguage(text, candidates);
    if (!h || h->probability < 0.5) return std::nullopt;
    return NormalizationLanguageSet::fromRaw(h->language);
}

QString processTranscript(const QString& transcript, const PostProcessContext& context,
                          const VoiceTextProcessingOptions& options, const QList<WordReplacement>& entriesInForce) {
    static const Cld2LanguageRecognizer cld2;
    const std::shared_ptr<const SpellChecker> shared = context.spelling ? nullptr : sharedSpellChecker();
    const SpellChecker& spelling = context.spelling ? *context.spelling : *shared;
    const LanguageRecognizer& recognizer = context.recognizer ? *context.recognizer : cld2;
    const QString repaired =
        SplitWordRepair::repair(transcript, context.dictationLanguageCodes,
                                SplitWordRepair::protectedWords(entriesInForce), spelling, recognizer);
    VoiceTextProcessingOptions withLanguage = options;
    withLanguage.transcriptLanguage =
        transcriptLanguage(repaired, options.normalizationLanguages, context.transcriptLanguageCode, recognizer);
    // The stages hold no state: one list serves every dictation.
    static const PostProcessingStages stages = defaultStages() + japanesePostProcessingStages();
    return process(repaired, withLanguage, stages);
}

QString postProcess(const QString& transcript, const PostProcessContext& context,
                    const VoiceTextProcessingOptions& storedOptions, const QList<WordReplacement>& entriesInForce) {
    VoiceTextProcessingOptions options = storedOptions;
    // The clean-up level decides fillers and repeats for dictation, whatever their switches say.
    const bool cleanUp = context.cleanupLevel != AutoCleanupLevel::none;
    options.removeFillerWords = cleanUp;
    options.removeRepeatedPhrases = cleanUp;
    options.dictionaryEntries = entriesInForce;
    return processTranscript(transcript, context, options, entriesInForce);
}

QString postProcess(const QString& transcript, const PostProcessContext& context, tessaline::Preferences& prefs) {
    return postProcess(transcript, context, VoiceTextProcessingOptions::current(prefs),
                       dictionaryEntriesInForce(prefs));
}

}  // namespace corvella::TextPostProcessor
